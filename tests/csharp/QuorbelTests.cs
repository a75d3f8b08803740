// The C# binding (bindings/csharp/Quorbel.cs) under mono: every sized call against known results.
using System;
using System.Linq;
using Quorbel;

public static class QuorbelTests
{
    static int failures;

    static void Expect(bool condition, string what)
    {
        if (condition) return;
        Console.Error.WriteLine("FAIL " + what);
        failures++;
    }

    static ContourSet SetOf(params int[][] contours)
    {
        return new ContourSet {
            PointCounts = contours.Select(c => c.Length / 2).ToArray(),
            Points = contours.SelectMany(c => c).ToArray() };
    }

    static int[] Square(int left, int top, int right, int bottom)
    {
        return new[] { left, top, right, top, right, bottom, left, bottom };
    }

    static void Throws<T>(Action call, string what) where T : Exception
    {
        try
        {
            call();
            Expect(false, what + ": no exception");
        }
        catch (T)
        {
        }
    }

    static void SemanticSeg()
    {
        // A 2 x 2 region of 0.8 in an 8 x 8 map, onto a 16 x 16 image at twice the size.
        var map = new float[8 * 8];
        foreach (int i in new[] { 3 * 8 + 2, 3 * 8 + 3, 4 * 8 + 2, 4 * 8 + 3 }) map[i] = 0.8f;
        var geometry = new MaskGeometry {
            MaskHeight = 8, MaskWidth = 8, ImageHeight = 16, ImageWidth = 16,
            RoiHeight = 16, RoiWidth = 16, MaskRoiHeight = 8, MaskRoiWidth = 8 };
        var filter = new ContourAreaFilter {
            MinMaskArea = -1, MaxMaskArea = -1, MinImageArea = -1, MaxImageArea = -1,
            MaxContours = 3 };
        ScoredContours found = Calls.PostProcessOneMaskForSemanticSeg(map, geometry, 0.5f, filter);
        Expect(found.Contours.PointCounts.SequenceEqual(new[] { 8 }), "segmentation counts");
        Expect(found.Contours.Points.SequenceEqual(
                   new[] { 4, 6, 4, 7, 4, 8, 5, 8, 6, 8, 6, 7, 6, 6, 5, 6 }),
               "segmentation points, exactly as many as written");
        Expect(found.Scores.SequenceEqual(new[] { 0.8f }), "segmentation score");

        ScoredContours none =
            Calls.PostProcessOneMaskForSemanticSeg(new float[64], geometry, 0.5f, filter);
        Expect(none.Contours.PointCounts.Length == 0 && none.Contours.Points.Length == 0,
               "an empty map gives no contour");
        geometry.MaskHeight = -1;
        Throws<QuorbelException>(
            () => Calls.PostProcessOneMaskForSemanticSeg(map, geometry, 0.5f, filter),
            "a refused size");
    }

    static void Merge()
    {
        // Two 20 x 20 squares five columns apart on a 64 x 40 canvas; B has priority 2.
        ContourSet squares = SetOf(Square(10, 10, 29, 29), Square(35, 10, 54, 29));
        int[] labels = { 3, 7 }, priorities = { 0, 2 };
        float[] scores = { 0.9f, 0.6f };
        // 8 input points: the first room runs out and is doubled up to the 126 points written.
        MergedContours fused = Calls.PostProcessContourMerge(squares, labels, scores, priorities,
                                                             64, 40, 7);
        Expect(fused.Contours.PointCounts.SequenceEqual(new[] { 126 }) &&
                   fused.Contours.Points.Length == 2 * 126,
               "kernel 7 fuses the squares into one 126-point outline");
        Expect(fused.Contours.Points[0] == 10 && fused.Contours.Points[1] == 10, "outline start");
        Expect(fused.Labels.SequenceEqual(new[] { 7 }) && fused.Scores.SequenceEqual(new[] { 0.6f }),
               "the priority square's label and score");
        MergedContours apart = Calls.PostProcessContourMerge(squares, labels, scores, priorities,
                                                             64, 40, 5);
        Expect(apart.Contours.PointCounts.SequenceEqual(new[] { 76, 76 }) &&
                   apart.Labels.SequenceEqual(new[] { 7, 3 }),
               "kernel 5 leaves two regions, B's first");
        Throws<QuorbelException>(
            () => Calls.PostProcessContourMerge(squares, labels, scores, priorities, 64, 40, 0),
            "kernel size 0");
    }

    static void Distance()
    {
        int[] target = Square(10, 10, 29, 29);
        ContourSet set = SetOf(Square(50, 10, 59, 29));
        ContourPairMeasure[] measures =
            Calls.PostProcessContourShortestDistanceAndIouIos(set, target, 100, 100, false);
        Expect(measures.Length == 1 && measures[0].ShortestDistance == 21.0f &&
                   measures[0].DeltaX == 21 && measures[0].DeltaY == 0 && measures[0].Iou == 0.0f,
               "distance 21 along x");
        Expect(Calls.PostProcessContourShortestDistanceAndIouIos(set, Square(200, 200, 210, 210),
                                                                 100, 100, false).Length == 0,
               "a target outside the image gives no record");
    }

    static void OrganLesion()
    {
        int[] organ = Square(20, 20, 59, 59);
        ContourSet pieces = SetOf(Square(50, 30, 79, 49), Square(75, 35, 89, 44));
        ContourSet grown = Calls.PostProcessCompleteOrganOrPruneLesionContour(organ, pieces, 100,
                                                                             100, true);
        Expect(grown.PointCounts.SequenceEqual(new[] { 16 }) &&
                   grown.Points.SequenceEqual(new[] { 20, 20, 20, 59, 59, 59, 59, 50, 60, 49, 79,
                                                      49, 79, 45, 80, 44, 89, 44, 89, 35, 80, 35,
                                                      79, 34, 79, 30, 60, 30, 59, 29, 59, 20 }),
               "the organ grown by both pieces");
        ContourSet lesions = SetOf(Square(50, 50, 69, 69), Square(80, 80, 90, 90),
                                   Square(30, 30, 39, 39));
        ContourSet clipped = Calls.PostProcessCompleteOrganOrPruneLesionContour(organ, lesions,
                                                                               100, 100, false);
        Expect(clipped.PointCounts.SequenceEqual(new[] { 4, 0, 4 }) &&
                   clipped.Points.SequenceEqual(new[] { 50, 50, 50, 59, 59, 59, 59, 50, 30, 30,
                                                        30, 39, 39, 39, 39, 30 }),
               "lesions clipped to the organ, packed");
        Throws<QuorbelException>(
            () => Calls.PostProcessCompleteOrganOrPruneLesionContour(Square(200, 200, 210, 210),
                                                                    lesions, 100, 100, false),
            "an organ outside the image");
    }

    static void Wrap()
    {
        // The triangle's replacing outline is a staircase of more points than the triangle has:
        // its buffer is grown; the inner square is absorbed; the far square is left as it was.
        var contours = new[] {
            new WrapContour { Points = new[] { 10, 10, 90, 10, 10, 70 } },
            new WrapContour { Points = Square(15, 15, 25, 25) },
            new WrapContour { WrapState = 7, Points = Square(70, 70, 90, 90) } };
        Calls.PostProcessContourWrap(contours, 100, 100);
        Expect(contours[0].WrapState == 2 && contours[0].Points.Length > 6 &&
                   contours[0].Points[0] == 10 && contours[0].Points[1] == 10,
               "the triangle wraps the square, with a longer outline");
        Expect(contours[1].WrapState == 1 && contours[1].Points.Length == 0, "the square absorbed");
        Expect(contours[2].WrapState == 7 && contours[2].Points.SequenceEqual(Square(70, 70, 90, 90)),
               "the far square untouched");

        var squares = new[] { new WrapContour { Points = Square(10, 10, 60, 60) },
                              new WrapContour { Points = Square(20, 20, 30, 30) } };
        Calls.PostProcessContourWrap(squares, 100, 100);
        Expect(squares[0].Points.SequenceEqual(new[] { 10, 10, 10, 60, 60, 60, 60, 10 }),
               "a square's replacing outline: its corners, down first");
        var again = new[] { new WrapContour { Points = Square(10, 10, 60, 60) },
                            new WrapContour { Points = Square(20, 20, 30, 30) } };
        Throws<QuorbelException>(() => Calls.PostProcessContourWrap(again, 0, 100),
                                 "a canvas of 0 rows");
        Expect(again[0].WrapState == 0 && again[0].Points.SequenceEqual(Square(10, 10, 60, 60)),
               "a refused wrap leaves the contours");
    }

    static void ImageMask()
    {
        var image = Enumerable.Repeat((byte)200, 10 * 10).ToArray();
        var info = new ImageInfo { Width = 10, Height = 10, Channels = 1 };
        Calls.GenMaskOnImageAccordingToContours(image, info, SetOf(Square(2, 2, 4, 4)), 0);
        Expect(image.Count(b => b == 200) == 9 && image[3 * 10 + 3] == 200 && image[0] == 0,
               "only the 3 x 3 square kept");
        info.Channels = 2;
        Throws<QuorbelException>(
            () => Calls.GenMaskOnImageAccordingToContours(new byte[200], info, SetOf(), 0),
            "2 channels");
    }

    public static int Main()
    {
        // The version the build took from quorbel.h, as CMake passes it.
        Expect(Calls.LibraryVersion().ToString() ==
                   Environment.GetEnvironmentVariable("QUORBEL_EXPECTED_VERSION"),
               "library version " + Calls.LibraryVersion());
        SemanticSeg();
        Merge();
        Distance();
        OrganLesion();
        Wrap();
        ImageMask();
        Console.WriteLine(failures == 0 ? "C# binding: ok" : failures + " failures");
        return failures == 0 ? 0 : 1;
    }
}
