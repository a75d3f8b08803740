// Loads the library by file name at run time (dlopen, LoadLibrary) and calls each export through
// a function pointer, as a C# or Python host does, with small inputs whose results are known.
// Flags are passed as bytes other than 1 where the call allows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared_library.hpp"

namespace {

using namespace quorbel_test;

// Runs a shared library's exports through pointers looked up by name and compares their results
// with values worked out by hand. One library handle serves the whole suite: it is opened before
// the first test and closed after the last, and a test body runs only if loading succeeded. A test
// that calls an export resolves it first, asserts that the pointer is not null, then passes plain
// arrays and structs. Output buffers start out holding filler values such as -7 or 0xCD, so the
// checks show both what a call wrote and what it left alone. The capacity variants are called
// twice, once with too little room and once with just enough.
class DynamicLoadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { library_ = new SharedLibrary(kLibraryName); }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test looks up symbols in
    // a library that did not load.
    ASSERT_TRUE(library_->loaded()) << kLibraryName << ": " << library_->error();
  }

  // The caller picks the function type and nothing compares it with the export, since a lookup by
  // name carries no signature. The pointer types must therefore match the library's declarations
  // exactly.
  template <typename Function>
  static Function Find(const char* name) {
    return library_->Find<Function>(name);
  }

  static SharedLibrary* library_;
};

SharedLibrary* DynamicLoadTest::library_ = nullptr;

// Every export at the symbol version it is defined at, and at no other: the six at 1.0, their
// companions at 1.1, the version query at 1.2.
TEST_F(DynamicLoadTest, ExportsCarryTheirVersions) {
  const struct {
    const char* name;
    const char* version;
  } exports[] = {
      {"PostProcessOneMaskForSemanticSeg", "QUORBEL_1.0"},
      {"PostProcessContourMerge", "QUORBEL_1.0"},
      {"PostProcessContourShortestDistanceAndIouIos", "QUORBEL_1.0"},
      {"PostProcessCompleteOrganOrPruneLesionContour", "QUORBEL_1.0"},
      {"PostProcessContourWrap", "QUORBEL_1.0"},
      {"GenMaskOnImageAccordingToContours", "QUORBEL_1.0"},
      {"PostProcessOneMaskForSemanticSegWithCapacity", "QUORBEL_1.1"},
      {"PostProcessCompleteOrganOrPruneLesionContourWithCapacity", "QUORBEL_1.1"},
      {"PostProcessContourWrapWithCapacity", "QUORBEL_1.1"},
      {"QuorbelVersionNumber", "QUORBEL_1.2"},
  };
  for (const auto& entry : exports) {
    EXPECT_NE(library_->FindVersioned(entry.name, entry.version), nullptr) << entry.name;
#if !defined(_WIN32)
    // Symbol versions belong to ELF lookups, so the negative half is left out on Windows.
    // Elsewhere each of the ten names is also looked up at the two versions it does not carry, and
    // a hit there fails the test.
    for (const char* other : {"QUORBEL_1.0", "QUORBEL_1.1", "QUORBEL_1.2"}) {
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address.
      if (std::string(entry.version) != other) {
        EXPECT_EQ(library_->FindVersioned(entry.name, other), nullptr)
            << entry.name << " " << other;
      }
    }
#endif
  }
}

// The library loaded reports the version of the header it was built from.
TEST_F(DynamicLoadTest, QuorbelVersionNumber) {
  const auto function = Find<VersionNumberFn>("QuorbelVersionNumber");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function(), static_cast<unsigned>(QUORBEL_VERSION_NUMBER));
  // Two decimal digits each go to minor and patch, so 1.2.3 would pack to 10203. The packing stays
  // unambiguous only while both are below 100.
  EXPECT_EQ(QUORBEL_VERSION_NUMBER,
            QUORBEL_VERSION_MAJOR * 10000 + QUORBEL_VERSION_MINOR * 100 + QUORBEL_VERSION_PATCH);
}

// The 4 x 4 block of pixels at columns and rows 2 to 5 as contour tracing gives it: every
// boundary pixel, from the top-left corner down the left side first.
const std::vector<int32_t> kBlockOutline = {2, 2, 2, 3, 2, 4, 2, 5, 3, 5, 4, 5,
                                            5, 5, 5, 4, 5, 3, 5, 2, 4, 2, 3, 2};
// The same block as a polygon of its corners.
const std::vector<int32_t> kBlockPolygon = {2, 2, 5, 2, 5, 5, 2, 5};

// An 8 x 8 map holding 0.8 on that block and 0 elsewhere.
std::vector<float> BlockMap() {
  // Rows are stored one after another, 8 values each, so pixel (2, 2) sits at index 18.
  std::vector<float> map(8 * 8, 0.0f);
  for (int y = 2; y <= 5; ++y) {
    for (int x = 2; x <= 5; ++x) {
      map[y * 8 + x] = 0.8f;
    }
  }
  return map;
}

TEST_F(DynamicLoadTest, PostProcessOneMaskForSemanticSeg) {
  const auto function = Find<SemanticSegFn>("PostProcessOneMaskForSemanticSeg");
  ASSERT_NE(function, nullptr);
  const std::vector<float> map = BlockMap();
  const MaskGeometry geometry{8, 8, 8, 8, 0, 0, 8, 8, 0, 0, 8, 8};
  const ContourAreaFilter filter{-1, -1, -1, -1, 2};
  // The 9s differ from both expected results, 12 and 0, so the check below proves that the call
  // writes both slots.
  std::vector<int32_t> pointCounts = {9, 9};
  // Room for 20 points. The outline takes 12, or 24 values, and the other 16 must still be -7
  // afterwards.
  std::vector<int32_t> points(40, -7);
  std::vector<float> scores = {-1.0f, -1.0f};
  EXPECT_EQ(function(map.data(), &geometry, 0.5f, &filter, pointCounts.data(), points.data(),
                     scores.data()),
            1);
  // One contour was found, and the slot after its count is set to 0. The second score, by
  // contrast, keeps its -1.
  EXPECT_EQ(pointCounts, (std::vector<int32_t>{12, 0}));
  EXPECT_EQ(scores, (std::vector<float>{0.8f, -1.0f}));
  std::vector<int32_t> expected = kBlockOutline;
  // Resizing appends -7 only past the outline's 24 values, so one comparison covers both the
  // points and the untouched tail.
  expected.resize(points.size(), -7);
  EXPECT_EQ(points, expected);
}

// One point short, then exactly enough room.
TEST_F(DynamicLoadTest, PostProcessOneMaskForSemanticSegWithCapacity) {
  const auto function =
      Find<SemanticSegWithCapacityFn>("PostProcessOneMaskForSemanticSegWithCapacity");
  ASSERT_NE(function, nullptr);
  const std::vector<float> map = BlockMap();
  const MaskGeometry geometry{8, 8, 8, 8, 0, 0, 8, 8, 0, 0, 8, 8};
  const ContourAreaFilter filter{-1, -1, -1, -1, 2};
  std::vector<int32_t> pointCounts = {9, 9};
  std::vector<int32_t> points(24, -7);
  std::vector<float> scores = {-1.0f, -1.0f};
  int32_t needed = -1;
  // Capacity counts points, not array values: the buffer holds 24 values, which is 12 points, and
  // 11 are declared. The refused call must still report the 12 it needs while leaving counts and
  // points as they were.
  EXPECT_EQ(function(map.data(), &geometry, 0.5f, &filter, pointCounts.data(), points.data(), 11,
                     scores.data(), &needed),
            0);
  EXPECT_EQ(needed, 12);
  EXPECT_EQ(pointCounts, (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(points, std::vector<int32_t>(24, -7));
  // The capacity is passed by value, so it is read as 12 before the call writes to the same
  // variable through the last argument. This is the pattern a host uses: ask, then retry with the
  // reported size.
  EXPECT_EQ(function(map.data(), &geometry, 0.5f, &filter, pointCounts.data(), points.data(),
                     needed, scores.data(), &needed),
            1);
  EXPECT_EQ(needed, 12);
  EXPECT_EQ(pointCounts, (std::vector<int32_t>{12, 0}));
  EXPECT_EQ(scores, (std::vector<float>{0.8f, -1.0f}));
  EXPECT_EQ(points, kBlockOutline);
}

TEST_F(DynamicLoadTest, PostProcessContourMerge) {
  const auto function = Find<MergeFn>("PostProcessContourMerge");
  ASSERT_NE(function, nullptr);
  const int32_t pointCounts[] = {4};
  const int32_t labels[] = {7};
  const float scores[] = {0.25f};
  const int32_t priorities[] = {0};
  int32_t mergedCount = -1;
  std::vector<int32_t> mergedPoints(2 * 20, -7);
  int32_t mergedPointCounts[] = {-1};
  int32_t mergedLabels[] = {-1};
  float mergedScores[] = {-1.0f};
  // Four corners go in and twelve points come out, because the merged region is traced again pixel
  // by pixel. Closing with a 3 x 3 element leaves a filled rectangle away from the border
  // unchanged. The room of 20 points also satisfies the reference's FitsPointCapacity, which keeps
  // two points spare: 0 + 12 <= 20 - 2.
  EXPECT_EQ(function(1, kBlockPolygon.data(), pointCounts, labels, scores, priorities, 10, 10, 3,
                     &mergedCount, mergedPoints.data(), mergedPointCounts, mergedLabels,
                     mergedScores, 20),
            1);
  EXPECT_EQ(mergedCount, 1);
  EXPECT_EQ(mergedPointCounts[0], 12);
  // With a single input contour, the label and score can only be its own.
  EXPECT_EQ(mergedLabels[0], 7);
  EXPECT_EQ(mergedScores[0], 0.25f);
  std::vector<int32_t> expected = kBlockOutline;
  expected.resize(mergedPoints.size(), -7);
  EXPECT_EQ(mergedPoints, expected);
}

TEST_F(DynamicLoadTest, PostProcessContourShortestDistanceAndIouIos) {
  const auto function = Find<MeasureFn>("PostProcessContourShortestDistanceAndIouIos");
  ASSERT_NE(function, nullptr);
  // The block itself, and a 2 x 4 block three columns to its right (columns 8 and 9).
  std::vector<int32_t> setPoints = kBlockPolygon;
  setPoints.insert(setPoints.end(), {8, 2, 9, 2, 9, 5, 8, 5});
  const int32_t setPointCounts[] = {4, 4};

  ContourPairMeasure perContour[2];
  // The fill pattern matches none of the expected values, so a field the call forgets to write
  // fails its check.
  std::memset(perContour, 0xCD, sizeof perContour);
  // With the flag at 0 each contour of the set gets its own record, in input order.
  EXPECT_EQ(
      function(2, setPoints.data(), setPointCounts, kBlockPolygon.data(), 4, 12, 10, 0, perContour),
      1);
  EXPECT_EQ(perContour[0].iou, 1.0f);
  EXPECT_EQ(perContour[0].iosCompared, 1.0f);
  EXPECT_EQ(perContour[0].iosTarget, 1.0f);
  EXPECT_EQ(perContour[0].shortestDistance, 0.0f);
  EXPECT_EQ(perContour[0].deltaX, 0);
  EXPECT_EQ(perContour[0].deltaY, 0);
  EXPECT_EQ(perContour[1].iou, 0.0f);
  EXPECT_EQ(perContour[1].iosCompared, 0.0f);
  EXPECT_EQ(perContour[1].iosTarget, 0.0f);
  // The nearest columns are 5 and 8. The delta is compared minus target, 8 - 5 = 3. All four
  // shared rows tie at this distance with the same deltas, so the result does not depend on which
  // pair is found first.
  EXPECT_EQ(perContour[1].shortestDistance, 3.0f);
  EXPECT_EQ(perContour[1].deltaX, 3);
  EXPECT_EQ(perContour[1].deltaY, 0);

  // Whole set, flagged with 0x80: the union covers 16 + 8 pixels, 16 of them in the target.
  ContourPairMeasure whole[2];
  std::memset(whole, 0xCD, sizeof whole);
  ContourPairMeasure untouched;
  std::memset(&untouched, 0xCD, sizeof untouched);
  EXPECT_EQ(
      function(2, setPoints.data(), setPointCounts, kBlockPolygon.data(), 4, 12, 10, 0x80, whole),
      1);
  // The first two ratios agree here although their divisors differ: iou divides by the union of
  // both regions and iosCompared by the compared area, and both are 24 because the target lies
  // inside the set. iosTarget divides by the target's own 16 pixels.
  EXPECT_EQ(whole[0].iou, 16.0f / 24.0f);
  EXPECT_EQ(whole[0].iosCompared, 16.0f / 24.0f);
  EXPECT_EQ(whole[0].iosTarget, 1.0f);
  EXPECT_EQ(whole[0].shortestDistance, 0.0f);
  EXPECT_EQ(whole[0].deltaX, 0);
  EXPECT_EQ(whole[0].deltaY, 0);
  // In whole-set mode only the first record is written. Comparing bytes with an identically filled
  // record shows that the second was not touched at all.
  EXPECT_EQ(std::memcmp(&whole[1], &untouched, sizeof untouched), 0);
}

TEST_F(DynamicLoadTest, PostProcessCompleteOrganOrPruneLesionContour) {
  const auto function = Find<OrganFn>("PostProcessCompleteOrganOrPruneLesionContour");
  ASSERT_NE(function, nullptr);
  const int32_t organ[] = {2, 2, 7, 2, 7, 7, 2, 7};
  const int32_t counts[] = {4, 4};
  // Apart from the organ (columns 9 to 11, rows 0 and 1).
  const int32_t apart[] = {9, 0, 11, 0, 11, 1, 9, 1};

  // Completion, flagged with 2: a contour sharing the organ's column 7 widens it to column 9.
  std::vector<int32_t> pieces(apart, apart + 8);
  pieces.insert(pieces.end(), {7, 2, 9, 2, 9, 7, 7, 7});
  std::vector<int32_t> organOut(32, -7);
  int32_t organOutCount = -1;
  // Completion fills only the organ output, so the lesion outputs may be null; pruning below is
  // the reverse.
  EXPECT_EQ(function(organ, 4, pieces.data(), counts, 2, 12, 12, 2, organOut.data(), &organOutCount,
                     nullptr, nullptr),
            1);
  EXPECT_EQ(organOutCount, 4);
  // The piece that touches nothing leaves no trace. The joined region spans columns 2 to 9 and
  // rows 2 to 7, and comes back as its corners alone, from the top left down the left side first,
  // whatever the input order was.
  std::vector<int32_t> expectedOrgan = {2, 2, 2, 7, 9, 7, 9, 2};
  expectedOrgan.resize(organOut.size(), -7);
  EXPECT_EQ(organOut, expectedOrgan);

  // Pruning: the first lesion lies outside, the second is cut to the organ's corner block.
  std::vector<int32_t> lesions(apart, apart + 8);
  lesions.insert(lesions.end(), {5, 5, 10, 5, 10, 10, 5, 10});
  std::vector<int32_t> lesionOut(32, -7);
  std::vector<int32_t> lesionOutCounts(2, -1);
  EXPECT_EQ(function(organ, 4, lesions.data(), counts, 2, 12, 12, 0, nullptr, nullptr,
                     lesionOut.data(), lesionOutCounts.data()),
            1);
  // A lesion that is pruned away keeps its slot with a count of 0, so output counts still line up
  // with the input. It takes up no points, which is why the second lesion starts at the front of
  // the buffer.
  EXPECT_EQ(lesionOutCounts, (std::vector<int32_t>{0, 4}));
  // The lesion covers 5 to 10 and the organ 2 to 7 on both axes, which leaves 5 to 7.
  std::vector<int32_t> expectedLesions = {5, 5, 5, 7, 7, 7, 7, 5};
  expectedLesions.resize(lesionOut.size(), -7);
  EXPECT_EQ(lesionOut, expectedLesions);
}

// Lesion pruning one point short, then with exactly enough room (the organ output is not used).
TEST_F(DynamicLoadTest, PostProcessCompleteOrganOrPruneLesionContourWithCapacity) {
  const auto function =
      Find<OrganWithCapacityFn>("PostProcessCompleteOrganOrPruneLesionContourWithCapacity");
  ASSERT_NE(function, nullptr);
  const int32_t organ[] = {2, 2, 7, 2, 7, 7, 2, 7};
  const int32_t counts[] = {4};
  const int32_t lesion[] = {5, 5, 10, 5, 10, 10, 5, 10};
  std::vector<int32_t> lesionOut(8, -7);
  int32_t lesionOutCount = -1;
  int32_t needed = -1;
  // The lesion buffer is declared as 3 points although 4 are needed. Count and points must both
  // survive the refusal.
  EXPECT_EQ(function(organ, 4, lesion, counts, 1, 12, 12, 0, nullptr, 0, nullptr, lesionOut.data(),
                     3, &lesionOutCount, &needed),
            0);
  EXPECT_EQ(needed, 4);
  EXPECT_EQ(lesionOutCount, -1);
  EXPECT_EQ(lesionOut, std::vector<int32_t>(8, -7));
  EXPECT_EQ(function(organ, 4, lesion, counts, 1, 12, 12, 0, nullptr, 0, nullptr, lesionOut.data(),
                     4, &lesionOutCount, &needed),
            1);
  EXPECT_EQ(lesionOutCount, 4);
  EXPECT_EQ(lesionOut, (std::vector<int32_t>{5, 5, 5, 7, 7, 7, 7, 5}));
}

TEST_F(DynamicLoadTest, PostProcessContourWrap) {
  const auto function = Find<WrapFn>("PostProcessContourWrap");
  ASSERT_NE(function, nullptr);
  std::vector<int32_t> outer = {10, 10, 60, 10, 60, 60, 10, 60};
  std::vector<int32_t> inner = {20, 20, 30, 20, 30, 30, 20, 30};
  // The buffers must be resized before the entries take their data pointers, since growing a
  // vector can move its storage. The results are written back into these same buffers.
  outer.resize(2 * 64, -7);
  inner.resize(2 * 64, -7);
  const std::vector<int32_t> innerBefore = inner;
  // The initial state 7 is neither of the expected results, 2 and 1, so both states are shown to
  // be written.
  ContourWrapEntry entries[] = {{7, 4, outer.data()}, {7, 4, inner.data()}};
  EXPECT_EQ(function(entries, 2, 100, 100), 1);
  EXPECT_EQ(entries[0].wrapState, 2);
  EXPECT_EQ(entries[0].pointCount, 4);
  EXPECT_EQ(entries[0].points, outer.data());
  std::vector<int32_t> expectedOuter = {10, 10, 10, 60, 60, 60, 60, 10};
  expectedOuter.resize(outer.size(), -7);
  EXPECT_EQ(outer, expectedOuter);
  // The enclosed square is dropped by setting its count to 0; its pointer and coordinates stay as
  // they were.
  EXPECT_EQ(entries[1].wrapState, 1);
  EXPECT_EQ(entries[1].pointCount, 0);
  EXPECT_EQ(entries[1].points, inner.data());
  EXPECT_EQ(inner, innerBefore);
}

// The outer square's buffer one point short, then with exactly enough room.
TEST_F(DynamicLoadTest, PostProcessContourWrapWithCapacity) {
  const auto function = Find<WrapWithCapacityFn>("PostProcessContourWrapWithCapacity");
  ASSERT_NE(function, nullptr);
  std::vector<int32_t> outer = {10, 10, 60, 10, 60, 60, 10, 60};
  const std::vector<int32_t> inner = {20, 20, 30, 20, 30, 30, 20, 30};
  std::vector<int32_t> innerBuffer = inner;
  ContourWrapEntry entries[] = {{7, 4, outer.data()}, {7, 4, innerBuffer.data()}};
  // One capacity per entry, counted in points. The inner square needs 0 because it is dropped, so
  // only the outer one is short.
  int32_t capacities[] = {3, 4};
  int32_t needed[] = {-1, -1};
  EXPECT_EQ(function(entries, 2, 100, 100, capacities, needed), 0);
  EXPECT_EQ(needed[0], 4);
  EXPECT_EQ(needed[1], 0);
  EXPECT_EQ(entries[0].wrapState, 7);
  EXPECT_EQ(entries[1].pointCount, 4);
  capacities[0] = 4;
  // The same entries can be passed again without being rebuilt, because the refused call changed
  // neither states nor counts.
  EXPECT_EQ(function(entries, 2, 100, 100, capacities, needed), 1);
  EXPECT_EQ(entries[0].wrapState, 2);
  EXPECT_EQ(entries[0].pointCount, 4);
  EXPECT_EQ(outer, (std::vector<int32_t>{10, 10, 10, 60, 60, 60, 60, 10}));
  EXPECT_EQ(entries[1].wrapState, 1);
  EXPECT_EQ(entries[1].pointCount, 0);
  EXPECT_EQ(innerBuffer, inner);
}

TEST_F(DynamicLoadTest, GenMaskOnImageAccordingToContours) {
  const auto function = Find<MaskFn>("GenMaskOnImageAccordingToContours");
  ASSERT_NE(function, nullptr);
  std::vector<uint8_t> image(4 * 4 * 3);
  for (size_t i = 0; i < image.size(); ++i) {
    // Bytes run from 1 to 48, all distinct and none 0, so a kept byte cannot be mistaken for a
    // blanked one or for its neighbour.
    image[i] = static_cast<uint8_t>(i + 1);
  }
  const std::vector<uint8_t> original = image;
  const int32_t pointCounts[] = {4};
  const int32_t points[] = {1, 1, 2, 1, 2, 2, 1, 2};

  // Two channels is not an accepted count (1, 3 and 4 are), so the call returns 0 and must leave
  // the image as it was.
  ImageInfo refused{4, 4, 0, 2};
  EXPECT_EQ(function(image.data(), &refused, 1, pointCounts, points, 0), 0);
  EXPECT_EQ(image, original);

  // The -5 has no visible effect in this call, whose last argument is 0: the 2 x 2 square is kept
  // at full size.
  ImageInfo info{4, 4, -5, 3};
  EXPECT_EQ(function(image.data(), &info, 1, pointCounts, points, 0), 1);
  std::vector<uint8_t> expected(image.size(), 0);
  for (int y = 1; y <= 2; ++y) {
    for (int x = 1; x <= 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Pixels are interleaved, 3 bytes each and 4 to a row: pixel (1, 1) starts at (1 * 4 + 1)
        // * 3 = 15. The kept bytes are 15 to 20 and 27 to 32.
        const size_t i = (static_cast<size_t>(y) * 4 + x) * 3 + c;
        expected[i] = original[i];
      }
    }
  }
  EXPECT_EQ(image, expected);
}

}  // namespace
