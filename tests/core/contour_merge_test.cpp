// The internal operations of the contour merge, called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "contour_exchange/flat_contour_set.hpp"
#include "contour_merge/contour_merge.hpp"
#include "differential/differential_support.hpp"
#include "fills/polygon_fill.hpp"
#include "windows/canvas_window.hpp"

namespace quorbel::contour_merge {
namespace {

// The polygon whose fill covers pixels x0..x1, y0..y1 (bounds included).
Contour Box(int x0, int y0, int x1, int y1) {
  // Both corners belong to the fill, because OpenCV fills a polygon together with its border.
  // Box(10, 10, 29, 29) is therefore 29 - 10 + 1 = 20 pixels wide and 20 high, 400 in all; the
  // pixel counts expected below rest on this.
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A flat contour set held in vectors, with a view over it.
struct FlatSet {
  std::vector<int32_t> points;
  std::vector<int32_t> pointCounts;

  // Points are stored as x, y pairs, while a count is in points, not in integers. Two boxes give
  // counts {4, 4} and 16 integers. An empty contour adds a count of 0 and no points.
  explicit FlatSet(const ContourList& contours) {
    for (const Contour& contour : contours) {
      for (const cv::Point& p : contour) {
        points.push_back(p.x);
        points.push_back(p.y);
      }
      pointCounts.push_back(static_cast<int32_t>(contour.size()));
    }
  }
  // The view only points into the vectors, so this object must outlive it, and adding to either
  // vector afterwards could leave the view dangling.
  FlatContourSetView View() const {
    return {static_cast<int32_t>(pointCounts.size()), pointCounts.data(), points.data()};
  }
};

// A 0/1 mask of the given size with the pixel blocks x0..x1, y0..y1 set.
cv::Mat MaskOf(int width, int height, const std::vector<cv::Rect>& blocks) {
  // cv::Size takes the width first, whereas the rows and columns form of zeros takes the height
  // first; swapping them would only show on canvases that are not square.
  cv::Mat mask = cv::Mat::zeros(cv::Size(width, height), CV_8UC1);
  for (const cv::Rect& block : blocks)
    mask(block).setTo(1);
  // A sub-matrix shares the pixels of the mask, so setTo wrote into the mask itself. Blocks may
  // overlap, since a pixel set twice is still 1, but a block reaching outside the mask makes
  // OpenCV throw.
  return mask;
}

// ---------------------------------------------------------------------------------------------
// RegionLabelChoice on pixel counts.

struct ConsiderCase {
  // Becomes the suffix of the generated test name, so it must be unique in the suite and made of
  // letters, digits and underscores.
  std::string name;
  ContourRegionMeasure measure;  // area, union, intersection
  int32_t priority;
  // The expected result of IsCovered. When it is false, the contour must enter neither pool,
  // whatever the field after it says.
  bool covered;
  bool candidate;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it, a failing case would be printed as raw bytes.
void PrintTo(const ConsiderCase& c, std::ostream* out) {
  *out << c.name;
}

class ConsiderOneContour : public ::testing::TestWithParam<ConsiderCase> {};

TEST_P(ConsiderOneContour, LandsInTheRightPool) {
  // The label 42 acts as a tracer: a fresh choice is offered one contour, and the pool whose label
  // turns into 42 is the one that took it. Coverage gates both pools, and the candidate flag then
  // picks between them.
  const ConsiderCase& c = GetParam();
  EXPECT_EQ(c.measure.IsCovered(), c.covered);
  RegionLabelChoice choice;
  choice.Consider(c.measure, 42, 0.5f, c.priority);
  const bool inCandidates = choice.candidateLabel == 42;
  const bool inFallback = choice.fallbackLabel == 42;
  EXPECT_EQ(inCandidates, c.covered && c.candidate);
  EXPECT_EQ(inFallback, c.covered && !c.candidate);
  // The two pools remember different things to compare later contours by: the candidates keep a
  // priority, the fallback keeps an area.
  if (inCandidates) {
    EXPECT_EQ(choice.bestPriority, c.priority);
    EXPECT_EQ(choice.candidateScore, 0.5f);
  }
  if (inFallback) {
    EXPECT_EQ(choice.fallbackArea, c.measure.area);
    EXPECT_EQ(choice.fallbackScore, 0.5f);
  }
  // An uncovered contour leaves the region with label 0 and score 0.
  const RegionLabel label = ResolveRegionLabel(choice);
  EXPECT_EQ(label.label, c.covered ? 42 : 0);
  EXPECT_EQ(label.score, c.covered ? 0.5f : 0.0f);
}

// The coverage rows have priority 0, so a covered one lands in the fallback even though 96/100 is
// also far above 0.3. In the overlap and priority rows the intersection equals the area, which
// makes coverage 1 and leaves the decision to the share of the union and the priority. The empty
// contour has area 0 and must come out as not covered despite its priority of 5.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ConsiderOneContour,
    ::testing::Values(
        // Coverage: 19/20 is the float32 nearest 0.95, not above it; 96/100 is.
        ConsiderCase{"Coverage19Of20", {20, 20, 19}, 0, false, false},
        ConsiderCase{"Coverage96Of100", {100, 100, 96}, 0, true, false},
        ConsiderCase{"Coverage95Of100", {100, 100, 95}, 0, false, false},
        ConsiderCase{"Coverage951Of1000", {1000, 1000, 951}, 0, true, false},
        ConsiderCase{"EmptyContour", {0, 50, 0}, 5, false, false},
        // Overlap: exactly 3/10 is not above the float32 nearest 0.3; 301/1000 and 300/999 are.
        ConsiderCase{"Overlap300Of1000", {300, 1000, 300}, 2, true, false},
        ConsiderCase{"Overlap301Of1000", {301, 1000, 301}, 2, true, true},
        ConsiderCase{"Overlap300Of999", {300, 999, 300}, 2, true, true},
        // Priority: only above 1.
        ConsiderCase{"Priority1", {400, 1000, 400}, 1, true, false},
        ConsiderCase{"Priority2", {400, 1000, 400}, 2, true, true},
        ConsiderCase{"PriorityNegative", {400, 1000, 400}, -5, true, false},
        ConsiderCase{
            "PriorityMax", {400, 1000, 400}, std::numeric_limits<int32_t>::max(), true, true}),
    [](const ::testing::TestParamInfo<ConsiderCase>& info) { return info.param.name; });

// Contours 1 and 2 cover 0.4 and 0.5 of the union at priority 3, so both qualify as candidates; 3
// and 4 cover 0.2 at priority 0 and go to the fallback. Ties keep the earlier contour in both
// pools, which makes the result depend on input order. The resolved label is the candidate's, 1,
// even though a fallback exists.
TEST(RegionLabelChoice, EqualCandidatesAndEqualAreasKeepTheFirst) {
  RegionLabelChoice choice;
  choice.Consider({400, 1000, 400}, 1, 0.1f, 3);
  choice.Consider({500, 1000, 500}, 2, 0.2f, 3);  // same priority, larger: no change
  choice.Consider({200, 1000, 200}, 3, 0.3f, 0);
  choice.Consider({200, 1000, 200}, 4, 0.4f, 0);  // same area: no change
  EXPECT_EQ(choice.candidateLabel, 1);
  EXPECT_EQ(choice.candidateScore, 0.1f);
  EXPECT_EQ(choice.fallbackLabel, 3);
  EXPECT_EQ(choice.fallbackScore, 0.3f);
  const RegionLabel label = ResolveRegionLabel(choice);
  EXPECT_EQ(label.label, 1);
  EXPECT_EQ(label.score, 0.1f);
}

// All three contours are candidates, with 0.4 of the union and priorities 3, 2 and 4. The one with
// priority 2 is dropped, not handed down to the fallback, and the one with priority 4 replaces the
// first.
TEST(RegionLabelChoice, HigherPriorityReplacesAndLowerDoesNot) {
  RegionLabelChoice choice;
  choice.Consider({400, 1000, 400}, 1, 0.1f, 3);
  choice.Consider({400, 1000, 400}, 2, 0.2f, 2);
  EXPECT_EQ(choice.candidateLabel, 1);
  choice.Consider({400, 1000, 400}, 3, 0.3f, 4);
  EXPECT_EQ(choice.candidateLabel, 3);
  EXPECT_EQ(choice.bestPriority, 4);
  // A candidate is never in the fallback pool.
  EXPECT_EQ(choice.fallbackArea, 0);
}

// A label of -1 on the winning candidate reads as no candidate when the choice is resolved, yet
// the contour still occupies the pool. Label 40 at priority 5 only ties with it and is refused, so
// the fallback 30 stays the answer until label 50 arrives with priority 6.
TEST(RegionLabelChoice, CandidateLabelledMinusOneResolvesToTheFallback) {
  RegionLabelChoice choice;
  choice.Consider({400, 1000, 400}, -1, 0.9f, 5);
  choice.Consider({600, 1000, 600}, 30, 0.3f, 0);
  EXPECT_EQ(choice.candidateLabel, -1);
  EXPECT_EQ(choice.bestPriority, 5);
  const RegionLabel label = ResolveRegionLabel(choice);
  EXPECT_EQ(label.label, 30);
  EXPECT_EQ(label.score, 0.3f);
  // Its priority still holds: an equal or lower candidate with a real label does not get in.
  choice.Consider({400, 1000, 400}, 40, 0.4f, 5);
  EXPECT_EQ(ResolveRegionLabel(choice).label, 30);
  choice.Consider({400, 1000, 400}, 50, 0.5f, 6);
  EXPECT_EQ(ResolveRegionLabel(choice).label, 50);
}

// ---------------------------------------------------------------------------------------------
// Measures and ChooseRegionLabel on pixel fixtures with exact counts.

// A region as the labeller hands it over: the 0/1 mask of the canvas within the bounding
// rectangle of its pixels.
RegionMask RegionOf(const cv::Mat& mask) {
  // On a mask, boundingRect gives the smallest rectangle around the non-zero pixels. The second
  // member is built from a view of that part, so its pixel (0, 0) is the canvas pixel at the top
  // left of the bounds.
  const cv::Rect bounds = cv::boundingRect(mask);
  return {bounds, mask(bounds)};
}

struct LabelCase {
  std::string name;
  cv::Size canvas;
  std::vector<cv::Rect> regionBlocks;  // set to 1
  std::vector<cv::Rect> regionHoles;   // then cleared
  ContourList contours;
  // This and the two vectors after it run parallel to the contours: entry k belongs to contour k,
  // so all must have as many entries as there are contours.
  std::vector<int32_t> labels;
  std::vector<float> scores;
  std::vector<int32_t> priorities;
  // The union counts region pixels outside the contour as well: region + contour - intersection.
  // For the 96 of 100 case the region has 150 - 4 = 146 pixels, which gives 146 + 100 - 96 = 150.
  ContourRegionMeasure first;  // contour 0 against the region: area, union, intersection
  RegionLabel label;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
  *out << c.name;
}

class LabelOnPixels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelOnPixels, CountsThePixelsAndChoosesTheLabel) {
  const LabelCase& c = GetParam();
  cv::Mat mask = MaskOf(c.canvas.width, c.canvas.height, c.regionBlocks);
  // Holes are cleared after all the blocks are set, so a hole wins wherever it overlaps a block.
  for (const cv::Rect& hole : c.regionHoles) {
    mask(hole).setTo(0);
  }
  const RegionMask region = RegionOf(mask);
  // Counted over the whole canvas, which equals the count within the region's bounds because those
  // enclose every set pixel. The measure and the choice are both handed this number, so it has to
  // match the mask.
  const int32_t area = cv::countNonZero(mask);
  InputFootprints inputs(c.contours, c.canvas, KeptFillBudget(c.canvas));
  const ContourRegionMeasure measure = MeasureFootprintAgainstRegion(region, area, inputs, 0);
  EXPECT_EQ(measure.area, c.first.area);
  EXPECT_EQ(measure.unionCount, c.first.unionCount);
  EXPECT_EQ(measure.intersectionCount, c.first.intersectionCount);
  const RegionLabel label = ChooseRegionLabel(
      region, area, inputs, {c.labels.data(), c.scores.data(), c.priorities.data()});
  EXPECT_EQ(label.label, c.label.label);
  EXPECT_EQ(label.score, c.label.score);
}

// A 40 x 25 region (1000 pixels) holding a priority-2 contour of 15 x 20 = 300 pixels and a
// priority-0 contour of 25 x 20 = 500 pixels beside it.
LabelCase OverlapCase(std::string name, std::vector<cv::Rect> holes, int32_t unionCount,
                      RegionLabel label) {
  // Both boxes lie inside the region, so each one's union with it is just the region's own pixel
  // count. At 300/1000 the first box is no candidate and the fallback prefers the 500-pixel box,
  // label 30. Clearing pixel (39, 24), which is in neither box, makes it 300/999, about 0.3003,
  // and label 20 wins despite its smaller area. The second box has half of the union but priority
  // 0, so it is never a candidate.
  return {std::move(name),
          {50, 30},
          {cv::Rect(0, 0, 40, 25)},
          std::move(holes),
          {Box(0, 0, 14, 19), Box(15, 0, 39, 19)},
          {20, 30},
          {0.2f, 0.3f},
          {2, 0},
          {300, unionCount, 300},
          label};
}

// The outside contour is clipped to nothing, so its area and intersection are 0 and the union is
// the region's 400 pixels. It is then treated as uncovered, which gives label 0 with score 0.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, LabelOnPixels,
    ::testing::Values(
        // A 5 x 4 contour (20 pixels) of which the region lacks one: 19/20 is not above 0.95.
        LabelCase{"CoverageNineteenTwentiethsIsNotCovered",
                  {20, 20},
                  {cv::Rect(0, 0, 5, 4)},
                  {cv::Rect(0, 0, 1, 1)},
                  {Box(0, 0, 4, 3)},
                  {7},
                  {0.7f},
                  {0},
                  {20, 20, 19},
                  {0, 0.0f}},
        // A 10 x 10 contour; the region lacks a 2 x 2 corner of it and has 50 pixels more.
        LabelCase{"CoverageNinetySixHundredthsIsCovered",
                  {30, 30},
                  {cv::Rect(0, 0, 10, 10), cv::Rect(10, 0, 5, 10)},
                  {cv::Rect(0, 0, 2, 2)},
                  {Box(0, 0, 9, 9)},
                  {7},
                  {0.7f},
                  {0},
                  {100, 150, 96},
                  {7, 0.7f}},
        // 300 of 1000 is no candidate: the larger contour wins by area.
        OverlapCase("OverlapOfExactlyThreeTenthsIsNoCandidate", {}, 1000, {30, 0.3f}),
        // The region without one pixel that is not the candidate's: 300 of 999.
        OverlapCase("OverlapJustAboveThreeTenthsIsACandidate", {cv::Rect(39, 24, 1, 1)}, 999,
                    {20, 0.2f}),
        LabelCase{"ContourOutsideTheCanvasHasNoArea",
                  {20, 20},
                  {cv::Rect(0, 0, 20, 20)},
                  {},
                  {Box(30, 30, 40, 40)},
                  {7},
                  {0.7f},
                  {0},
                  {0, 400, 0},
                  {0, 0.0f}}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return info.param.name; });

// Empty attributes are accepted as long as there is no contour to look up. With a single contour
// the same empty attributes must throw; the kind of exception is left open. The 400 passed as area
// is the full 20 x 20 region.
TEST(ChooseRegionLabel, NoInputContoursGiveZeroAndContoursNeedTheirAttributes) {
  const cv::Size canvas(20, 20);
  const RegionMask region = RegionOf(MaskOf(20, 20, {cv::Rect(0, 0, 20, 20)}));
  const ContourList none, one = {Box(0, 0, 4, 4)};
  InputFootprints noInputs(none, canvas, KeptFillBudget(canvas));
  const RegionLabel label = ChooseRegionLabel(region, 400, noInputs, {});
  EXPECT_EQ(label.label, 0);
  EXPECT_EQ(label.score, 0.0f);
  InputFootprints oneInput(one, canvas, KeptFillBudget(canvas));
  EXPECT_ANY_THROW(ChooseRegionLabel(region, 400, oneInput, {}));
}

// ---------------------------------------------------------------------------------------------
// BuildMergedOutlines.

TEST(BuildMergedOutlines, TwoSquaresKernel5StayApart) {
  // The gap is columns 30 to 34. A kernel of 5 reaches 2 pixels to each side, so the left square
  // grows to column 31 and the right one to column 33. Column 32 stays clear, and the erosion then
  // brings both squares back to their own 20 x 20 pixels.
  const FlatSet set({Box(10, 10, 29, 29), Box(35, 10, 54, 29)});
  const MergedOutlines merged = BuildMergedOutlines(set.View(), 70, 40, 5);
  ASSERT_EQ(merged.inputContours.size(), 2u);
  EXPECT_EQ(merged.inputContours[1], Box(35, 10, 54, 29));
  // Width first: 70 columns, 40 rows.
  EXPECT_EQ(merged.unionCanvas.cols, 70);
  EXPECT_EQ(merged.unionCanvas.rows, 40);
  EXPECT_EQ(merged.unionCanvas.type(), CV_8UC1);
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas), 800);
  ASSERT_EQ(merged.outlines.size(), 2u);
  ASSERT_EQ(merged.hierarchy.size(), 2u);
  // An entry holds the next sibling, the previous sibling, the first child and the parent, with -1
  // for none. The two squares are siblings at the top level, linked to each other.
  EXPECT_EQ(merged.hierarchy[0], cv::Vec4i(1, -1, -1, -1));
  EXPECT_EQ(merged.hierarchy[1], cv::Vec4i(-1, 0, -1, -1));
  EXPECT_EQ(merged.visitList, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(merged.MergedCount(), 2);
  // Outlines come last found first. Both squares start on row 10, the scan meets the left one
  // first, and so the right one has index 0.
  EXPECT_EQ(cv::boundingRect(merged.Outline(0)), cv::Rect(35, 10, 20, 20));
  EXPECT_EQ(cv::boundingRect(merged.Outline(1)), cv::Rect(10, 10, 20, 20));
}

TEST(BuildMergedOutlines, TwoSquaresKernel6FuseAndShift) {
  const FlatSet set({Box(10, 10, 29, 29), Box(35, 10, 54, 29)});
  // An even kernel is not centred: with 6 the dilation grows a shape by 2 to the left and 3 to the
  // right. Columns 10 to 29 become 8 to 32 and 35 to 54 become 33 to 57, which touch. The erosion
  // then takes 3 from the left and 2 from the right, leaving 11 to 55: 45 columns, moved by one.
  // Rows move the same way.
  const MergedOutlines merged = BuildMergedOutlines(set.View(), 70, 40, 6);
  // The closed union is the 45 x 20 block from (10, 10), moved by (1, 1).
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas), 45 * 20);
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas(cv::Rect(11, 11, 45, 20))), 45 * 20);
  ASSERT_EQ(merged.MergedCount(), 1);
  EXPECT_EQ(cv::boundingRect(merged.Outline(0)), cv::Rect(11, 11, 45, 20));
}

// The shift by (1, 1) leaves 19 x 19 = 361 pixels of the square under its own region. That is
// 361/400 = 0.9025, below the coverage bar, so a lone contour loses its label under an even
// kernel. The union is 400 + 400 - 361 = 439. Both kernels shift by one pixel, so the numbers are
// the same for each.
TEST(BuildMergedOutlines, EvenKernelLeavesTheLoneSquare361Of400) {
  const FlatSet set({Box(10, 10, 29, 29)});
  const std::vector<int32_t> labels = {7}, priorities = {0};
  const std::vector<float> scores = {0.75f};
  for (int32_t kernelSize : {4, 6}) {
    SCOPED_TRACE("kernelSize " + std::to_string(kernelSize));
    MergedOutlines merged = BuildMergedOutlines(set.View(), 40, 40, kernelSize);
    ASSERT_EQ(merged.MergedCount(), 1);
    RegionLabeller labeller(merged, {labels.data(), scores.data(), priorities.data()});
    const RegionLabel label = labeller.LabelRegion(0);
    EXPECT_EQ(label.label, 0);
    EXPECT_EQ(label.score, 0.0f);
    // The labeller leaves the region alone in the union canvas.
    InputFootprints inputs(merged.inputContours, merged.unionCanvas.size(), 0);
    // This has to follow LabelRegion: RegionOf and countNonZero read the canvas as the labeller
    // left it, holding this region alone. The budget of 0 above also means that no fill is kept,
    // so the measure works from a fill drawn on demand.
    const ContourRegionMeasure measure = MeasureFootprintAgainstRegion(
        RegionOf(merged.unionCanvas), cv::countNonZero(merged.unionCanvas), inputs, 0);
    EXPECT_EQ(measure.area, 400);
    EXPECT_EQ(measure.intersectionCount, 361);
    EXPECT_EQ(measure.unionCount, 439);
  }
}

// With an odd kernel the element is centred, and a closing can then only add pixels. Column 8
// separates the two boxes, so kernels from 3 up do fill something between them, while kernel 1
// changes nothing.
TEST(BuildMergedOutlines, OddKernelKeepsEverySetPixel) {
  const FlatSet set({Box(3, 3, 7, 12), Box(9, 3, 12, 5)});
  for (int32_t kernelSize : {1, 3, 5, 7}) {
    SCOPED_TRACE("kernelSize " + std::to_string(kernelSize));
    const MergedOutlines merged = BuildMergedOutlines(set.View(), 20, 20, kernelSize);
    cv::Mat filled = cv::Mat::zeros(cv::Size(20, 20), CV_8UC1);
    filled(cv::Rect(3, 3, 5, 10)).setTo(255);
    filled(cv::Rect(9, 3, 4, 3)).setTo(255);
    cv::Mat missing;
    // Marks the pixels where the drawing is brighter than the canvas. Both use 255 for a set
    // pixel, so what is marked are pixels the closing lost; pixels it added are allowed.
    cv::compare(filled, merged.unionCanvas, missing, cv::CMP_GT);
    EXPECT_EQ(cv::countNonZero(missing), 0);
  }
}

TEST(BuildMergedOutlines, NoContoursTracesNothing) {
  // Null arrays are fine here because a count of 0 means neither is read.
  const FlatContourSetView empty{0, nullptr, nullptr};
  const MergedOutlines merged = BuildMergedOutlines(empty, 30, 20, 5);
  EXPECT_TRUE(merged.inputContours.empty());
  EXPECT_TRUE(merged.outlines.empty());
  EXPECT_TRUE(merged.visitList.empty());
  EXPECT_EQ(merged.MergedCount(), 0);
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas), 0);
}

// A bad kernel size is an invalid_argument and a bad count a length_error, so callers can tell
// them apart. For a negative width the test asks only for some exception.
TEST(BuildMergedOutlines, RefusesBadInput) {
  const FlatSet set({Box(10, 10, 29, 29)});
  EXPECT_THROW(BuildMergedOutlines(set.View(), 40, 40, 0), std::invalid_argument);
  EXPECT_THROW(BuildMergedOutlines(set.View(), 40, 40, -1), std::invalid_argument);
  FlatContourSetView negativeCount = set.View();
  // Only the copied view is changed; the vectors in the set stay valid for the checks that follow.
  negativeCount.contourCount = -1;
  EXPECT_THROW(BuildMergedOutlines(negativeCount, 40, 40, 5), std::length_error);
  const std::vector<int32_t> negativePoints = {-4};
  const FlatContourSetView negativePointCount{1, negativePoints.data(), set.points.data()};
  EXPECT_THROW(BuildMergedOutlines(negativePointCount, 40, 40, 5), std::length_error);
  EXPECT_ANY_THROW(BuildMergedOutlines(set.View(), -1, 40, 5));
}

// ---------------------------------------------------------------------------------------------
// The region mask and the labeller.

TEST(RegionLabeller, DrawsTheRegionWithItsHolesAndIslandsFilled) {
  // A frame of four bars around a 10 x 10 hole, and an island in the hole.
  const FlatSet set({Box(0, 0, 19, 4), Box(0, 15, 19, 19), Box(0, 5, 4, 14), Box(15, 5, 19, 14),
                     Box(9, 9, 10, 10)});
  const std::vector<int32_t> labels(5, 1), priorities(5, 0);
  const std::vector<float> scores(5, 0.5f);
  // Kernel 1 makes the closing a no-op, so the hole stays open in the traced canvas. The four bars
  // touch without gaps and form one region.
  MergedOutlines merged = BuildMergedOutlines(set.View(), 30, 30, 1);
  ASSERT_EQ(merged.MergedCount(), 1);  // the island has no outline of its own
  RegionLabeller labeller(merged, {labels.data(), scores.data(), priorities.data()});
  labeller.LabelRegion(0);
  // 400 is the full 20 x 20 square: the 10 x 10 hole and the 2 x 2 island in it count as part of
  // the region.
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas), 400);
  double maxValue = 0;
  cv::minMaxLoc(merged.unionCanvas, nullptr, &maxValue);
  // The traced canvas holds 255 for set pixels, so a maximum of 1 shows that the region was drawn
  // afresh as a 0/1 mask and nothing of the old contents is left.
  EXPECT_EQ(maxValue, 1.0);
}

TEST(RegionLabeller, LabelsEachRegionAndLeavesItAloneInTheUnionCanvas) {
  const FlatSet set({Box(2, 2, 4, 4), Box(2, 10, 21, 29)});
  const std::vector<int32_t> labels = {1, 2}, priorities = {0, 0};
  const std::vector<float> scores = {0.1f, 0.2f};
  // Rows 5 to 9 lie between the squares, and a kernel of 3 reaches one row from each side, so they
  // stay two regions of 9 and 400 pixels.
  MergedOutlines merged = BuildMergedOutlines(set.View(), 30, 40, 3);
  ASSERT_EQ(merged.MergedCount(), 2);
  RegionLabeller labeller(merged, {labels.data(), scores.data(), priorities.data()});

  const RegionLabel first = labeller.LabelRegion(0);  // the large square, found last
  EXPECT_EQ(first.label, 2);
  EXPECT_EQ(first.score, 0.2f);
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas), 400);

  const RegionLabel second = labeller.LabelRegion(1);
  EXPECT_EQ(second.label, 1);
  EXPECT_EQ(second.score, 0.1f);
  // Exactly 9 pixels means the 400 of the region labelled before were erased first. Leftovers
  // would be counted into this region's mask and distort its measures.
  EXPECT_EQ(cv::countNonZero(merged.unionCanvas), 9);
}

// ---------------------------------------------------------------------------------------------
// The windowed work against the whole-canvas drawing it replaces, on generated contour sets.

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because the elementwise comparison throws on matrices that do
  // not match. countNonZero takes single-channel images only, so this helper works for masks and
  // not for colour images.
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// A generated contour set (random, self-intersecting, degenerate, nested and off-canvas contours)
// on a canvas of assorted size, with an odd or even kernel.
struct GeneratedCase {
  // This is the generator's own set type, not the FlatSet above, which is why View has to assemble
  // its three parts by hand.
  differential::FlatSet set;
  cv::Size canvas;
  int32_t kernelSize = 1;

  // Everything comes from one generator, so a seed named in a failure message recreates the case.
  // The set is generated last because its contours are placed relative to the canvas size.
  explicit GeneratedCase(uint32_t seed) {
    differential::Rng rng(seed);
    canvas = cv::Size(differential::RandomSide(rng), differential::RandomSide(rng));
    kernelSize = rng.Between(1, 9);
    set = differential::RandomContourSet(rng, canvas.width, canvas.height, 12);
  }
  FlatContourSetView View() const { return {set.Count(), set.Counts(), set.Points()}; }
};

TEST(DrawRegionMaskWithin, DrawsWhatTheWholeCanvasDrawingDraws) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GeneratedCase c(seed);
    const MergedOutlines merged =
        BuildMergedOutlines(c.View(), c.canvas.width, c.canvas.height, c.kernelSize);
    for (int32_t index = 0; index < static_cast<int32_t>(merged.outlines.size()); ++index) {
      cv::Mat whole = cv::Mat::zeros(c.canvas, CV_8UC1);
      // The level limit of 0 draws just this outline and none nested in it, so the hole of a ring
      // is filled over.
      cv::drawContours(whole, merged.outlines, index, cv::Scalar(1, 0, 0, 0), cv::FILLED,
                       cv::LINE_8, merged.hierarchy, 0, cv::Point(0, 0));
      const cv::Rect bounds = cv::boundingRect(merged.outlines[static_cast<size_t>(index)]);
      // Checks the assumption behind working in windows: the fill of an outline never leaves the
      // outline's bounding rectangle. If it did, the window could not hold all of it.
      ASSERT_EQ(cv::countNonZero(whole(bounds)), cv::countNonZero(whole));
      cv::Mat windowed = cv::Mat::zeros(c.canvas, CV_8UC1);
      // A view into the blank canvas, so what is drawn in window coordinates lands at its canvas
      // position and the two full canvases can be compared directly.
      cv::Mat window = windowed(bounds);
      const int32_t area =
          DrawRegionMaskWithin(window, bounds, merged.outlines, merged.hierarchy, index);
      ASSERT_TRUE(SameBytes(windowed, whole)) << "outline " << index;
      EXPECT_EQ(area, cv::countNonZero(whole));
    }
  }
}

TEST(InputFootprints, KeptAndRedrawnFillsAreTheWholeCanvasFills) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GeneratedCase c(seed);
    const ContourList contours = c.View().ReadAll();
    int64_t allBytes = 0;
    for (const Contour& contour : contours) {
      // One byte for each pixel of the clipped rectangle, so this total is what keeping all the
      // fills costs. Contours off the canvas have empty bounds and add nothing.
      allBytes += PolygonFillBounds(contour, c.canvas).area();
    }
    // Nothing kept, some kept (the rest drawn again into the scratch image), all kept.
    for (const int64_t budget : {int64_t{0}, allBytes / 2, allBytes}) {
      InputFootprints inputs(contours, c.canvas, budget);
      ASSERT_EQ(inputs.Count(), contours.size());
      int64_t keptBytes = 0;
      for (size_t j = 0; j < contours.size(); ++j) {
        cv::Mat whole = cv::Mat::zeros(c.canvas, CV_8UC1);
        FillPolygon(whole, contours[j], cv::Scalar(1, 0, 0, 0));
        EXPECT_EQ(inputs[j].bounds, PolygonFillBounds(contours[j], c.canvas));
        EXPECT_EQ(inputs[j].area, cv::countNonZero(whole));
        // A contour off the canvas has no rectangle to compare; for it only the bounds and the
        // area are checked.
        if (!inputs[j].bounds.empty()) {
          ASSERT_TRUE(SameBytes(inputs.FillWithinBounds(j), whole(inputs[j].bounds)))
              << "budget " << budget << ", contour " << j;
          // An empty fill means the footprint was not kept and has to be drawn again when asked
          // for. Only kept fills count against the budget.
          keptBytes += inputs[j].fill.empty() ? 0 : inputs[j].bounds.area();
        }
      }
      EXPECT_LE(keptBytes, budget);
      // A budget that exactly equals the need must be enough, so the limit is inclusive.
      if (budget == allBytes) {
        EXPECT_EQ(keptBytes, allBytes);
      }
    }
  }
}

TEST(RegionLabeller, LeavesEachRegionAloneInTheMaskInAnyOrder) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const GeneratedCase c(seed);
    MergedOutlines merged =
        BuildMergedOutlines(c.View(), c.canvas.width, c.canvas.height, c.kernelSize);
    // The declarators are initialised from left to right, so labels already has its final size
    // when priorities takes it.
    const std::vector<int32_t> labels(c.set.pointCounts.size(), 1), priorities(labels.size(), 0);
    const std::vector<float> scores(labels.size(), 0.5f);
    RegionLabeller labeller(merged, {labels.data(), scores.data(), priorities.data()});
    std::vector<int32_t> order;
    for (int32_t position = 0; position < merged.MergedCount(); ++position) {
      order.push_back(position);
    }
    order.insert(order.end(), order.rbegin(), order.rend());
    for (const int32_t position : order) {
      labeller.LabelRegion(position);
      cv::Mat expected = cv::Mat::zeros(c.canvas, CV_8UC1);
      // The position runs over the visit list, which gives the index of the outline; the two
      // numbers differ as soon as an outline is not visited. The expected canvas starts blank, so
      // remains of a region labelled earlier would show up as a difference.
      cv::drawContours(expected, merged.outlines, merged.visitList[static_cast<size_t>(position)],
                       cv::Scalar(1, 0, 0, 0), cv::FILLED, cv::LINE_8, merged.hierarchy, 0,
                       cv::Point(0, 0));
      ASSERT_TRUE(SameBytes(merged.unionCanvas, expected)) << "region " << position;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The point capacity bound.

struct CapacityCase {
  int64_t pointsWritten;
  int64_t n;
  int32_t capacity;
  bool fits;
};

void PrintTo(const CapacityCase& c, std::ostream* out) {
  *out << c.pointsWritten << " + " << c.n << " in " << c.capacity;
}

class PointCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(PointCapacity, BoundIsCapacityMinusOne) {
  const CapacityCase& c = GetParam();
  // The sum must stay below capacity - 1. 0 + 40 fits a capacity of 42, since 40 < 41, but not one
  // of 41, since 40 is not below 40.
  EXPECT_EQ(FitsPointCapacity(c.pointsWritten, c.n, c.capacity), c.fits);
}

// With the smallest capacity, computing capacity - 1 in 32 bits would overflow and could wrap to a
// huge positive bound. The case with this value must say that nothing fits.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// At the top end, (kMax - 3) + 1 = kMax - 2 is just below the bound of kMax - 1 and fits, while
// (kMax - 2) + 1 reaches it and does not. The capacities 0 and -1 are refused like any that is too
// small.
INSTANTIATE_TEST_SUITE_P(
    Bounds, PointCapacity,
    ::testing::Values(CapacityCase{0, 40, 42, true}, CapacityCase{0, 40, 41, false},
                      CapacityCase{0, 40, 40, false}, CapacityCase{40, 40, 82, true},
                      CapacityCase{40, 40, 81, false}, CapacityCase{0, 1, 2, false},
                      CapacityCase{0, 1, 3, true}, CapacityCase{0, 1, 0, false},
                      CapacityCase{0, 1, -1, false}, CapacityCase{0, 1, kMin, false},
                      CapacityCase{0, 1, kMax, true}, CapacityCase{kMax - 3, 1, kMax, true},
                      CapacityCase{kMax - 2, 1, kMax, false}));

}  // namespace
}  // namespace quorbel::contour_merge

namespace quorbel::contour_merge {
namespace {

// A closing with an element that reaches across the whole canvas is computed without OpenCV;
// it must equal OpenCV's closing at that size and above, odd and even, on random canvases.
TEST(CloseUnionCanvas, WholeCanvasElementsCloseAsOpenCvDoes) {
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    const int width = 1 + static_cast<int>(rng() % 9), height = 1 + static_cast<int>(rng() % 9);
    cv::Mat canvas = cv::Mat::zeros(height, width, CV_8UC1);
    // Zero to three pixels are drawn, so blank canvases occur too. The values 255 and 1 are mixed
    // because a closing works on grey values: the result must carry the right value, not merely be
    // set in the right places.
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
      canvas.at<uint8_t>(static_cast<int>(rng() % height), static_cast<int>(rng() % width)) =
          rng() % 2 ? 255 : 1;
    }
    // The smallest odd size whose centred element reaches from any pixel to all others: on a side
    // of 9 it is 17, reaching 8 to each side. The loop starts two below it, so sizes on both sides
    // of the switch are compared with OpenCV.
    const int threshold = 2 * std::max(width, height) - 1;
    for (int kernelSize = threshold - 2; kernelSize <= threshold + 3; ++kernelSize) {
      // On a 1 x 1 canvas the threshold is 1, so the loop would start at -1, which is no kernel
      // size.
      if (kernelSize < 1) {
        continue;
      }
      cv::Mat expected;
      cv::morphologyEx(canvas, expected, cv::MORPH_CLOSE,
                       cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernelSize, kernelSize)),
                       cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                       cv::morphologyDefaultBorderValue());
      // The closing works in place, and the canvas is needed unchanged for the next kernel size.
      cv::Mat actual = canvas.clone();
      CloseUnionCanvas(actual, kernelSize);
      ASSERT_EQ(cv::norm(expected, actual, cv::NORM_INF), 0.0)
          << width << "x" << height << " kernel " << kernelSize;
    }
  }
}

// One set pixel under an element wider than the canvas turns all 6 x 4 = 24 pixels on, and the
// erosion keeps them because pixels beyond the edge do not count. A blank canvas stays blank. An
// element of INT32_MAX x INT32_MAX could not be allocated, so the result must come without
// building one.
TEST(CloseUnionCanvas, HugeKernelsNeedNoElement) {
  cv::Mat canvas = cv::Mat::zeros(4, 6, CV_8UC1);
  canvas.at<uint8_t>(2, 3) = 255;
  CloseUnionCanvas(canvas, INT32_MAX);
  EXPECT_EQ(cv::countNonZero(canvas), 24);
  cv::Mat empty = cv::Mat::zeros(4, 6, CV_8UC1);
  CloseUnionCanvas(empty, 1 << 30);
  EXPECT_EQ(cv::countNonZero(empty), 0);
  // A canvas of no pixels is refused at once, whatever the kernel (no 4 GB element first).
  cv::Mat none;
  EXPECT_THROW(CloseUnionCanvas(none, 65296), std::invalid_argument);
}

}  // namespace
}  // namespace quorbel::contour_merge

namespace quorbel::contour_merge {
namespace {

// A random polygon: a box, a star or a thin diagonal, sometimes reaching past the canvas edge.
Contour RandomPolygon(std::mt19937& rng, int width, int height) {
  // Both ends are included, and low must not exceed high. between(0, 2) takes the remainder by 3
  // and gives 0, 1 or 2.
  const auto between = [&](int low, int high) {
    return low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
  };
  const cv::Point centre(between(-4, width + 3), between(-4, height + 3));
  switch (between(0, 2)) {
    case 0:
      // The offsets start at 0, so boxes range from a single pixel to 13 x 13, including lines one
      // pixel thick.
      return Box(centre.x, centre.y, centre.x + between(0, 12), centre.y + between(0, 12));
    case 1: {
      Contour star;
      const int vertices = between(3, 9);
      for (int k = 0; k < vertices; ++k) {
        const double angle = 6.283185307179586 * k / vertices;
        // Drawn anew for every vertex, so the spokes differ in length and the outline is often
        // concave. The casts below cut toward zero, which can make neighbouring vertices coincide
        // near the centre.
        const double r = between(1, 14);
        star.emplace_back(centre.x + static_cast<int>(r * std::cos(angle)),
                          centre.y + static_cast<int>(r * std::sin(angle)));
      }
      return star;
    }
    default:
      // Two points fill as a line. Both offsets can be 0, which leaves a single pixel.
      return {centre, centre + cv::Point(between(-15, 15), between(-15, 15))};
  }
}

// The merge built in windows around the contours gives the outlines, the hierarchy and the labels
// of the merge built on a canvas: rings with squares in their holes, regions on the canvas edge,
// odd and even kernels, small and near the one that spans the canvas.
TEST(BuildMergedOutlines, WindowsGiveTheCanvasResults) {
  std::mt19937 rng(17);
  for (int i = 0; i < 400; ++i) {
    const int width = 1 + static_cast<int>(rng() % 90), height = 1 + static_cast<int>(rng() % 60);
    ContourList contours;
    for (int k = static_cast<int>(rng() % 7); k > 0; --k) {
      contours.push_back(RandomPolygon(rng, width, height));
    }
    // The ring is 31 x 31 with bars 3 thick, and the 6 x 6 square in it keeps at least 9 clear
    // pixels to each bar, so kernels up to 8 leave the two apart. The position ignores the canvas
    // size, so on small canvases the ring is cut off or missing altogether.
    if (i % 5 == 0) {
      // A ring of four bars around a square that stays apart from it under small kernels.
      const int x = static_cast<int>(rng() % 40), y = static_cast<int>(rng() % 30);
      contours.push_back(Box(x, y, x + 30, y + 2));
      contours.push_back(Box(x, y + 28, x + 30, y + 30));
      contours.push_back(Box(x, y, x + 2, y + 30));
      contours.push_back(Box(x + 28, y, x + 30, y + 30));
      contours.push_back(Box(x + 12, y + 12, x + 17, y + 17));
    }
    std::vector<int32_t> labels, priorities;
    std::vector<float> scores;
    for (size_t k = 0; k < contours.size(); ++k) {
      labels.push_back(static_cast<int32_t>(rng() % 5));
      // Priorities 0 to 3 fall on both sides of the bar of 1, so both the candidate and the
      // fallback pool are used.
      priorities.push_back(static_cast<int32_t>(rng() % 4));
      scores.push_back(static_cast<float>(rng() % 100) / 100.0f);
    }
    const FlatSet set(contours);
    // The size at which an element covers the canvas from any pixel. The last three kernels stop
    // just short of it: a 90-pixel side gives 179 and the kernels 176, 177 and 178. On tiny
    // canvases these drop below 1 and are skipped.
    const int spanning = 2 * std::max(width, height) - 1;
    for (const int kernelSize : {1, 2, 3, 4, 7, 8, spanning - 3, spanning - 2, spanning - 1}) {
      if (kernelSize < 1) {
        continue;
      }
      SCOPED_TRACE("case " + std::to_string(i) + ", kernel " + std::to_string(kernelSize));
      // The layout is forced on both sides, because the default picks one by itself and both runs
      // could then take the same path.
      MergedOutlines onCanvas =
          BuildMergedOutlines(set.View(), width, height, kernelSize, MergeLayout::kCanvas);
      MergedOutlines inWindows =
          BuildMergedOutlines(set.View(), width, height, kernelSize, MergeLayout::kWindows);
      // An empty union canvas is how the result shows that it was built in windows.
      ASSERT_TRUE(inWindows.unionCanvas.empty());
      // Equality covers the order of the outlines and the point each one starts at, not just their
      // shape. These assertions leave the test on a mismatch, so the label loop below runs only
      // when a position means the same region in both results.
      ASSERT_EQ(inWindows.outlines, onCanvas.outlines);
      ASSERT_EQ(inWindows.hierarchy, onCanvas.hierarchy);
      ASSERT_EQ(inWindows.visitList, onCanvas.visitList);
      RegionLabeller canvasLabeller(onCanvas, {labels.data(), scores.data(), priorities.data()});
      RegionLabeller windowLabeller(inWindows, {labels.data(), scores.data(), priorities.data()});
      for (int32_t position = 0; position < onCanvas.MergedCount(); ++position) {
        const RegionLabel expected = canvasLabeller.LabelRegion(position);
        const RegionLabel actual = windowLabeller.LabelRegion(position);
        ASSERT_EQ(actual.label, expected.label) << "region " << position;
        ASSERT_EQ(actual.score, expected.score) << "region " << position;
      }
    }
  }
}

// The squares fill 3200 of 24 million pixels, and a kernel of 7 adds only 3 pixels around each, so
// the default layout uses windows. With 3001 the reach is 1500: cut at the canvas edges, the grown
// squares take 1640 x 1640 and 2500 x 2500 pixels, over a third of the canvas, and the canvas is
// used instead.
TEST(BuildMergedOutlines, LargeBarelyCoveredCanvasesMergeInWindows) {
  const FlatSet set({Box(100, 100, 139, 139), Box(5000, 3000, 5039, 3039)});
  const MergedOutlines merged = BuildMergedOutlines(set.View(), 6000, 4000, 7);
  EXPECT_TRUE(merged.unionCanvas.empty());
  ASSERT_EQ(merged.MergedCount(), 2);
  // Outlines are in canvas coordinates even when traced in a window, and the lower square, found
  // last, comes first as it does on a canvas.
  EXPECT_EQ(cv::boundingRect(merged.Outline(0)), cv::Rect(5000, 3000, 40, 40));
  // A kernel whose reach covers much of the canvas keeps the canvas.
  EXPECT_FALSE(BuildMergedOutlines(set.View(), 6000, 4000, 3001).unionCanvas.empty());
}

}  // namespace
}  // namespace quorbel::contour_merge
