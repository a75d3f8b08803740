#include "semantic_seg/semantic_seg.hpp"

#include <algorithm>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "fills/polygon_fill.hpp"
#include "semantic_seg/canvas_order_sum.hpp"
#include "semantic_seg/map_binarise.hpp"
#include "semantic_seg/region_runs.hpp"
#include "semantic_seg/scratch_fill.hpp"
#include "tracing/outer_contours.hpp"
#include "windows/canvas_window.hpp"
#include "windows/mask_pixels.hpp"

namespace quorbel::semantic_seg {
namespace {

// Contour `index` alone, filled: what cv::drawContours draws for it with thickness FILLED, LINE_8
// and maximum level 0 (the same pixels as a polygon fill of that contour), drawn by the shared
// fill so that a mapped contour reaching far above the canvas costs no time for those rows.
void DrawFilledContour(cv::Mat& canvas, const ContourList& contours, int index, double colour) {
  FillPolygon(canvas, contours[static_cast<size_t>(index)], cv::Scalar(colour));
}

// True when the mapping leaves every point of the map as it is and the image is the map's size:
// no offset, scale exactly 1, clamp beyond every point, coordinates exact in a float.
bool MapsOntoItself(const MaskGeometry& g) {
  constexpr int32_t kExactInFloat = 1 << 24;
  return g.roiTop == 0 && g.roiLeft == 0 && g.maskRoiTop == 0 && g.maskRoiLeft == 0 &&
         g.imageHeight == g.maskHeight && g.imageWidth == g.maskWidth &&
         g.roiHeight == g.maskHeight && g.roiWidth == g.maskWidth &&
         g.maskRoiHeight == g.maskHeight && g.maskRoiWidth == g.maskWidth &&
         g.maskHeight < kExactInFloat && g.maskWidth < kExactInFloat;
}

struct MaskScore {
  int32_t maskArea = 0;
  float score = 0.0f;
};

MaskScore MeanOverNonZero(double sum, int32_t maskArea) {
  MaskScore result;
  result.maskArea = maskArea;
  result.score = static_cast<float>(sum / maskArea);
  return result;
}

struct ImageRegion {
  int32_t imageArea = 0;
  cv::Mat searchImage;  // what the contour search looks at: the canvas, a window or a scratch copy
  cv::Point searchOffset;  // where the search image's top-left pixel lies on the canvas
  // When set, where each row of the search image holds its region's pixels.
  const std::vector<RowExtent>* extents = nullptr;
  // When set, the region as row runs, traced from them instead of a search image.
  RegionRuns* runs = nullptr;
};

// Region by region over whole canvases: a float mask-space canvas cleared, filled with 1.0,
// multiplied by the map, summed and counted; an image-space canvas cleared, filled and counted.
// The plain form of the steps (RegionStepsForm), for maps that are not continuous (a caller's map
// of 2^31 bytes or more, which OpenCV never marks continuous) or too large for the windowed sum's
// flat index.
class WholeCanvasSteps {
 public:
  explicit WholeCanvasSteps(const MaskGeometry& geometry)
      : maskCanvas_(geometry.maskHeight, geometry.maskWidth, CV_32FC1),
        imageCanvas_(geometry.imageHeight, geometry.imageWidth, CV_8UC1) {}

  // Every point is mapped.
  static bool SkipsMapping() { return false; }

  MaskScore ScoreRegion(const cv::Mat& probabilityMap, const ContourList& contours, int index) {
    maskCanvas_.setTo(0);
    DrawFilledContour(maskCanvas_, contours, index, 1.0);
    cv::multiply(maskCanvas_, probabilityMap, maskCanvas_, 1);
    const double sum = cv::sum(maskCanvas_)[0];
    return MeanOverNonZero(sum, cv::countNonZero(maskCanvas_));
  }

  ImageRegion FillImageRegion(const ContourList& contours, int index) {
    imageCanvas_.setTo(0);
    DrawFilledContour(imageCanvas_, contours, index, 255);
    return {cv::countNonZero(imageCanvas_), imageCanvas_, cv::Point(0, 0)};
  }

  bool TraceRegion(const ImageRegion& image, Contour& contour) {
    return firstContour_.Find(image.searchImage, image.searchOffset, contour);
  }

 private:
  cv::Mat maskCanvas_, imageCanvas_;
  FirstOuterContour firstContour_;
};

// The same steps confined to each region's bounding rectangle, which holds every pixel its fill and
// its trace touch, and, whenever the region lies on its canvas, as every map-space region does,
// done in a scratch window of that rectangle that is all zero before the fill and reads nothing
// beyond the rows' extents, where the row holds no set pixel, so that a region costs its pixels
// and its rows' extents instead of its rectangle. A region that the image's edges clip is filled
// into the image-space canvas itself, whose pixels outside the rectangle may hold anything: the
// fill writes nothing there and nothing there is read. The mask-space steps use 8-bit masks: a
// fill covers the same pixels whatever the depth, and a 0/1 byte times the map gives the float
// canvas's products.
class WindowedSteps {
 public:
  // The image-space canvas is allocated only when the first region cut by the image's edges needs
  // it, since only those regions touch its pixels; CheckImageCanvasFits stands in for it up front.
  WindowedSteps(const cv::Mat& probabilityMap, bool finite, const MaskGeometry& geometry,
                Form imageFillForm)
      : canvasSize_(geometry.imageWidth, geometry.imageHeight),
        identity_(MapsOntoItself(geometry)),
        imageFillForm_(imageFillForm),
        orderSum_(probabilityMap, finite) {}

  // Under a mapping onto itself the mapped points are the map's, so they are left as they are.
  bool SkipsMapping() const { return identity_; }

  // The image-space canvas at its full size, allocated and released at once before any other
  // large buffer of the call, as the whole-canvas steps allocate theirs, so that a size OpenCV
  // refuses or memory cannot hold fails here too. Held untouched through the call beside the map's
  // binary copy and the scratch masks instead, it would double the memory the call takes from the
  // allocator at its peak, which then hands that memory back to the system at the end of every
  // call, for the next to fault in again page by page.
  static void CheckImageCanvasFits(const MaskGeometry& geometry) {
    static_cast<void>(MakeWindowCanvas(geometry.imageHeight, geometry.imageWidth));
  }

  // Under a mapping onto itself the mask is filled into the framed window that FillImageRegion
  // would fill for the same region next, so that it can serve the image-space steps unchanged.
  MaskScore ScoreRegion(const cv::Mat& probabilityMap, const ContourList& contours, int index) {
    const Contour& contour = contours[index];
    const cv::Rect window = PolygonFillBounds(contour, probabilityMap.size());
    if (!identity_) {
      const cv::Mat& mask = scratch_.Fill(contour, window.tl(), window.size(), 1);
      const ProductSum products = orderSum_.SumProducts(mask, window, scratch_.Extents());
      return MeanOverNonZero(products.sum, products.nonZeroCount);
    }
    const cv::Mat& framed =
        scratch_.Fill(contour, window.tl() - cv::Point(1, 1), window.size() + cv::Size(2, 2), 1);
    const ProductSum products = orderSum_.SumProducts(
        framed(cv::Rect(cv::Point(1, 1), window.size())), window, InnerExtents());
    return MeanOverNonZero(products.sum, products.nonZeroCount);
  }

  // The search sees the drawn rectangle with a one-pixel frame of background, or the image's edge.
  // A contour without a point on the canvas cannot draw a pixel of it, so it is not drawn at all.
  ImageRegion FillImageRegion(const ContourList& contours, int index) {
    const Contour& contour = contours[index];
    const cv::Size canvasSize = canvasSize_;
    const PointBounds bounds = BoundsOfContour(contour);
    const cv::Rect drawn = CanvasWindow(bounds, 0, canvasSize);
    if (drawn.empty()) {
      return {};
    }
    if (bounds.left >= 0 && bounds.top >= 0 && bounds.right < canvasSize.width &&
        bounds.bottom < canvasSize.height) {
      // On the canvas, so nothing of it is clipped: filled as row runs, or moved into a framed
      // scratch window.
      if (ImageFillForm(drawn.size(), identity_, imageFillForm_) == Form::kFast &&
          runs_.FillOneRegion(contour, drawn.tl(), drawn.size())) {
        return {runs_.CountPixels(), cv::Mat(), drawn.tl(), nullptr, &runs_};
      }
      // Under a mapping onto itself, ScoreRegion has just filled this window with the same
      // contour: the same pixels, set to 1 instead of 255, which neither the count nor the
      // search tells apart.
      const cv::Point origin = drawn.tl() - cv::Point(1, 1);
      const cv::Mat& framed =
          identity_ ? scratch_.Window()
                    : scratch_.Fill(contour, origin, drawn.size() + cv::Size(2, 2), 255);
      return {scratch_.CountPixels(), framed, origin, &scratch_.Extents()};
    }
    const cv::Rect framed = CanvasWindow(bounds, 1, canvasSize);
    cv::Mat& canvas = ImageCanvas();
    ClearWindow(canvas, framed);
    fill_.Fill(canvas, contour, 255);
    return {CountSetPixels(canvas(drawn)), canvas(framed), framed.tl()};
  }

  bool TraceRegion(const ImageRegion& image, Contour& contour) {
    if (image.runs != nullptr) {
      image.runs->Trace(contour);
      return !contour.empty();
    }
    if (image.extents != nullptr) {
      return firstContour_.FindInExtents(image.searchImage, *image.extents, image.searchOffset,
                                         contour);
    }
    return firstContour_.Find(image.searchImage, image.searchOffset, contour);
  }

 private:
  cv::Mat& ImageCanvas() {
    if (imageCanvas_.empty()) {
      imageCanvas_ = MakeWindowCanvas(canvasSize_.height, canvasSize_.width);
    }
    return imageCanvas_;
  }

  // The last fill's extents without its frame: row y of the inner window, columns less one.
  const std::vector<RowExtent>& InnerExtents() {
    const std::vector<RowExtent>& framed = scratch_.Extents();
    innerExtents_.resize(framed.size() - 2);
    for (size_t y = 0; y < innerExtents_.size(); ++y) {
      const RowExtent extent = framed[y + 1];
      innerExtents_[y] =
          extent.Empty() ? RowExtent{} : RowExtent{extent.first - 1, extent.last - 1};
    }
    return innerExtents_;
  }

  cv::Size canvasSize_;
  bool identity_;
  Form imageFillForm_;
  std::vector<RowExtent> innerExtents_;
  cv::Mat imageCanvas_;  // allocated by the first region that needs it
  FirstOuterContour firstContour_;
  ScratchFill scratch_;
  RegionRuns runs_;
  StraightRunFill fill_;
  CanvasOrderSum orderSum_;
};

// Scores, maps, fills, filters and re-traces every region in list order with one set of steps.
template <typename Steps>
std::vector<ScoredContour> ProcessRegions(Steps& steps, const cv::Mat& probabilityMap,
                                          ContourList& regions, const MaskGeometry& geometry,
                                          const ContourAreaFilter& filter) {
  const RegionMapping mapping(geometry);
  const bool skipsMapping = steps.SkipsMapping();
  std::vector<ScoredContour> accepted;
  for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
    const MaskScore mask = steps.ScoreRegion(probabilityMap, regions, i);
    if (mask.maskArea <= 0 ||
        !AreaWithinBounds(mask.maskArea, filter.minMaskArea, filter.maxMaskArea)) {
      continue;
    }

    if (!skipsMapping) {
      for (cv::Point& point : regions[i]) {
        point = mapping.Map(point);
      }
    }
    ImageRegion image = steps.FillImageRegion(regions, i);
    if (image.imageArea <= 0 ||
        !AreaWithinBounds(image.imageArea, filter.minImageArea, filter.maxImageArea)) {
      continue;
    }

    Contour traced;
    if (!steps.TraceRegion(image, traced)) {
      continue;
    }
    accepted.push_back(ScoredContour{image.imageArea, mask.score, std::move(traced)});
  }
  return accepted;
}

}  // namespace

RegionMapping::RegionMapping(const MaskGeometry& geometry)
    : scaleX_(static_cast<float>(geometry.roiWidth) / static_cast<float>(geometry.maskRoiWidth)),
      scaleY_(static_cast<float>(geometry.roiHeight) / static_cast<float>(geometry.maskRoiHeight)),
      roiLeft_(static_cast<float>(geometry.roiLeft)),
      roiTop_(static_cast<float>(geometry.roiTop)),
      roiWidth_(static_cast<float>(geometry.roiWidth)),
      roiHeight_(static_cast<float>(geometry.roiHeight)),
      maskRoiLeft_(static_cast<float>(geometry.maskRoiLeft)),
      maskRoiTop_(static_cast<float>(geometry.maskRoiTop)) {}

int32_t TruncateToInt32(float value) {
  // 2^31 is exactly representable; every float below it and at or above -2^31 truncates safely.
  constexpr float kLimit = 2147483648.0f;
  if (value != value) {
    return 0;
  }
  if (value >= kLimit) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value < -kLimit) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

cv::Point RegionMapping::Map(cv::Point point) const {
  const float scaledX = (static_cast<float>(point.x) - maskRoiLeft_) * scaleX_;
  const float scaledY = (static_cast<float>(point.y) - maskRoiTop_) * scaleY_;
  const float x = roiLeft_ + std::min(std::max(scaledX, 0.0f), roiWidth_);
  const float y = roiTop_ + std::min(std::max(scaledY, 0.0f), roiHeight_);
  return {TruncateToInt32(x), TruncateToInt32(y)};
}

bool AreaWithinBounds(int32_t area, int32_t minArea, int32_t maxArea) {
  if (minArea >= 0 && area < minArea) {
    return false;
  }
  return !(maxArea >= 0 && area > maxArea);
}

Form RegionStepsForm(const cv::Mat& probabilityMap, Form form) {
  return ResolveForm(
      form,
      probabilityMap.isContinuous() && probabilityMap.total() <= static_cast<size_t>(INT32_MAX),
      [] { return true; });
}

// A small window is filled as bytes: the allocator reuses its memory from region to region and
// call to call, and a byte window's fill and trace cost less than the runs' for it (the image-side
// ladders in bench/ measure both sides of the limit). A larger byte window's cost and memory
// follow its area, and it takes fresh pages.
Form ImageFillForm(cv::Size window, bool byteWindowFilled, Form form) {
  return ResolveForm(form, true, [&] {
    return !byteWindowFilled && int64_t{window.width} * window.height > kLargestByteWindow;
  });
}

std::vector<ScoredContour> ExtractScoredContours(const cv::Mat& probabilityMap,
                                                 const MaskGeometry& geometry, float threshold,
                                                 const ContourAreaFilter& filter, Form form,
                                                 Form imageFillForm) {
  // An infinity or a NaN anywhere on the map gives NaN products on the mask-space canvas, which
  // reach every region's sum and count; the windowed sum forms those too (CanvasOrderSum). The
  // windowed steps also rest on a fact of the OpenCV versions the build accepts, stated at
  // CanvasOrderSum.
  const bool windowed = RegionStepsForm(probabilityMap, form) == Form::kFast;
  if (windowed) {
    WindowedSteps::CheckImageCanvasFits(geometry);
  }

  ContourList regions;
  bool finite = true;
  {
    const BinarisedMap binarised = BinariseProbabilityMap(probabilityMap, threshold);
    FindOuterContours(binarised.binary, ContourPoints::kEvery, cv::Point(0, 0), regions);
    finite = binarised.finite;
  }

  if (windowed) {
    WindowedSteps steps(probabilityMap, finite, geometry, imageFillForm);
    return ProcessRegions(steps, probabilityMap, regions, geometry, filter);
  }
  WholeCanvasSteps steps(geometry);
  return ProcessRegions(steps, probabilityMap, regions, geometry, filter);
}

void SortLargestFirst(std::vector<ScoredContour>& contours) {
  std::stable_sort(contours.begin(), contours.end(),
                   [](const ScoredContour& a, const ScoredContour& b) { return a.area > b.area; });
}

}  // namespace quorbel::semantic_seg
