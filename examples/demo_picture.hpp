// Reading a user's probability map and image, and drawing what the example did, with OpenCV's
// imgproc and imgcodecs. Only the example uses these; the library itself reads no files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorbel_example {

// An interleaved 8-bit three-channel image (blue, green, red), rows without padding.
struct ColourImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

struct ProbabilityMap {
  int width = 0, height = 0;
  std::vector<float> values;
};

// Contours in the flat layout of the library: per-contour point counts and all x, y pairs.
struct FlatContours {
  std::vector<int32_t> pointCounts;
  std::vector<int32_t> points;
};

struct DemoResults {
  FlatContours found;
  std::vector<float> scores;
  FlatContours merged;
  std::vector<int32_t> mergedLabels;
  std::vector<float> mergedScores;
  ColourImage masked;
};

// Loads a float32 probability map from a .npy file (2-D, little-endian float32, C order) or a
// 16-bit grayscale PNG (scaled to [0, 1]). Returns false with a message on anything else.
bool LoadProbabilityMap(const std::string& path, ProbabilityMap& map, std::string& error);

// Loads a colour image (any format OpenCV reads).
bool LoadColourImage(const std::string& path, ColourImage& image, std::string& error);

// Writes a PNG with three panels side by side: the image with the contours and their scores,
// the merged regions with their labels and scores, and the masked image.
bool WriteDemoPicture(const std::string& path, const ColourImage& image, const DemoResults& results,
                      std::string& error);

// Whether this build can read PNG files and write the picture.
bool PicturesSupported();

}  // namespace quorbel_example
