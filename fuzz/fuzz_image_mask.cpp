// Fuzzes GenMaskOnImageAccordingToContours: hostile channel counts, sizes and step counts.
#include <algorithm>

#include "fuzz_support.hpp"
#include "quorbel.h"
#include "reference/quorbel_reference.hpp"

namespace {

using namespace quorbel::fuzz;

// One decoded input for the masking call. image is the pristine picture: RunExport copies it for
// each run and later compares the result with it. contourCount usually equals the set's count but
// can be negative when the set is empty.
struct Case {
  FlatContourSet set;
  ImageInfo info{};
  int32_t contourCount = 0, morphIterations = 0;
  std::vector<uint8_t> image;
};

Case ReadCase(FuzzInput& in) {
  Case c;
  c.info.width = in.Dimension(40);
  c.info.height = in.Dimension(40);
  c.info.reserved = in.Int32();
  // Kinds 0 to 4 give 1, 3, 4, 1 and 3 channels; kinds 5 to 7 draw a hostile count instead.
  const int channelKind = in.Byte() % 8;
  c.info.channels = channelKind < 5 ? (channelKind % 3 == 0   ? 1
                                       : channelKind % 3 == 1 ? 3
                                                              : 4)
                                    : in.Hostile(-2, 6);
  c.morphIterations = in.Hostile(-6, 6);
  c.set = ReadContourSet(in, c.info.width, c.info.height, 6, 10);
  c.contourCount = c.set.Count();
  if (c.contourCount == 0 && in.Byte() % 4 == 0) {
    c.contourCount = -1 - in.Between(0, 5);
  }
  // Sizes or channel counts outside these limits get an empty image, which also keeps a negative
  // factor from becoming a huge unsigned size.
  const bool valid =
      c.info.width > 0 && c.info.height > 0 && c.info.channels > 0 && c.info.channels <= 4;
  c.image.resize(valid ? static_cast<size_t>(c.info.width) * c.info.height * c.info.channels : 0);
  for (size_t i = 0; i < c.image.size(); ++i) {
    // Bytes run from 1 to 254 and are never 0, so a zero byte after the call can only come from
    // blanking. Index 7 gives 1 + 259 % 254 = 6. As 37 and 254 share no factor, the pattern
    // repeats only after 254 bytes.
    c.image[i] = static_cast<uint8_t>(1 + (i * 37) % 254);
  }
  return c;
}

struct Outcome {
  bool ok = false;
  std::vector<uint8_t> image;
  bool operator==(const Outcome& o) const { return ok == o.ok && image == o.image; }
};

using Export = bool (*)(void*, const ImageInfo*, int32_t, const int32_t*, const int32_t*, int32_t);

Outcome RunExport(Export fn, const Case& c) {
  // The call works in place, so each run needs its own copy.
  GuardedArray<uint8_t> image(c.image.size());
  std::copy(c.image.begin(), c.image.end(), image.Data());
  Outcome out;
  out.ok =
      fn(image.Data(), &c.info, c.contourCount, c.set.Counts(), c.set.Points(), c.morphIterations);
  Check(image.UntouchedFrom(image.Count()), "no write outside the image buffer");
  out.image = image.Contents();
  if (!out.ok) {
    Check(out.image == c.image, "a failed call leaves the image untouched");
  } else {
    const size_t channels = static_cast<size_t>(c.info.channels);
    // A step of 0 would never end, but the image is non-empty only when channels is 1 to 4.
    for (size_t p = 0; p < out.image.size(); p += channels) {
      const bool blank =
          std::all_of(&out.image[p], &out.image[p] + channels, [](uint8_t v) { return v == 0; });
      // Since the source has no zero bytes, a pixel with just some channels cleared matches
      // neither case and is caught.
      Check(blank || std::equal(&out.image[p], &out.image[p] + channels, &c.image[p]),
            "each pixel is kept whole or blanked whole");
    }
  }
  return out;
}

// The reference fills every contour (and caps its 3 x 3 steps at the image's size).
bool ReferenceCanRun(const Case& c) {
  return c.set.MaxRowSpan() <= kReferenceRowSpan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAgainstReference(data, size, &GenMaskOnImageAccordingToContours,
                              &quorbel::reference::GenMaskOnImageAccordingToContours, ReadCase,
                              RunExport, ReferenceCanRun);
}
