"""One Python function per exported C function, with numpy arrays in and out.

Every output without a capacity is sized exactly through the library's companion exports
(``...WithCapacity``): a call first offers the room its thread already holds, and only when the
library answers that the room is short (it then writes nothing but the room it needs) does the
thread allocate exactly that and call again. The scratch room belongs to the calling thread, so
threads share nothing mutable; results are always fresh arrays.
"""

import ctypes
import functools
import itertools
import threading
from typing import List, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from . import _arrays, _records
from ._library import function, library
from ._records import ContourAreaFilter, ContourPairMeasure, ContourWrapEntry, ImageInfo
from ._types import (
    WRAP_UNCHANGED,
    ContourMeasure,
    MaskGeometry,
    MergedContour,
    ScoredContour,
    WrappedContour,
)

__all__ = [
    "QuorbelError",
    "post_process_one_mask_for_semantic_seg",
    "post_process_contour_merge",
    "post_process_contour_shortest_distance_and_iou_ios",
    "post_process_complete_organ_or_prune_lesion_contour",
    "post_process_contour_wrap",
    "gen_mask_on_image_according_to_contours",
]

#: A contour: an (n, 2) or (n, 1, 2) array (or nested sequence) of integer x, y points.
Contour = npt.ArrayLike
Contours = Sequence[Contour]


class QuorbelError(RuntimeError):
    """A library function returned false: the pass did not run to its end."""


def _point_buffer(points: int) -> np.ndarray:
    """A new uninitialised (points, 2) int32 buffer: the one place the package allocates room
    for points the library writes."""
    return np.empty((points, 2), dtype=np.int32)


# Points of room a thread offers before any call has told it more is needed.
_FIRST_ROOM = 1 << 14


class _Scratch(threading.local):
    """Room for the points and per-contour entries the library writes, one per thread, grown to
    exactly what a call reports it needs."""

    def __init__(self) -> None:
        self.points = _point_buffer(_FIRST_ROOM)
        self.counts = np.empty(0, dtype=np.int32)
        self.scores = np.empty(0, dtype=np.float32)
        self._addresses()

    def _addresses(self) -> None:
        # Where the arrays lie, for the calls that pass them by address.
        self.points_at = self.points.ctypes.data
        self.counts_at = self.counts.ctypes.data
        self.scores_at = self.scores.ctypes.data

    def point_room(self, need: int = 0) -> np.ndarray:
        if len(self.points) < need:
            self.points = _point_buffer(need)
            self._addresses()
        return self.points

    def entries(self, count: int):
        if len(self.counts) < count:
            self.counts = np.empty(count, dtype=np.int32)
            self.scores = np.empty(count, dtype=np.float32)
            self._addresses()
        return self.counts[:count], self.scores[:count]


_scratch = _Scratch()


# The semantic segmentation's companion as the package calls it: its arrays by address. The
# package hands it only arrays it made or checked itself (a C-contiguous float32 map and the
# thread's room), and numpy's ndpointer checks of four arrays, run in Python while the call holds
# the GIL, cost as much as the rest of the call's Python work; quorbel.raw keeps them.
_SEGMENT_BY_ADDRESS = [
    ctypes.c_void_p,  # probabilityMap
    ctypes.POINTER(_records.MaskGeometry),
    ctypes.c_float,  # threshold
    ctypes.POINTER(ContourAreaFilter),
    ctypes.c_void_p,  # pointCounts
    ctypes.c_void_p,  # points
    ctypes.c_int32,  # pointCapacity
    ctypes.c_void_p,  # scores
    ctypes.POINTER(ctypes.c_int32),  # pointsNeeded
]


def _by_address(name: str, argtypes: list):
    """The export ``name`` declared once more with ``argtypes``, apart from its declaration with
    array checks; kept on that declaration, so a library loaded anew gets its own."""
    declared = function(name)
    plain = declared.__dict__.get("by_address")
    if plain is None:
        plain = library()[name]
        plain.argtypes, plain.restype = argtypes, ctypes.c_bool
        declared.by_address = plain
    return plain


@functools.lru_cache(maxsize=64)
def _identity(width: int, height: int) -> MaskGeometry:
    return MaskGeometry.identity(width=width, height=height)


def _size(value, name: str) -> int:
    return _arrays.int32(value, name, minimum=1)


def _area_bound(value: Optional[int], name: str) -> int:
    """An inclusive area bound in pixels; None switches it off (the C interface's -1)."""
    return -1 if value is None else _arrays.int32(value, name, minimum=0)


def _needed(value: ctypes.c_int32, room: int) -> int:
    """The room a companion call reported as short, or 0 when it failed for another reason."""
    return value.value if value.value > room else 0


def _leading_non_zero(counts: np.ndarray) -> int:
    """How many contours were written: the library writes their counts first and zeros after,
    so a bisection finds the first zero without a pass over every entry."""
    low, high = 0, len(counts)  # counts[:low] are non-zero; counts[high:] are zero
    while low < high:
        middle = (low + high) // 2
        if counts[middle]:
            low = middle + 1
        else:
            high = middle
    return low


def default_max_contours(*, width: int, height: int) -> int:
    """Most regions a width x height map can hold: no two share a 2 x 2 block, whose pixels all
    touch. The default ``max_contours``, so that no region is ever cut."""
    return ((width + 1) // 2) * ((height + 1) // 2)


def post_process_one_mask_for_semantic_seg(
    probability_map: npt.ArrayLike,
    geometry: Optional[MaskGeometry] = None,
    *,
    threshold: float = 0.5,
    min_mask_area: Optional[int] = None,
    max_mask_area: Optional[int] = None,
    min_image_area: Optional[int] = None,
    max_image_area: Optional[int] = None,
    max_contours: Optional[int] = None,
) -> List[ScoredContour]:
    """Threshold a probability map and return its regions as scored contours in the image.

    ``probability_map`` is any non-empty 2-D real-valued array of shape (rows, columns). A
    C-contiguous float32 array is read in place; any other dtype or layout is converted into one
    float32 copy first (float64 values round to the nearest float32, as the library compares in
    float32). uint8 and uint16 maps are pixel levels, scaled to [0, 1] by 1 / 255 and 1 / 65535
    in float32, as the command line reads 8-bit and 16-bit PNG maps; other integer types and
    booleans are taken as they are (True is 1.0). ``geometry`` maps the map into the image
    (``MaskGeometry.letterbox`` for a letterboxed network input); None maps it onto an image of
    its own size. A pixel belongs to a region when its probability is strictly above
    ``threshold`` (a real number): a probability equal to it is background. The area bounds are
    inclusive pixel counts in the map and in the image; None switches a bound off, while a
    maximum of 0 rejects every region. At most ``max_contours`` contours are returned (default:
    as many as the map can hold), the largest ones.

    A region's score is the mean probability over the pixels inside its filled outer outline
    whose probability is not 0 (a hole above 0 counts, enclosed zeros do not). A region that
    maps wholly outside the image is dropped; one whose mapped part falls into several pieces
    returns the first piece's outline, with the image area of all pieces.

    Returns ``ScoredContour(contour, score)`` tuples, largest image area first, equal areas in
    the order the outline search found them; every point lies inside the image. Raises
    ``TypeError`` or ``ValueError`` for a wrong argument (an empty map among them) and
    ``QuorbelError`` when the library refuses the call.
    """
    values = _arrays.probability_map(probability_map)
    height, width = values.shape
    if geometry is None:
        geometry = _identity(width, height)
    if not isinstance(geometry, MaskGeometry):
        raise TypeError("geometry must be a quorbel.MaskGeometry")
    if values.shape != (geometry.mask_height, geometry.mask_width):
        raise ValueError(
            f"probability_map has shape {values.shape}, the geometry says "
            f"(mask_height, mask_width) = ({geometry.mask_height}, {geometry.mask_width})"
        )
    _size(geometry.image_width, "geometry.image_width")
    _size(geometry.image_height, "geometry.image_height")
    record = geometry.checked_record()
    limit = _arrays.float32(threshold, "threshold")
    if max_contours is None:
        max_contours = default_max_contours(width=width, height=height)
    area_filter = ContourAreaFilter(
        minMaskArea=_area_bound(min_mask_area, "min_mask_area"),
        maxMaskArea=_area_bound(max_mask_area, "max_mask_area"),
        minImageArea=_area_bound(min_image_area, "min_image_area"),
        maxImageArea=_area_bound(max_image_area, "max_image_area"),
        maxContours=_arrays.int32(max_contours, "max_contours", minimum=0),
    )
    scratch = _scratch
    counts, scores = scratch.entries(area_filter.maxContours)
    segment = _by_address("PostProcessOneMaskForSemanticSegWithCapacity", _SEGMENT_BY_ADDRESS)
    needed = ctypes.c_int32(-1)
    points = scratch.point_room()
    while not segment(
        values.ctypes.data,
        ctypes.byref(record),
        limit,
        ctypes.byref(area_filter),
        scratch.counts_at,
        scratch.points_at,
        len(points),
        scratch.scores_at,
        ctypes.byref(needed),
    ):
        room = _needed(needed, len(points))
        if not room:
            raise QuorbelError("PostProcessOneMaskForSemanticSeg refused the call (the geometry?)")
        points = scratch.point_room(room)
        needed.value = -1
    written = _leading_non_zero(counts)
    contours = _arrays.split(points[: needed.value], counts[:written])
    # tuple.__new__ over the pairs builds the named tuples without a Python call per contour.
    pairs = zip(contours, scores[:written].tolist())
    return list(map(tuple.__new__, itertools.repeat(ScoredContour), pairs))


def post_process_contour_merge(
    contours: Contours,
    *,
    labels: npt.ArrayLike,
    scores: npt.ArrayLike,
    priorities: Optional[npt.ArrayLike] = None,
    width: int,
    height: int,
    kernel_size: int,
) -> List[MergedContour]:
    """Fill the contours into a width x height canvas, close it with a kernel_size square so that
    contours at most kernel_size - 1 pixels apart fuse, and return the region outlines.

    ``labels``, ``scores`` and ``priorities`` (default all 0) hold one entry per contour. An
    even ``kernel_size`` shifts the regions by (1, 1), as the square's anchor lies past its
    centre; odd sizes keep them in place, and 1 only joins contours that overlap or touch. A
    contour inside another cuts no hole. A region takes the label and score of the covered
    contour (more than 95% of its pixels inside) with the highest priority above 1 that fills
    more than 30% of the region, else of the largest covered contour, lowest index first on a
    tie, else label 0 and score 0.0.

    Returns ``MergedContour(contour, label, score)`` tuples in the order the outlines were
    traced. Raises ``QuorbelError`` when the closing leaves more regions than there are input
    contours. The library takes a capacity here: a call whose outlines do not fit the thread's
    room is repeated with twice the room.
    """
    flat = _arrays.flat_set(contours)
    labels = _arrays.int32_array(labels, "labels", flat.contour_count)
    scores = _arrays.float32_array(scores, "scores", flat.contour_count)
    if priorities is None:
        priorities = np.zeros(flat.contour_count, dtype=np.int32)
    priorities = _arrays.int32_array(priorities, "priorities", flat.contour_count)
    width, height = _size(width, "width"), _size(height, "height")
    kernel_size = _arrays.int32(kernel_size, "kernel_size", minimum=1)

    merged_counts = np.zeros(flat.contour_count, dtype=np.int32)
    merged_labels = np.zeros(flat.contour_count, dtype=np.int32)
    merged_scores = np.zeros(flat.contour_count, dtype=np.float32)
    merged_count = ctypes.c_int32(-1)
    merge = function("PostProcessContourMerge")
    points = _scratch.point_room()
    while not merge(
        flat.contour_count,
        flat.points,
        flat.point_counts,
        labels,
        scores,
        priorities,
        width,
        height,
        kernel_size,
        ctypes.byref(merged_count),
        points,
        merged_counts,
        merged_labels,
        merged_scores,
        min(len(points), _arrays.INT32_MAX),
    ):
        count = merged_count.value
        if count > flat.contour_count:
            raise QuorbelError(
                f"PostProcessContourMerge: the closing left {count} regions, more than the "
                f"{flat.contour_count} input contours"
            )
        if count < 0 or len(points) >= _arrays.INT32_MAX:
            raise QuorbelError("PostProcessContourMerge refused the call")
        points = _scratch.point_room(min(2 * len(points), _arrays.INT32_MAX))
        merged_count.value = -1
    count = merged_count.value
    total = int(merged_counts[:count].sum())
    outlines = _arrays.split(points[:total], merged_counts[:count])
    return [
        MergedContour(outline, int(label), float(score))
        for outline, label, score in zip(outlines, merged_labels[:count], merged_scores[:count])
    ]


def post_process_contour_shortest_distance_and_iou_ios(
    contours: Contours, target: Contour, *, width: int, height: int, whole_set: bool = False
) -> List[ContourMeasure]:
    """Measure the filled target contour against each contour (or, with ``whole_set``, against
    the union of all of them) on a width x height image.

    Filled contours include their edge pixels, so regions sharing a pixel overlap (distance 0);
    disjoint regions are at least 1.0 apart and have all ratios 0. Only outer boundaries are
    searched, and on a tie the deltas are those of the first pair found. ``whole_set`` is a bool.

    Returns a list of ``ContourMeasure`` tuples: one per contour, or one for the whole set. The
    list is empty when the target covers no pixel of the image.
    """
    flat = _arrays.flat_set(contours)
    target = _arrays.contour(target, "target")
    width, height = _size(width, "width"), _size(height, "height")
    whole_set = _arrays.flag(whole_set, "whole_set")
    room = 1 if whole_set else flat.contour_count
    measures = (ContourPairMeasure * max(room, 1))()
    for record in measures:
        record.iou = float("nan")  # never a result: marks records the call did not write

    if not function("PostProcessContourShortestDistanceAndIouIos")(
        flat.contour_count,
        flat.points,
        flat.point_counts,
        target,
        len(target),
        width,
        height,
        1 if whole_set else 0,
        measures,
    ):
        raise QuorbelError("PostProcessContourShortestDistanceAndIouIos failed")
    if room == 0 or np.isnan(measures[0].iou):
        return []
    return [ContourMeasure.from_record(measures[i]) for i in range(room)]


def post_process_complete_organ_or_prune_lesion_contour(
    organ: Contour, contours: Contours, *, width: int, height: int, complete_organ: bool
) -> Union[np.ndarray, List[np.ndarray]]:
    """Complete an organ contour from the contours that overlap it, or clip lesions to it.

    Overlap is decided on the filled masks, edge pixels included: sharing one pixel is enough.
    With ``complete_organ`` true, every contour that overlaps the organ joins it, in one pass in
    the set's order, each tested against the organ as grown so far (a contour overlapping only a
    later one is not taken); the outer outline of the result with the most points (the first
    found on a tie) is returned as one (n, 2) array, holes dropped. Otherwise each contour is a
    lesion clipped to the organ alone, and a list with one (n, 2) array per lesion is returned:
    empty for a lesion that lies outside the organ, and only the first piece found for a lesion
    whose part inside the organ falls into several pieces. ``complete_organ`` is a bool. Raises
    ``QuorbelError`` when the organ covers no pixel of the width x height image.
    """
    organ = _arrays.contour(organ, "organ")
    flat = _arrays.flat_set(contours)
    width, height = _size(width, "width"), _size(height, "height")
    complete_organ = _arrays.flag(complete_organ, "complete_organ")
    complete = function("PostProcessCompleteOrganOrPruneLesionContourWithCapacity")
    mode = "organ completion" if complete_organ else "lesion pruning"
    organ_count = ctypes.c_int32(0)
    lesion_counts = np.zeros(flat.contour_count, dtype=np.int32)
    needed = ctypes.c_int32(-1)
    points = _scratch.point_room()

    def call(points):
        room = len(points)
        organ_out = (points, room, ctypes.byref(organ_count))
        lesion_out = (points, room, lesion_counts)
        no_output = (None, 0, None)
        return complete(
            organ,
            len(organ),
            flat.points,
            flat.point_counts,
            flat.contour_count,
            width,
            height,
            1 if complete_organ else 0,
            *(organ_out if complete_organ else no_output),
            *(no_output if complete_organ else lesion_out),
            ctypes.byref(needed),
        )

    while not call(points):
        room = _needed(needed, len(points))
        if not room:
            raise QuorbelError(
                f"PostProcessCompleteOrganOrPruneLesionContour: {mode} failed "
                "(does the organ cover any pixel of the image?)"
            )
        points = _scratch.point_room(room)
        needed.value = -1
    if complete_organ:
        return _arrays.held_copy(points[: organ_count.value])
    return _arrays.split(points[: needed.value], lesion_counts)


def post_process_contour_wrap(
    contours: Contours, *, width: int, height: int
) -> List[WrappedContour]:
    """Fold every contour that lies inside another's closed region into it.

    Contour k is folded into contour j when k's bounding rectangle lies strictly inside j's and
    every point of k lies inside, or on, the outline of j's region closed with a 15 x 15 square
    on the width x height canvas (so a region 7 pixels or less from the canvas edge is closed up
    to it). Every ordered pair is judged on the contours as they came in: a contour that absorbs
    several ends with the outline of itself joined with the last one, in index order.

    Returns one ``WrappedContour(state, contour)`` per input contour: ``WRAP_ABSORBED`` with no
    points for a contour folded into another, ``WRAP_WRAPS`` with the outline of the closed
    union for a contour that wraps another, ``WRAP_UNCHANGED`` with its own points otherwise.
    """
    width, height = _size(width, "width"), _size(height, "height")
    items = [_arrays.contour(c, f"contours[{i}]") for i, c in enumerate(contours)]
    count = _arrays.int32(len(items), "the number of contours")
    buffers = [_point_buffer(len(points)) for points in items]
    for buffer, points in zip(buffers, items):
        buffer[:] = points
    entries = (ContourWrapEntry * max(count, 1))()
    capacities = np.array([len(points) for points in items], dtype=np.int32)
    needed = np.full(count, -1, dtype=np.int32)

    def aim(j):
        entries[j].wrapState = WRAP_UNCHANGED
        entries[j].pointCount = len(items[j])
        if len(buffers[j]):
            entries[j].points = buffers[j].ctypes.data_as(ctypes.POINTER(ctypes.c_int32))

    for j in range(count):
        aim(j)
    wrap = function("PostProcessContourWrapWithCapacity")
    while not wrap(entries, count, height, width, capacities, needed):
        short = np.flatnonzero(needed > capacities)
        if short.size == 0:
            raise QuorbelError("PostProcessContourWrap failed")
        for j in short:
            # The buffer keeps the entry's own points and grows to what the outline needs.
            grown = _point_buffer(int(needed[j]))
            grown[: len(items[j])] = items[j]
            buffers[j] = grown
            capacities[j] = len(grown)
            aim(j)
        needed[:] = -1
    return [
        WrappedContour(int(entries[j].wrapState), buffers[j][: entries[j].pointCount].copy())
        for j in range(count)
    ]


def gen_mask_on_image_according_to_contours(
    image: np.ndarray, contours: Contours, *, morph_iterations: int = 0
) -> np.ndarray:
    """Set every pixel of ``image`` outside the filled contours to 0, in place, and return it.

    ``image`` is a writeable uint8 array of shape (height, width) or (height, width, channels)
    with 1, 3 or 4 channels; one that is not C-contiguous is worked on in a contiguous copy that
    is then written back. With ``morph_iterations`` n > 0 the regions are first grown by n 3 x 3
    steps, with n < 0 shrunk by -n steps; the image edge never wears a region away. Each
    contour is filled on its own, edge pixels included, clipped to the image; a contour of two
    points keeps its segment, one of one point that pixel. With no contours the whole image
    becomes 0.
    """
    if not isinstance(image, np.ndarray) or image.dtype != np.uint8:
        raise TypeError("image must be a numpy uint8 array")
    if image.ndim == 2:
        channels = 1
    elif image.ndim == 3 and image.shape[2] in (1, 3, 4):
        channels = image.shape[2]
    else:
        raise ValueError(
            "image must have shape (height, width) or (height, width, channels) with 1, 3 or 4 "
            f"channels, got {image.shape}"
        )
    if not image.flags.writeable:
        raise ValueError("image must be writeable: it is changed in place")
    height, width = _size(image.shape[0], "image height"), _size(image.shape[1], "image width")
    flat = _arrays.flat_set(contours)
    morph_iterations = _arrays.int32(morph_iterations, "morph_iterations")
    info = ImageInfo(width=width, height=height, reserved=0, channels=channels)
    pixels = np.ascontiguousarray(image)

    if not function("GenMaskOnImageAccordingToContours")(
        pixels.reshape(-1),
        ctypes.byref(info),
        flat.contour_count,
        flat.point_counts,
        flat.points,
        morph_iterations,
    ):
        raise QuorbelError("GenMaskOnImageAccordingToContours failed; the image is untouched")
    if pixels is not image:
        image[...] = pixels
    return image
