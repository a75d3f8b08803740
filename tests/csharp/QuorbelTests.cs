// The C# binding (bindings/csharp/Quorbel.cs) under mono: every sized call against known results,
// the arguments refused before a call; with --count-passes, against the counting stand-in of the
// library, the passes each sized call takes.
using System;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;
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

    static readonly MaskGeometry Map64 = new MaskGeometry {
        MaskHeight = 64, MaskWidth = 64, ImageHeight = 64, ImageWidth = 64, RoiHeight = 64,
        RoiWidth = 64, MaskRoiHeight = 64, MaskRoiWidth = 64 };
    static readonly ContourAreaFilter Unbounded = new ContourAreaFilter {
        MinMaskArea = -1, MaxMaskArea = -1, MinImageArea = -1, MaxImageArea = -1,
        MaxContours = 64 };

    // Every array is checked against its counts and the geometry, with the reason named.
    static void RefusedArguments()
    {
        ContourSet square = SetOf(Square(1, 1, 3, 3));
        var fewerPoints = new ContourSet { PointCounts = new[] { 4, 3 }, Points = Square(1, 1, 3, 3) };
        var oddPoints = new ContourSet { PointCounts = new[] { 1 }, Points = new[] { 1, 2, 3 } };
        var cases = new Tuple<string, Action, Type, string>[] {
            Tuple.Create<string, Action, Type, string>("a 16-value map, a 64 x 64 geometry",
                () => Calls.PostProcessOneMaskForSemanticSeg(new float[16], Map64, 0.5f, Unbounded),
                typeof(ArgumentException),
                "the probability map holds 16 values, fewer than the geometry's 64 x 64"),
            Tuple.Create<string, Action, Type, string>("no map",
                () => Calls.PostProcessOneMaskForSemanticSeg(null, Map64, 0.5f, Unbounded),
                typeof(ArgumentNullException), "probabilityMap"),
            Tuple.Create<string, Action, Type, string>("merge points fewer than the counts",
                () => Calls.PostProcessContourMerge(fewerPoints, new[] { 1, 2 }, new[] { 1f, 1f },
                                                    new[] { 0, 0 }, 10, 10, 3),
                typeof(ArgumentException),
                "contours.Points holds 4 points, fewer than the 7 its PointCounts state"),
            Tuple.Create<string, Action, Type, string>("merge labels short",
                () => Calls.PostProcessContourMerge(square, new int[0], new[] { 1f }, new[] { 0 },
                                                    10, 10, 3),
                typeof(ArgumentException),
                "labels, scores or priorities hold fewer entries than the 1 contours"),
            Tuple.Create<string, Action, Type, string>("an odd set",
                () => Calls.PostProcessContourShortestDistanceAndIouIos(oddPoints, Square(1, 1, 3, 3),
                                                                        10, 10, false),
                typeof(ArgumentException), "set.Points has an odd length"),
            Tuple.Create<string, Action, Type, string>("an odd target",
                () => Calls.PostProcessContourShortestDistanceAndIouIos(square, new[] { 1, 2, 3 },
                                                                        10, 10, true),
                typeof(ArgumentException), "target has an odd length"),
            Tuple.Create<string, Action, Type, string>("lesions fewer than their counts",
                () => Calls.PostProcessCompleteOrganOrPruneLesionContour(Square(1, 1, 3, 3),
                                                                        fewerPoints, 10, 10, false),
                typeof(ArgumentException),
                "contours.Points holds 4 points, fewer than the 7 its PointCounts state"),
            Tuple.Create<string, Action, Type, string>("a wrap contour of odd length",
                () => Calls.PostProcessContourWrap(
                    new[] { new WrapContour { Points = new[] { 1, 2, 3 } } }, 10, 10),
                typeof(ArgumentException), "contours[0].Points has an odd length"),
            Tuple.Create<string, Action, Type, string>("an image short of its info",
                () => Calls.GenMaskOnImageAccordingToContours(
                    new byte[99], new ImageInfo { Width = 10, Height = 10, Channels = 1 }, square, 0),
                typeof(ArgumentException),
                "the image holds 99 bytes, fewer than imageInfo's 10 x 10 x 1"),
            Tuple.Create<string, Action, Type, string>("mask contours fewer than their counts",
                () => Calls.GenMaskOnImageAccordingToContours(
                    new byte[100], new ImageInfo { Width = 10, Height = 10, Channels = 1 },
                    fewerPoints, 0),
                typeof(ArgumentException),
                "contours.Points holds 4 points, fewer than the 7 its PointCounts state"),
        };
        foreach (var c in cases)
        {
            try
            {
                c.Item2();
                Expect(false, c.Item1 + ": no exception");
            }
            catch (Exception e)
            {
                Expect(e.GetType() == c.Item3 && e.Message.Contains(c.Item4),
                       c.Item1 + ": " + e.GetType().Name + " \"" + e.Message + "\"");
            }
        }
    }

    [DllImport("Quorbel")]
    static extern int QuorbelTestPasses();

    // A square region of side `side` at (2, 2) of a 64 x 64 map: traced with 4 (side - 1) points.
    static float[] SquareMap(int side)
    {
        var map = new float[64 * 64];
        for (int y = 2; y < 2 + side; y++)
            for (int x = 2; x < 2 + side; x++) map[y * 64 + x] = 0.75f;
        return map;
    }

    // The passes of each call on a fresh thread: two while its room grows, one after.
    static void PassesPerCall()
    {
        var passes = new int[0];
        int[] smallPoints = null, smallAgain = null;
        var thread = new Thread(() => {
            Func<Action, int> count = call => {
                int before = QuorbelTestPasses();
                call();
                return QuorbelTestPasses() - before;
            };
            passes = new[] {
                count(() => Calls.PostProcessOneMaskForSemanticSeg(SquareMap(20), Map64, 0.5f,
                                                                   Unbounded)),
                count(() => smallPoints = Calls.PostProcessOneMaskForSemanticSeg(
                                SquareMap(5), Map64, 0.5f, Unbounded).Contours.Points),
                count(() => Calls.PostProcessOneMaskForSemanticSeg(SquareMap(20), Map64, 0.5f,
                                                                   Unbounded)),
                count(() => Calls.PostProcessOneMaskForSemanticSeg(SquareMap(40), Map64, 0.5f,
                                                                   Unbounded)),
                count(() => smallAgain = Calls.PostProcessOneMaskForSemanticSeg(
                                SquareMap(5), Map64, 0.5f, Unbounded).Contours.Points),
                count(() => Calls.PostProcessCompleteOrganOrPruneLesionContour(
                                Square(2, 2, 30, 30), SetOf(Square(20, 20, 40, 40)), 64, 64, true)),
            };
        });
        thread.Start();
        thread.Join();
        Expect(passes.SequenceEqual(new[] { 2, 1, 1, 2, 1, 1 }),
               "passes per call: " + string.Join(", ", passes));
        // A result copied out of a larger room holds exactly its own points.
        // Every boundary pixel of the 5 x 5 square, from the top-left corner down first.
        var outline = new[] { 2, 2, 2, 3, 2, 4, 2, 5, 2, 6, 3, 6, 4, 6, 5, 6, 6, 6, 6, 5, 6, 4,
                              6, 3, 6, 2, 5, 2, 4, 2, 3, 2 };
        Expect(smallPoints.SequenceEqual(outline) && smallAgain.SequenceEqual(outline),
               "the small square's outline, whatever room the thread held");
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

    public static int Main(string[] arguments)
    {
        if (arguments.Length == 1 && arguments[0] == "--count-passes")
        {
            PassesPerCall();
            Console.WriteLine(failures == 0 ? "C# binding, passes per call: ok"
                                            : failures + " failures");
            return failures == 0 ? 0 : 1;
        }
        // The version the build took from quorbel.h, as CMake passes it.
        Expect(Calls.LibraryVersion().ToString() ==
                   Environment.GetEnvironmentVariable("QUORBEL_EXPECTED_VERSION"),
               "library version " + Calls.LibraryVersion());
        RefusedArguments();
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
