// Quorbel from C#: the P/Invoke declarations of the ten exports (NativeMethods) and a small
// static class (Calls) returning arrays sized exactly through the capacity-taking companions.
// One source file: add it to a project, or compile it beside your own with mcs or csc.
//
// Marshalling: every result is [return: MarshalAs(UnmanagedType.U1)] bool (one byte; the default
// would read a 4-byte Win32 BOOL); input flags are byte; records are sequential structs in the
// header's field order; int[], float[] and byte[] are pinned for the call and passed without
// copying. ContourWrapEntry.Points is a raw pointer the marshaller does not follow: Calls pins each
// buffer with a GCHandle for the whole call.
//
// Finding the library: DllImport("Quorbel") is resolved by the runtime. .NET takes it from
// runtimes/<rid>/native (linux-x64/native/libQuorbel.so, win-x64/native/Quorbel.dll) of the
// package that ships it, as the application's deps.json lists it, or from the application's own
// folder. Mono reads Quorbel.dll.config beside this assembly (compiled as Quorbel.dll), which
// maps Quorbel to runtimes/linux-x64/native/libQuorbel.so relative to the assembly: the same
// layout serves both, and neither needs LD_LIBRARY_PATH.
using System;
using System.Runtime.InteropServices;

namespace Quorbel
{
    [StructLayout(LayoutKind.Sequential)]
    public struct MaskGeometry
    {
        public int MaskHeight, MaskWidth, ImageHeight, ImageWidth;
        public int RoiTop, RoiLeft, RoiHeight, RoiWidth;
        public int MaskRoiTop, MaskRoiLeft, MaskRoiHeight, MaskRoiWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContourAreaFilter
    {
        public int MinMaskArea, MaxMaskArea, MinImageArea, MaxImageArea, MaxContours;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContourPairMeasure
    {
        public float Iou, IosCompared, IosTarget, ShortestDistance;
        public int DeltaX, DeltaY;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContourWrapEntry
    {
        public int WrapState;
        public int PointCount;
        public IntPtr Points; // int32 x, y pairs in memory that must not move during the call
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ImageInfo
    {
        public int Width, Height, Reserved, Channels;
    }

    public static class NativeMethods
    {
        const string Library = "Quorbel"; // Quorbel.dll on Windows, libQuorbel.so on Linux

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessOneMaskForSemanticSeg(
            float[] probabilityMap, ref MaskGeometry geometry, float threshold,
            ref ContourAreaFilter filter, [Out] int[] pointCounts, [Out] int[] points,
            [Out] float[] scores);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessOneMaskForSemanticSegWithCapacity(
            float[] probabilityMap, ref MaskGeometry geometry, float threshold,
            ref ContourAreaFilter filter, [Out] int[] pointCounts, [Out] int[] points,
            int pointCapacity, [Out] float[] scores, ref int pointsNeeded);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessContourMerge(
            int contourCount, int[] points, int[] pointCounts, int[] labels, float[] scores,
            int[] priorities, int width, int height, int kernelSize, ref int mergedCount,
            [Out] int[] mergedPoints, [Out] int[] mergedPointCounts, [Out] int[] mergedLabels,
            [Out] float[] mergedScores, int mergedPointCapacity);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessContourShortestDistanceAndIouIos(
            int setCount, int[] setPoints, int[] setPointCounts, int[] targetPoints,
            int targetPointCount, int width, int height, byte wholeSet,
            [In, Out] ContourPairMeasure[] measures);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessCompleteOrganOrPruneLesionContour(
            int[] organPoints, int organPointCount, int[] contourPoints, int[] contourPointCounts,
            int contourCount, int width, int height, byte completeOrgan, [Out] int[] organOutPoints,
            out int organOutPointCount, [Out] int[] lesionOutPoints,
            [Out] int[] lesionOutPointCounts);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
            int[] organPoints, int organPointCount, int[] contourPoints, int[] contourPointCounts,
            int contourCount, int width, int height, byte completeOrgan, [Out] int[] organOutPoints,
            int organOutPointCapacity, out int organOutPointCount, [Out] int[] lesionOutPoints,
            int lesionOutPointCapacity, [Out] int[] lesionOutPointCounts, ref int pointsNeeded);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessContourWrap(
            [In, Out] ContourWrapEntry[] contours, int contourCount, int height, int width);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool PostProcessContourWrapWithCapacity(
            [In, Out] ContourWrapEntry[] contours, int contourCount, int height, int width,
            int[] pointCapacities, [Out] int[] pointsNeeded);

        [DllImport(Library)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool GenMaskOnImageAccordingToContours(
            [In, Out] byte[] image, ref ImageInfo imageInfo, int contourCount, int[] pointCounts,
            int[] points, int morphIterations);

        // MAJOR * 10000 + MINOR * 100 + PATCH of the library loaded (since 1.2).
        [DllImport(Library)]
        public static extern uint QuorbelVersionNumber();
    }

    // A call that returned false (other than for short room).
    public class QuorbelException : Exception
    {
        public QuorbelException(string message) : base(message) { }
    }

    // A contour set in the flat layout: one point count per contour, and the x, y pairs of all
    // contours one after another.
    public sealed class ContourSet
    {
        public int[] PointCounts = new int[0];
        public int[] Points = new int[0];
    }

    public sealed class ScoredContours
    {
        public ContourSet Contours;
        public float[] Scores;
    }

    public sealed class MergedContours
    {
        public ContourSet Contours;
        public int[] Labels;
        public float[] Scores;
    }

    // One contour of the wrap, read and written in place: WrapState is never read (1 = absorbed,
    // 2 = wraps another contour, else left as it was); Points holds its x, y pairs.
    public sealed class WrapContour
    {
        public int WrapState;
        public int[] Points = new int[0];
    }

    // One method per export, returning arrays. Every array is checked against the counts and
    // the geometry that describe it before the call, and a short one is an ArgumentException
    // naming the reason (a null one, ArgumentNullException). The outputs without a capacity are
    // sized through the companions: the call is tried in a points room kept per thread, and
    // when the library reports that room short it is grown to exactly the points reported and
    // the call is made once more; the result is copied out at its exact size. The room holds the
    // most points any call on its thread has needed, so a thread's calls after its first cost
    // one pass unless the room has to grow. The merge reports no need: its points start with
    // room for the input's points plus 2 and the room doubles after each capacity failure.
    public static class Calls
    {
        // The version of the library loaded, as Major.Minor.Build (Build is the patch number).
        public static Version LibraryVersion()
        {
            uint number = NativeMethods.QuorbelVersionNumber();
            return new Version((int)(number / 10000), (int)(number / 100 % 100),
                               (int)(number % 100));
        }

        public static ScoredContours PostProcessOneMaskForSemanticSeg(
            float[] probabilityMap, MaskGeometry geometry, float threshold,
            ContourAreaFilter filter)
        {
            NotNull(probabilityMap, "probabilityMap");
            long mapValues = (long)geometry.MaskHeight * geometry.MaskWidth;
            Require(mapValues <= 0 || probabilityMap.Length >= mapValues,
                    "the probability map holds " + probabilityMap.Length + " values, fewer than " +
                    "the geometry's " + geometry.MaskHeight + " x " + geometry.MaskWidth);
            int maxContours = Math.Max(filter.MaxContours, 0);
            var pointCounts = new int[maxContours];
            var scores = new float[maxContours];
            int[] points = InThreadRoom("PostProcessOneMaskForSemanticSegWithCapacity",
                (int[] room, ref int needed) =>
                    NativeMethods.PostProcessOneMaskForSemanticSegWithCapacity(
                        probabilityMap, ref geometry, threshold, ref filter, pointCounts, room,
                        room.Length / 2, scores, ref needed));
            int written = 0;
            while (written < maxContours && pointCounts[written] != 0) written++;
            Array.Resize(ref pointCounts, written);
            Array.Resize(ref scores, written);
            return new ScoredContours {
                Contours = new ContourSet { PointCounts = pointCounts, Points = points },
                Scores = scores };
        }

        public static MergedContours PostProcessContourMerge(
            ContourSet contours, int[] labels, float[] scores, int[] priorities, int width,
            int height, int kernelSize)
        {
            int n = ContourCount(contours, "contours");
            NotNull(labels, "labels");
            NotNull(scores, "scores");
            NotNull(priorities, "priorities");
            Require(labels.Length >= n && scores.Length >= n && priorities.Length >= n,
                    "labels, scores or priorities hold fewer entries than the " + n + " contours");
            var pointCounts = new int[n];
            var mergedLabels = new int[n];
            var mergedScores = new float[n];
            long room = Math.Min(contours.Points.Length / 2 + 2L, int.MaxValue);
            int mergedCount;
            int[] points;
            for (;;)
            {
                points = new int[2 * room];
                mergedCount = -1; // written only for M > N and for a capacity failure
                if (NativeMethods.PostProcessContourMerge(
                        n, contours.Points, contours.PointCounts, labels, scores, priorities,
                        width, height, kernelSize, ref mergedCount, points, pointCounts,
                        mergedLabels, mergedScores, (int)room))
                    break;
                bool capacityRanOut = mergedCount >= 0 && mergedCount <= n;
                Check(capacityRanOut && room < int.MaxValue, "PostProcessContourMerge");
                room = Math.Min(2 * room, int.MaxValue);
            }
            Array.Resize(ref pointCounts, mergedCount);
            Array.Resize(ref mergedLabels, mergedCount);
            Array.Resize(ref mergedScores, mergedCount);
            Array.Resize(ref points, 2 * Total(pointCounts));
            return new MergedContours {
                Contours = new ContourSet { PointCounts = pointCounts, Points = points },
                Labels = mergedLabels, Scores = mergedScores };
        }

        // One record (wholeSet) or one per contour; none when the target covers no pixel of the
        // image (the call then writes nothing).
        public static ContourPairMeasure[] PostProcessContourShortestDistanceAndIouIos(
            ContourSet set, int[] target, int width, int height, bool wholeSet)
        {
            // deltaX is |dx| or INT32_MAX in every record the call writes: -1 marks one it did not.
            int setCount = ContourCount(set, "set");
            int targetPointCount = PointCount(target, "target");
            var measures = new ContourPairMeasure[wholeSet ? 1 : setCount];
            for (int i = 0; i < measures.Length; i++) measures[i].DeltaX = -1;
            Check(NativeMethods.PostProcessContourShortestDistanceAndIouIos(
                      setCount, set.Points, set.PointCounts, target, targetPointCount, width,
                      height, (byte)(wholeSet ? 1 : 0), measures),
                  "PostProcessContourShortestDistanceAndIouIos");
            return measures.Length > 0 && measures[0].DeltaX == -1
                ? new ContourPairMeasure[0] : measures;
        }

        // completeOrgan: one contour, the completed organ outline; else one point count per lesion
        // (0 for a lesion outside the organ) and the clipped lesions' points, packed.
        public static ContourSet PostProcessCompleteOrganOrPruneLesionContour(
            int[] organPoints, ContourSet contours, int width, int height, bool completeOrgan)
        {
            int organPointCount = PointCount(organPoints, "organPoints");
            int contourCount = ContourCount(contours, "contours");
            var pointCounts = new int[completeOrgan ? 1 : contourCount];
            int[] points = InThreadRoom("PostProcessCompleteOrganOrPruneLesionContourWithCapacity",
                (int[] room, ref int needed) => {
                    int organCount;
                    bool fitted =
                        NativeMethods.PostProcessCompleteOrganOrPruneLesionContourWithCapacity(
                            organPoints, organPointCount, contours.Points, contours.PointCounts,
                            contourCount, width, height, (byte)(completeOrgan ? 1 : 0),
                            completeOrgan ? room : null, completeOrgan ? room.Length / 2 : 0,
                            out organCount, completeOrgan ? null : room,
                            completeOrgan ? 0 : room.Length / 2,
                            completeOrgan ? null : pointCounts, ref needed);
                    if (fitted && completeOrgan) pointCounts[0] = organCount;
                    return fitted;
                });
            return new ContourSet { PointCounts = pointCounts, Points = points };
        }

        // In place: an absorbed contour ends with WrapState 1 and no points, a wrapping one with
        // WrapState 2 and its replacing outline.
        public static void PostProcessContourWrap(WrapContour[] contours, int height, int width)
        {
            NotNull(contours, "contours");
            int n = contours.Length;
            for (int i = 0; i < n; i++)
            {
                NotNull(contours[i], "contours[" + i + "]");
                PointCount(contours[i].Points, "contours[" + i + "].Points");
            }
            var entries = new ContourWrapEntry[n];
            var capacities = new int[n];
            var needed = new int[n];
            var buffers = new int[n][];
            for (int i = 0; i < n; i++)
            {
                buffers[i] = contours[i].Points;
                capacities[i] = buffers[i].Length / 2;
                entries[i].WrapState = contours[i].WrapState;
                entries[i].PointCount = buffers[i].Length / 2;
            }
            if (!WrapPinned(entries, buffers, height, width, capacities, needed))
            {
                Check(n > 0 && needed[0] >= 0, "PostProcessContourWrapWithCapacity");
                for (int i = 0; i < n; i++)
                {
                    if (needed[i] <= capacities[i]) continue;
                    Array.Resize(ref buffers[i], 2 * needed[i]); // keeps the entry's own points
                    capacities[i] = needed[i];
                }
                Check(WrapPinned(entries, buffers, height, width, capacities, needed),
                      "PostProcessContourWrapWithCapacity");
            }
            for (int i = 0; i < n; i++)
            {
                Array.Resize(ref buffers[i], 2 * entries[i].PointCount);
                contours[i].WrapState = entries[i].WrapState;
                contours[i].Points = buffers[i];
            }
        }

        // image: Width x Height pixels of Channels bytes, rows unpadded; written in place.
        public static void GenMaskOnImageAccordingToContours(
            byte[] image, ImageInfo imageInfo, ContourSet contours, int morphIterations)
        {
            NotNull(image, "image");
            long bytes = (long)imageInfo.Width * imageInfo.Height * imageInfo.Channels;
            Require(bytes <= 0 || image.Length >= bytes,
                    "the image holds " + image.Length + " bytes, fewer than imageInfo's " +
                    imageInfo.Width + " x " + imageInfo.Height + " x " + imageInfo.Channels);
            int count = ContourCount(contours, "contours");
            Check(NativeMethods.GenMaskOnImageAccordingToContours(
                      image, ref imageInfo, count, contours.PointCounts,
                      contours.Points, morphIterations),
                  "GenMaskOnImageAccordingToContours");
        }

        // A companion call into a points room of `room.Length / 2` points: true when it fitted,
        // and `needed` is then the points written, else the points the room lacks (or -1).
        delegate bool RoomCall(int[] room, ref int needed);

        // The points room of the calling thread, x, y pairs; it only grows.
        [ThreadStatic] static int[] threadRoom;

        // Runs `call` in the thread's room, and once more in a room grown to exactly the points
        // reported when that was short; returns the points written, copied out at their size.
        static int[] InThreadRoom(string exportName, RoomCall call)
        {
            int[] room = threadRoom ?? (threadRoom = new int[0]);
            int needed = -1; // written on success and on short room only
            if (!call(room, ref needed))
            {
                Check(needed > room.Length / 2, exportName);
                room = threadRoom = new int[2 * (long)needed];
                needed = -1;
                if (!call(room, ref needed))
                    throw new QuorbelException(
                        exportName + ": the library reported short room twice for one input");
            }
            var points = new int[2 * needed];
            Array.Copy(room, points, points.Length);
            return points;
        }

        // The contour count of a set whose Points hold every point its PointCounts state.
        static int ContourCount(ContourSet set, string name)
        {
            NotNull(set, name);
            NotNull(set.PointCounts, name + ".PointCounts");
            NotNull(set.Points, name + ".Points");
            long total = 0;
            foreach (int count in set.PointCounts) total += Math.Max(count, 0);
            Require(set.Points.Length % 2 == 0, name + ".Points has an odd length");
            Require(total <= set.Points.Length / 2,
                    name + ".Points holds " + set.Points.Length / 2 + " points, fewer than the " +
                    total + " its PointCounts state");
            return set.PointCounts.Length;
        }

        // The point count of one contour given as x, y pairs.
        static int PointCount(int[] points, string name)
        {
            NotNull(points, name);
            Require(points.Length % 2 == 0, name + " has an odd length: x, y pairs expected");
            return points.Length / 2;
        }

        static void NotNull(object argument, string name)
        {
            if (argument == null) throw new ArgumentNullException(name);
        }

        // Throws ArgumentException with the reason before the call.
        static void Require(bool condition, string reason)
        {
            if (!condition) throw new ArgumentException(reason);
        }

        // The wrap with every entry's buffer pinned for the whole call.
        static bool WrapPinned(ContourWrapEntry[] entries, int[][] buffers, int height, int width,
                               int[] capacities, int[] needed)
        {
            var pins = new GCHandle[buffers.Length];
            try
            {
                for (int i = 0; i < buffers.Length; i++)
                {
                    pins[i] = GCHandle.Alloc(buffers[i], GCHandleType.Pinned);
                    entries[i].Points = pins[i].AddrOfPinnedObject();
                }
                if (entries.Length > 0) needed[0] = -1;
                return NativeMethods.PostProcessContourWrapWithCapacity(
                    entries, entries.Length, height, width, capacities, needed);
            }
            finally
            {
                foreach (GCHandle pin in pins)
                {
                    if (pin.IsAllocated) pin.Free();
                }
            }
        }

        static int Total(int[] counts)
        {
            int total = 0;
            foreach (int count in counts) total += count;
            return total;
        }

        static void Check(bool result, string exportName)
        {
            if (!result) throw new QuorbelException(exportName + " returned false");
        }
    }
}
