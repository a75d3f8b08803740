/*
 * Turns files into the flat buffers the example works on, and composes its result picture. Both
 * loaders first test that the file opens, then decode it, and a failure returns false with a
 * message starting with the path. An ".npy" map is parsed here by hand in either build, while
 * other maps and all images go through OpenCV. Without QUORBEL_EXAMPLE_PICTURES the same functions
 * exist but fail with a message, so callers link either way and can ask PicturesSupported first.
 * The picture is built by turning flat contours into OpenCV's form, drawing three panels and
 * joining them.
 */
#include "demo_picture.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#if defined(QUORBEL_EXAMPLE_PICTURES)
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace quorbel_example {
namespace {

// Tested apart from decoding because cv::imread returns an empty matrix both for a missing file
// and for one it can't decode.
bool Exists(const std::string& path, std::string& error) {
  if (std::ifstream(path).good()) {
    return true;
  }
  error = path + ": missing (no such file, or it cannot be read)";
  return false;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test must come first: with a shorter text the subtraction would wrap and compare
  // would throw. Case matters, so "MAP.NPY" is not taken for ".npy".
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The .npy format: a magic string, a version, a header length and a Python dict literal.
bool LoadNpy(const std::string& path, ProbabilityMap& map, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // Ten bytes hold the 6-byte magic, two version bytes and the 2-byte header length of version 1.
  if (bytes.size() < 10 || std::memcmp(bytes.data(), "\x93NUMPY", 6) != 0) {
    error = path + ": not a .npy file";
    return false;
  }
  const int major = static_cast<uint8_t>(bytes[6]);
  const size_t lengthBytes = major == 1 ? 2 : 4;
  size_t headerLength = 0;
  for (size_t i = 0; i < lengthBytes; ++i) {
    // Little-endian: bytes 0x76, 0x00 give 118, so version 1 data starts at 8 + 2 + 118 = 128. The
    // cast to uint8_t stops bytes above 127 from being sign-extended.
    headerLength |= static_cast<size_t>(static_cast<uint8_t>(bytes[8 + i])) << (8 * i);
  }
  const size_t dataStart = 8 + lengthBytes + headerLength;
  if (bytes.size() < dataStart) {
    error = path + ": truncated header";
    return false;
  }
  const std::string header(bytes.data() + 8 + lengthBytes, headerLength);
  std::smatch shape;
  // The dict is matched as text, in NumPy's own spacing. The pattern wants exactly two dimensions:
  // "(96, 128)" matches, "(128,)" and "(1, 96, 128)" do not.
  if (header.find("'descr': '<f4'") == std::string::npos ||
      header.find("'fortran_order': False") == std::string::npos ||
      !std::regex_search(header, shape, std::regex(R"('shape': \((\d+), (\d+)\))"))) {
    error = path + ": expected a 2-D little-endian float32 array in C order";
    return false;
  }
  // C order puts rows first, so shape (96, 128) means height 96 and width 128.
  map.height = std::stoi(shape[1]);
  map.width = std::stoi(shape[2]);
  const size_t count = static_cast<size_t>(map.width) * map.height;
  // Only a shortage is refused; bytes after the array are ignored.
  if (bytes.size() < dataStart + 4 * count) {
    error = path + ": truncated data";
    return false;
  }
  map.values.resize(count);
  std::memcpy(map.values.data(), bytes.data() + dataStart, 4 * count);
  return true;
}

#if defined(QUORBEL_EXAMPLE_PICTURES)

const cv::Scalar kContourColour(60, 220, 60), kTextColour(255, 255, 255);

std::vector<std::vector<cv::Point>> ToContours(const FlatContours& flat) {
  std::vector<std::vector<cv::Point>> contours;
  // Counts points, not integers: after a first contour of 4 points, the second one's x and y start
  // at indices 8 and 9.
  size_t first = 0;
  for (int32_t count : flat.pointCounts) {
    std::vector<cv::Point>& contour = contours.emplace_back();
    for (int32_t k = 0; k < count; ++k) {
      contour.emplace_back(flat.points[2 * (first + k)], flat.points[2 * (first + k) + 1]);
    }
    first += count;
  }
  return contours;
}

// The matrix constructor takes a non-const pointer, hence the cast. The clone owns its pixels, so
// drawing on a panel never changes the caller's image.
cv::Mat AsMat(const ColourImage& image) {
  return cv::Mat(image.height, image.width, CV_8UC3, const_cast<uint8_t*>(image.pixels.data()))
      .clone();
}

// Writes `text` beside the top-left corner of a contour's bounding box, on a dark backing, moved
// as little as needed to lie wholly inside the panel.
void Label(cv::Mat& panel, const std::vector<cv::Point>& contour, const std::string& text) {
  const cv::Rect box = cv::boundingRect(contour);
  const double scale = std::max(0.5, panel.cols / 1400.0);
  int baseline = 0;
  const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 2, &baseline);
  // The origin is the left end of the text's baseline. In a panel 640 wide, text 100 wide may
  // start at 537 at most, and its backing then ends at column 639, the last one. The max calls
  // keep each upper bound from falling below its lower one in a tiny panel, which std::clamp
  // requires.
  const int right = std::max(2, panel.cols - size.width - 3);
  const int bottom = std::max(size.height + 3, panel.rows - baseline - 1);
  const cv::Point origin(std::clamp(box.x, 2, right),
                         std::clamp(box.y - 6, size.height + 3, bottom));
  cv::rectangle(panel, origin + cv::Point(-2, baseline),
                origin + cv::Point(size.width + 2, -size.height - 2), cv::Scalar(0, 0, 0),
                cv::FILLED);
  cv::putText(panel, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, kTextColour, 2, cv::LINE_AA);
}

std::string Fixed(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", value);
  return text;
}

void Title(cv::Mat& panel, const std::string& text) {
  // The baseline moves down with the scale so that larger text isn't cut at the top: a panel 1800
  // wide gets scale 2 and baseline 72.
  const double scale = std::max(0.7, panel.cols / 900.0);
  cv::putText(panel, text, cv::Point(12, static_cast<int>(36 * scale)), cv::FONT_HERSHEY_SIMPLEX,
              scale, cv::Scalar(0, 255, 255), 2, cv::LINE_AA);
}

#endif

}  // namespace

bool LoadProbabilityMap(const std::string& path, ProbabilityMap& map, std::string& error) {
  if (!Exists(path, error)) {
    return false;
  }
  if (EndsWith(path, ".npy")) {
    return LoadNpy(path, map, error);
  }
#if defined(QUORBEL_EXAMPLE_PICTURES)
  // IMREAD_UNCHANGED keeps the 16-bit depth; the default flag would convert to 8-bit colour and
  // fail the type test.
  const cv::Mat png = cv::imread(path, cv::IMREAD_UNCHANGED);
  if (png.empty() || png.type() != CV_16UC1) {
    error = path + ": expected a .npy float32 map or a 16-bit grayscale PNG";
    return false;
  }
  cv::Mat scaled;
  png.convertTo(scaled, CV_32F, 1.0 / 65535.0);
  map.width = scaled.cols;
  map.height = scaled.rows;
  // convertTo allocated this matrix without row padding, so one pointer range covers all rows.
  map.values.assign(scaled.ptr<float>(), scaled.ptr<float>() + scaled.total());
  return true;
#else
  (void)map;
  error = path + ": this build reads only .npy maps (PNG needs OpenCV's imgcodecs)";
  return false;
#endif
}

bool LoadColourImage(const std::string& path, ColourImage& image, std::string& error) {
  if (!Exists(path, error)) {
    return false;
  }
#if defined(QUORBEL_EXAMPLE_PICTURES)
  const cv::Mat loaded = cv::imread(path, cv::IMREAD_COLOR);
  if (loaded.empty()) {
    error = path + ": cannot read the image";
    return false;
  }
  image.width = loaded.cols;
  image.height = loaded.rows;
  // IMREAD_COLOR yields three 8-bit channels whatever the file holds; total() counts pixels, hence
  // the factor 3.
  image.pixels.assign(loaded.data, loaded.data + loaded.total() * 3);
  return true;
#else
  (void)image;
  error = path + ": this build reads no images (needs OpenCV's imgcodecs)";
  return false;
#endif
}

bool PicturesSupported() {
#if defined(QUORBEL_EXAMPLE_PICTURES)
  return true;
#else
  return false;
#endif
}

bool WriteDemoPicture(const std::string& path, const ColourImage& image, const DemoResults& results,
                      std::string& error) {
#if defined(QUORBEL_EXAMPLE_PICTURES)
  cv::Mat contoursPanel = AsMat(image);
  const auto found = ToContours(results.found);
  const int thickness = std::max(2, image.width / 400);
  cv::drawContours(contoursPanel, found, -1, kContourColour, thickness, cv::LINE_AA);
  for (size_t k = 0; k < found.size(); ++k) {
    // Scores are matched by index, so there must be one for each contour.
    Label(contoursPanel, found[k], "#" + std::to_string(k) + " " + Fixed(results.scores[k]));
  }
  Title(contoursPanel, "contours and scores");

  // Darkened to a third so that the filled regions stand out.
  cv::Mat mergedPanel = AsMat(image) / 3;
  const auto merged = ToContours(results.merged);
  for (size_t g = 0; g < merged.size(); ++g) {
    // The colours repeat after 12 regions; region 0 gets (80, 140, 200).
    const cv::Scalar colour(80 + 70 * (g % 3), 90 + 50 * ((g + 1) % 4), 200 - 40 * (g % 4));
    cv::drawContours(mergedPanel, merged, static_cast<int>(g), colour, cv::FILLED);
    cv::drawContours(mergedPanel, merged, static_cast<int>(g), kTextColour, thickness);
    Label(
        mergedPanel, merged[g],
        "label " + std::to_string(results.mergedLabels[g]) + " " + Fixed(results.mergedScores[g]));
  }
  Title(mergedPanel, "merged regions");

  cv::Mat maskedPanel = AsMat(results.masked);
  Title(maskedPanel, "masked image");

  cv::Mat picture;
  // hconcat needs equal heights and types, so the masked image must be as tall as the original.
  cv::hconcat(std::vector<cv::Mat>{contoursPanel, mergedPanel, maskedPanel}, picture);
  if (picture.cols > 2400) {
    // One factor for both axes keeps the proportions: three panels of 1280 make 3840, scaled by
    // 0.625 to 2400.
    cv::resize(picture, picture, cv::Size(), 2400.0 / picture.cols, 2400.0 / picture.cols,
               cv::INTER_AREA);
  }
  if (!cv::imwrite(path, picture)) {
    error = path + ": cannot write the picture";
    return false;
  }
  return true;
#else
  (void)image;
  (void)results;
  error = path + ": this build cannot write pictures (needs OpenCV's imgcodecs)";
  return false;
#endif
}

}  // namespace quorbel_example
