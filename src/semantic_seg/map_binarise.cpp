/*
 * Turns a float map into a mask of 0 and 255 bytes and learns in the same pass whether every value
 * is finite. BinariseProbabilityMap decides where the mask's bytes live and goes row by row;
 * BinariseRow takes a row in vector steps and finishes it in a scalar loop, so both loops must
 * apply the same two tests.
 */
#include "semantic_seg/map_binarise.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace quorbel::semantic_seg {
namespace {

constexpr uint32_t kExponentBits = 0x7F800000u;  // all set: an infinity or a NaN

// One row: the binary bytes, and whether a value of the row is not finite.
bool BinariseRow(const float* values, uint8_t* binary, int count, float threshold) {
  int x = 0;
  bool nonFinite = false;
#if CV_SIMD
  const cv::v_float32 limit = cv::vx_setall_f32(threshold);
  const cv::v_uint32 exponent = cv::vx_setall_u32(kExponentBits);
  cv::v_uint32 special = cv::vx_setzero_u32();
  constexpr int kLanes = cv::v_float32::nlanes;
  auto above = [&](const cv::v_float32& v) { return cv::v_reinterpret_as_u32(v > limit); };
  auto notFinite = [&](const cv::v_float32& v) {
    // Tested on the bits: 1.0f is 0x3F800000, which lacks the top exponent bit, so it passes as
    // finite.
    return (cv::v_reinterpret_as_u32(v) & exponent) == exponent;
  };
  // With 8 lanes and count 70, two steps cover 0 to 63 and the scalar loop takes the last 6; a row
  // under 32 values is left wholly to it.
  for (; x <= count - 4 * kLanes; x += 4 * kLanes) {
    const cv::v_float32 a = cv::vx_load(values + x);
    const cv::v_float32 b = cv::vx_load(values + x + kLanes);
    const cv::v_float32 c = cv::vx_load(values + x + ptrdiff_t{2} * kLanes);
    const cv::v_float32 d = cv::vx_load(values + x + ptrdiff_t{3} * kLanes);
    cv::v_store(binary + x, cv::v_pack_b(above(a), above(b), above(c), above(d)));
    special = special | notFinite(a) | notFinite(b) | notFinite(c) | notFinite(d);
  }
  nonFinite = cv::v_check_any(special);
  cv::vx_cleanup();
#endif
  for (; x < count; ++x) {
    // A value equal to the threshold gives 0, and so does a NaN, since its comparison is false.
    binary[x] = values[x] > threshold ? 255 : 0;
    uint32_t bits;
    std::memcpy(&bits, &values[x], sizeof bits);
    nonFinite = nonFinite || (bits & kExponentBits) == kExponentBits;
  }
  return nonFinite;
}

}  // namespace

BinarisedMap BinariseProbabilityMap(const cv::Mat& probabilityMap, float threshold) {
  CV_Assert(probabilityMap.type() == CV_32FC1);
  BinarisedMap result;
  if (probabilityMap.empty()) {
    // Whatever OpenCV makes of an empty map (the contour search then refuses it), made the same
    // way.
    cv::threshold(probabilityMap, result.binary, static_cast<double>(threshold), 255,
                  cv::THRESH_BINARY);
    result.binary.convertTo(result.binary, CV_8U, 1, 0);
    return result;
  }
  const size_t bytes = probabilityMap.total();
  if (ZeroedBytes::IsNeverReused(bytes)) {
    result.largeBinary = std::make_unique<ZeroedBytes>();
    result.largeBinary->Replace(bytes, bytes, true);
    // This Mat only points at the bytes and does not own them, so largeBinary must live as long as
    // binary is used.
    result.binary = cv::Mat(probabilityMap.size(), CV_8UC1, result.largeBinary->Data());
  } else {
    result.binary.create(probabilityMap.size(), CV_8UC1);
  }
  bool nonFinite = false;
  for (int y = 0; y < probabilityMap.rows; ++y) {
    // The |= does not short-circuit, so rows after a non-finite value are still binarised.
    nonFinite |= BinariseRow(probabilityMap.ptr<float>(y), result.binary.ptr<uint8_t>(y),
                             probabilityMap.cols, threshold);
  }
  result.finite = !nonFinite;
  return result;
}

}  // namespace quorbel::semantic_seg
