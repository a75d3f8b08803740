// End-to-end use of the Quorbel C interface: a letterboxed network output is post-processed into
// contours in the caller's image geometry, merged, measured, wrapped and burnt into the image as
// a mask. Without arguments it runs on synthetic data; with --map (and --image) it runs on a real
// model output and its image. `quorbel_example --help` lists the options.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_picture.hpp"
#include "quorbel.h"

using namespace quorbel_example;

namespace {

struct Blob {
  float centreX, centreY, radius, peak;
};

// A probability map with soft round blobs: the peak at a blob's centre falling to 0 at its radius.
ProbabilityMap MakeProbabilityMap(int width, int height, const std::vector<Blob>& blobs) {
  ProbabilityMap map{width, height, std::vector<float>(static_cast<size_t>(width) * height, 0.0f)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float& p = map.values[static_cast<size_t>(y) * width + x];
      for (const Blob& b : blobs) {
        const float d = std::hypot(x - b.centreX, y - b.centreY) / b.radius;
        p = std::max(p, b.peak * std::max(0.0f, 1.0f - d * d));
      }
    }
  }
  return map;
}

// A colour picture with soft shading where the blobs lie, so the mask has something to keep.
ColourImage MakeImage(int width, int height) {
  ColourImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
      pixel[0] = static_cast<uint8_t>(60 + 120 * x / width);
      pixel[1] = static_cast<uint8_t>(80 + 100 * y / height);
      pixel[2] = static_cast<uint8_t>(140 + 60 * ((x / 40 + y / 40) % 2));
    }
  }
  return image;
}

// The network input is the picture scaled to fit the map and centred (letterboxed).
MaskGeometry LetterboxGeometry(const ProbabilityMap& map, int imageWidth, int imageHeight) {
  const double scale = std::min(static_cast<double>(map.width) / imageWidth,
                                static_cast<double>(map.height) / imageHeight);
  const int contentWidth = static_cast<int>(std::lround(imageWidth * scale));
  const int contentHeight = static_cast<int>(std::lround(imageHeight * scale));
  MaskGeometry g{};
  g.maskHeight = map.height;
  g.maskWidth = map.width;
  g.imageHeight = imageHeight;
  g.imageWidth = imageWidth;
  g.roiTop = 0;
  g.roiLeft = 0;
  g.roiHeight = imageHeight;
  g.roiWidth = imageWidth;
  g.maskRoiTop = (map.height - contentHeight) / 2;
  g.maskRoiLeft = (map.width - contentWidth) / 2;
  g.maskRoiHeight = contentHeight;
  g.maskRoiWidth = contentWidth;
  return g;
}

struct Box {
  int left, top, right, bottom;
};

Box BoundingBox(const int32_t* points, int count) {
  Box box{points[0], points[1], points[0], points[1]};
  for (int k = 1; k < count; ++k) {
    box.left = std::min(box.left, points[2 * k]);
    box.right = std::max(box.right, points[2 * k]);
    box.top = std::min(box.top, points[2 * k + 1]);
    box.bottom = std::max(box.bottom, points[2 * k + 1]);
  }
  return box;
}

struct Options {
  const char* mapPath = nullptr;
  const char* imagePath = nullptr;
  std::string outPath = "quorbel_demo.png";
  float threshold = 0.5f;
  int32_t minArea = 20;  // map pixels; drops specks
  int32_t maxContours = 64;
  int32_t kernelSize = 0;  // 0: scaled to the image
};

// The contours the filter accepts, written with exactly the room they need: a first call with
// no room reports it, a second call with that room writes them.
bool Segment(const ProbabilityMap& map, const MaskGeometry& geometry, float threshold,
             const ContourAreaFilter& filter, std::vector<int32_t>& pointCounts,
             std::vector<int32_t>& points, std::vector<float>& scores) {
  pointCounts.assign(static_cast<size_t>(std::max(filter.maxContours, 0)), 0);
  scores.assign(pointCounts.size(), 0.0f);
  int32_t needed = 0;
  if (!PostProcessOneMaskForSemanticSegWithCapacity(map.values.data(), &geometry, threshold,
                                                    &filter, pointCounts.data(), nullptr, 0,
                                                    scores.data(), &needed)) {
    points.resize(2 * static_cast<size_t>(needed));
    if (!PostProcessOneMaskForSemanticSegWithCapacity(map.values.data(), &geometry, threshold,
                                                      &filter, pointCounts.data(), points.data(),
                                                      needed, scores.data(), &needed)) {
      return false;
    }
  }
  points.resize(2 * static_cast<size_t>(needed));
  return true;
}

int32_t CountWritten(const std::vector<int32_t>& pointCounts) {
  return static_cast<int32_t>(std::find(pointCounts.begin(), pointCounts.end(), 0) -
                              pointCounts.begin());
}

// Scored contours in the image, largest first, printed as a table.
bool FindContours(const ProbabilityMap& map, const MaskGeometry& geometry, const Options& options,
                  DemoResults& results) {
  ContourAreaFilter filter{};
  filter.minMaskArea = options.minArea;
  filter.maxMaskArea = -1;
  filter.minImageArea = -1;
  filter.maxImageArea = -1;
  filter.maxContours = options.maxContours;
  std::vector<int32_t> pointCounts, points;
  std::vector<float> scores;
  if (!Segment(map, geometry, options.threshold, filter, pointCounts, points, scores)) {
    std::fprintf(stderr, "PostProcessOneMaskForSemanticSeg failed\n");
    return false;
  }
  const int32_t written = CountWritten(pointCounts);
  std::printf("Contours of a %d x %d map in a %d x %d image (largest first):\n", map.width,
              map.height, geometry.imageWidth, geometry.imageHeight);
  if (written == filter.maxContours) {
    // As many as allowed: count every region the filter accepts, to say how many were cut.
    ContourAreaFilter all = filter;
    all.maxContours = ((map.width + 1) / 2) * ((map.height + 1) / 2);
    std::vector<int32_t> allCounts, allPoints;
    std::vector<float> allScores;
    if (Segment(map, geometry, options.threshold, all, allCounts, allPoints, allScores)) {
      const int32_t regions = CountWritten(allCounts);
      if (regions > written) {
        std::printf("  %d of %d regions drawn (--max-contours %d)\n", written, regions,
                    filter.maxContours);
      }
    }
  }
  std::printf("  #  score   points  bounding box (left, top) - (right, bottom)\n");
  int first = 0;
  for (int k = 0; k < written; ++k) {
    const Box box = BoundingBox(&points[2 * first], pointCounts[k]);
    std::printf("  %d  %.4f  %6d  (%4d, %3d) - (%4d, %3d)\n", k, scores[k], pointCounts[k],
                box.left, box.top, box.right, box.bottom);
    results.found.pointCounts.push_back(pointCounts[k]);
    results.scores.push_back(scores[k]);
    first += pointCounts[k];
  }
  results.found.points.assign(points.begin(), points.begin() + 2 * first);
  return true;
}

// The merge kernel's default: a sixteenth of the image's smaller side, odd (an even size shifts
// the regions by a pixel), at least 3.
int32_t DefaultKernelSize(const MaskGeometry& geometry) {
  const int32_t side = std::max(3, std::min(geometry.imageWidth, geometry.imageHeight) / 16);
  return side | 1;
}

// Fuses the contours that lie less than kernelSize pixels apart; the first contour has priority.
bool MergeContours(const MaskGeometry& geometry, int32_t kernelSize, DemoResults& results) {
  const FlatContours& found = results.found;
  const int32_t n = static_cast<int32_t>(found.pointCounts.size());
  std::vector<int32_t> labels(n), priorities(n, 0);
  for (int32_t k = 0; k < n; ++k) {
    labels[k] = 10 + k;
  }
  if (n > 0) {
    priorities[0] = 2;
  }
  int32_t mergedCount = 0;
  std::vector<int32_t> mergedPoints(found.points.size() + 2 * 100000), mergedPointCounts(n),
      mergedLabels(n);
  std::vector<float> mergedScores(n);
  if (!PostProcessContourMerge(n, found.points.data(), found.pointCounts.data(), labels.data(),
                               results.scores.data(), priorities.data(), geometry.imageWidth,
                               geometry.imageHeight, kernelSize, &mergedCount, mergedPoints.data(),
                               mergedPointCounts.data(), mergedLabels.data(), mergedScores.data(),
                               static_cast<int32_t>(mergedPoints.size() / 2))) {
    std::fprintf(stderr, "PostProcessContourMerge failed (merged count %d)\n", mergedCount);
    return false;
  }
  std::printf("\nMerged with a %d x %d closing: %d regions\n", kernelSize, kernelSize, mergedCount);
  std::printf("  #  label  score   points\n");
  size_t total = 0;
  for (int32_t g = 0; g < mergedCount; ++g) {
    std::printf("  %d  %5d  %.4f  %6d\n", g, mergedLabels[g], mergedScores[g],
                mergedPointCounts[g]);
    total += mergedPointCounts[g];
  }
  results.merged.pointCounts.assign(mergedPointCounts.begin(),
                                    mergedPointCounts.begin() + mergedCount);
  results.merged.points.assign(mergedPoints.begin(), mergedPoints.begin() + 2 * total);
  results.mergedLabels.assign(mergedLabels.begin(), mergedLabels.begin() + mergedCount);
  results.mergedScores.assign(mergedScores.begin(), mergedScores.begin() + mergedCount);
  return true;
}

// IoU, both IoS ratios and the boundary distance of contour 0 against each of the others.
bool MeasureFirstAgainstOthers(const MaskGeometry& geometry, const FlatContours& found) {
  if (found.pointCounts.size() < 2) {
    return true;
  }
  const int32_t others = static_cast<int32_t>(found.pointCounts.size()) - 1;
  const int32_t targetCount = found.pointCounts[0];
  std::vector<ContourPairMeasure> measures(others);
  if (!PostProcessContourShortestDistanceAndIouIos(
          others, found.points.data() + 2 * targetCount, found.pointCounts.data() + 1,
          found.points.data(), targetCount, geometry.imageWidth, geometry.imageHeight, 0,
          measures.data())) {
    std::fprintf(stderr, "PostProcessContourShortestDistanceAndIouIos failed\n");
    return false;
  }
  std::printf("\nContour 0 against the others:\n");
  std::printf("  #  IoU     IoS(other)  IoS(0)  distance  dx   dy\n");
  for (int32_t i = 0; i < others; ++i) {
    const ContourPairMeasure& m = measures[i];
    std::printf("  %d  %.4f  %.4f      %.4f  %8.3f  %3d  %3d\n", i + 1, m.iou, m.iosCompared,
                m.iosTarget, m.shortestDistance, m.deltaX, m.deltaY);
  }
  return true;
}

// A small square inside a larger one: the small one is absorbed, the large one wraps it.
bool WrapNestedPair() {
  std::vector<int32_t> outer = {10, 10, 60, 10, 60, 60, 10, 60};
  outer.resize(2 * 64);  // room for the replacing outline
  std::vector<int32_t> inner = {20, 20, 30, 20, 30, 30, 20, 30};
  ContourWrapEntry entries[2] = {{0, 4, outer.data()}, {0, 4, inner.data()}};
  if (!PostProcessContourWrap(entries, 2, 100, 100)) {
    std::fprintf(stderr, "PostProcessContourWrap failed\n");
    return false;
  }
  std::printf("\nWrapping a square nested in another:\n");
  for (int i = 0; i < 2; ++i) {
    std::printf("  entry %d: wrapState %d, %d points", i, entries[i].wrapState,
                entries[i].pointCount);
    for (int32_t k = 0; k < entries[i].pointCount; ++k) {
      std::printf(" (%d, %d)", entries[i].points[2 * k], entries[i].points[2 * k + 1]);
    }
    std::printf("\n");
  }
  return true;
}

// Blanks a copy of the image outside the contours, grown by 2 pixels.
bool BlankOutsideContours(const ColourImage& image, DemoResults& results) {
  results.masked = image;
  const ImageInfo info{image.width, image.height, 0, 3};
  const FlatContours& found = results.found;
  if (!GenMaskOnImageAccordingToContours(results.masked.pixels.data(), &info,
                                         static_cast<int32_t>(found.pointCounts.size()),
                                         found.pointCounts.data(), found.points.data(), 2)) {
    std::fprintf(stderr, "GenMaskOnImageAccordingToContours failed\n");
    return false;
  }
  size_t kept = 0;
  const std::vector<uint8_t>& pixels = results.masked.pixels;
  for (size_t p = 0; p < pixels.size(); p += 3) {
    kept += pixels[p] != 0 || pixels[p + 1] != 0 || pixels[p + 2] != 0;
  }
  std::printf("\nImage masked by the contours grown by 2 pixels: %zu of %d pixels kept\n", kept,
              image.width * image.height);
  return true;
}

void PrintUsage(FILE* stream) {
  std::fprintf(
      stream,
      "Usage: quorbel_example [--map MAP.npy|MAP.png [--image IMAGE]] [options]\n"
      "Post-processes a probability map with every Quorbel function and draws the\n"
      "result. Without --map it runs on a synthetic map and image.\n"
      "  --map FILE          2-D float32 .npy map, or 16-bit grayscale PNG (scaled to [0, 1])\n"
      "  --image FILE        the picture the map was computed from (letterboxed into it)\n"
      "  --out FILE          the picture to write (default quorbel_demo.png)\n"
      "  --threshold T       probability a pixel must exceed (default 0.5)\n"
      "  --min-area N        smallest region kept, in map pixels (default 20)\n"
      "  --max-contours N    most contours kept, largest first (default 64)\n"
      "  --kernel N          merge kernel side in pixels (default: the image's smaller\n"
      "                      side / 16, odd)\n"
      "  --help              this text\n");
}

// Parses the command line; returns 0 to go on, or the exit status to end with.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      PrintUsage(stdout);
      return -1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: unknown option or missing value\n", name.c_str());
      PrintUsage(stderr);
      return 2;
    }
    const char* value = argv[++i];
    char* end = nullptr;
    if (name == "--map") {
      options.mapPath = value;
    } else if (name == "--image") {
      options.imagePath = value;
    } else if (name == "--out") {
      options.outPath = value;
    } else if (name == "--threshold") {
      options.threshold = std::strtof(value, &end);
    } else if (name == "--min-area") {
      options.minArea = static_cast<int32_t>(std::strtol(value, &end, 10));
    } else if (name == "--max-contours") {
      options.maxContours = static_cast<int32_t>(std::strtol(value, &end, 10));
    } else if (name == "--kernel") {
      options.kernelSize = static_cast<int32_t>(std::strtol(value, &end, 10));
    } else {
      std::fprintf(stderr, "%s: unknown option\n", name.c_str());
      PrintUsage(stderr);
      return 2;
    }
    if (end != nullptr && (*end != '\0' || end == value)) {
      std::fprintf(stderr, "%s: not a number: %s\n", name.c_str(), value);
      return 2;
    }
  }
  if (options.minArea < 0 || options.maxContours < 1 || options.kernelSize < 0) {
    std::fprintf(stderr, "--min-area, --max-contours and --kernel must be positive\n");
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseOptions(argc, argv, options); status != 0) {
    return status < 0 ? 0 : status;
  }
  const char* mapPath = options.mapPath;
  const char* imagePath = options.imagePath;
  std::string error;

  ProbabilityMap map;
  ColourImage image;
  MaskGeometry geometry{};
  if (mapPath != nullptr) {
    if (!LoadProbabilityMap(mapPath, map, error) ||
        (imagePath != nullptr && !LoadColourImage(imagePath, image, error))) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    if (imagePath == nullptr) {
      image = MakeImage(map.width * 4, map.height * 4);
    }
    geometry = LetterboxGeometry(map, image.width, image.height);
  } else {
    // The network saw a 128 x 128 input: a 1024 x 768 picture scaled to 128 x 96 with 16 rows of
    // padding above and below. The picture sits at (100, 50) inside a 1280 x 900 image.
    map = MakeProbabilityMap(128, 128,
                             {
                                 {30, 40, 14, 0.95f},  // large
                                 {48, 40, 6, 0.9f},    // close to the large one: merged below
                                 {90, 60, 10, 0.85f},  // medium
                                 {64, 95, 7, 0.75f},   // small
                                 {110, 100, 2, 0.9f},  // tiny: below the area bound
                                 {0, 70, 9, 0.8f},     // touches the map's left edge
                             });
    image = MakeImage(1280, 900);
    geometry = {128, 128, 900, 1280, 50, 100, 768, 1024, 16, 0, 96, 128};
  }

  DemoResults results;
  const int32_t kernelSize =
      options.kernelSize > 0 ? options.kernelSize : DefaultKernelSize(geometry);
  if (!FindContours(map, geometry, options, results) ||
      !MergeContours(geometry, kernelSize, results) ||
      !MeasureFirstAgainstOthers(geometry, results.found) || !WrapNestedPair() ||
      !BlankOutsideContours(image, results)) {
    return 1;
  }

  const std::string& picture = options.outPath;
  if (!PicturesSupported()) {
    std::printf("\n(no picture: this build has no OpenCV imgcodecs)\n");
  } else if (WriteDemoPicture(picture, image, results, error)) {
    std::printf("\nPicture written to %s\n", picture.c_str());
  } else {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
