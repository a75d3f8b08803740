"""One Python function per exported C function, with numpy arrays in and out."""

import ctypes

import numpy as np

from . import _arrays, _bounds
from ._library import function
from ._records import (
    WRAP_UNCHANGED,
    ContourAreaFilter,
    ContourMeasure,
    ContourPairMeasure,
    ContourWrapEntry,
    ImageInfo,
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

# Radius of the 15 x 15 square that the wrap pass closes with.
_WRAP_CLOSING_RADIUS = 7


class QuorbelError(RuntimeError):
    """A library function returned false: the pass did not run to its end."""


def _point_buffer(points):
    """An uninitialised (points, 2) int32 buffer. Pages the library does not write are never
    touched, so a generous bound costs address space rather than memory."""
    return np.empty((points, 2), dtype=np.int32)


def _record(value, record_type, name):
    if not isinstance(value, record_type):
        raise TypeError(f"{name} must be a quorbel.{record_type.__name__}")
    return value


def _size(value, name):
    return _arrays.int32(value, name, minimum=1)


# Above this many points of room, the semantic-segmentation pass first counts its candidates.
_COUNTING_PASS_POINTS = 1 << 25


def _semantic_seg(probability_map, geometry, threshold, area_filter, room):
    """Runs the pass with room for ``room`` points; returns the contours and scores written."""
    entries = max(area_filter.maxContours, 0)
    point_counts = np.zeros(entries, dtype=np.int32)
    scores = np.zeros(entries, dtype=np.float32)
    points = _point_buffer(room)
    if not function("PostProcessOneMaskForSemanticSeg")(
        probability_map,
        ctypes.byref(geometry),
        threshold,
        ctypes.byref(area_filter),
        point_counts,
        points,
        scores,
    ):
        raise QuorbelError("PostProcessOneMaskForSemanticSeg failed (a size it refused?)")
    # The contours written are the leading non-zero entries of point_counts.
    leading = point_counts > 0
    written = entries if leading.all() else int(leading.argmin())
    return _arrays.split(points, point_counts[:written]), scores[:written]


def _candidate_regions(probability_map, threshold, area_filter, most):
    """How many of the map's regions pass its map-space area bounds, counting at most ``most``.

    The library itself counts them: the same map, threshold and map-space bounds with a
    geometry that maps every point onto the one pixel of a 1 x 1 image, so every candidate
    covers that pixel and comes back as a contour of one point. The pass with the caller's
    geometry can only accept fewer of them, since its map-space steps are the same.
    """
    height, width = probability_map.shape
    onto_one_pixel = MaskGeometry(height, width, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1)
    bounds = ContourAreaFilter(area_filter.minMaskArea, area_filter.maxMaskArea, -1, -1, most)
    room = most * _bounds.traced_border_bound(1, 1)
    contours, _ = _semantic_seg(probability_map, onto_one_pixel, threshold, bounds, room)
    return len(contours)


def post_process_one_mask_for_semantic_seg(probability_map, geometry, threshold, area_filter):
    """Threshold a probability map and return its regions as scored contours in the image.

    ``probability_map`` is a C-contiguous float32 array of shape (maskHeight, maskWidth), read in
    place. ``geometry`` is a ``MaskGeometry`` (``MaskGeometry.identity(h, w)`` maps a map onto
    an image of its own size) and ``area_filter`` a ``ContourAreaFilter``. Returns at most
    ``area_filter.maxContours`` ``ScoredContour(contour, score)`` tuples, largest image area
    first; every point lies inside the image.

    Buffer: each contour written is the first outer border that ``cv::findContours``
    (``CHAIN_APPROX_NONE``) traces of one region filled on the image canvas, so it has at most
    ``traced_border_bound(w, h)`` points for a box of w x h that holds the region: the part of
    the canvas that the map's pixels above the threshold map into (see ``_bounds``). A region
    that passes ``maxImageArea`` has at most that many pixels, and a border of a region of n
    pixels at most max(1, 2n - 2) points. The buffer holds that bound for every contour that can
    be written: at most maxContours, and no more than the map's regions (two regions never share
    a 2 x 2 block, whose pixels all touch, so there are at most as many as blocks, and as pixels
    above the threshold). When that room would be large, a first, cheap pass of the library
    counts the regions that pass the map-space bounds, and only those get room.
    """
    if not isinstance(probability_map, np.ndarray) or probability_map.dtype != np.float32:
        raise TypeError("probability_map must be a numpy float32 array")
    if probability_map.ndim != 2:
        raise ValueError(f"probability_map must be 2-D, got shape {probability_map.shape}")
    if not probability_map.flags.c_contiguous:
        raise ValueError("probability_map must be C-contiguous (see numpy.ascontiguousarray)")
    _record(geometry, MaskGeometry, "geometry")
    _record(area_filter, ContourAreaFilter, "area_filter")
    if probability_map.shape != (geometry.maskHeight, geometry.maskWidth):
        raise ValueError(
            f"probability_map has shape {probability_map.shape}, the geometry says "
            f"({geometry.maskHeight}, {geometry.maskWidth})"
        )
    _size(geometry.maskHeight, "geometry.maskHeight")
    _size(geometry.maskWidth, "geometry.maskWidth")
    _size(geometry.imageHeight, "geometry.imageHeight")
    _size(geometry.imageWidth, "geometry.imageWidth")
    threshold = _arrays.float32(threshold, "threshold")

    room = 0
    if area_filter.maxContours > 0:
        box = _bounds.semantic_seg_box(probability_map, geometry, threshold)
        per_contour = _bounds.border_bound_in(box)
        if area_filter.maxImageArea >= 0:
            per_contour = min(per_contour, max(1, 2 * area_filter.maxImageArea - 2))
        contours = min(
            area_filter.maxContours, _bounds.region_count_bound(probability_map, threshold)
        )
        if contours > 1 and contours * per_contour > _COUNTING_PASS_POINTS:
            contours = _candidate_regions(probability_map, threshold, area_filter, contours)
        room = contours * per_contour
    contours, scores = _semantic_seg(probability_map, geometry, threshold, area_filter, room)
    return [ScoredContour(contour, float(score)) for contour, score in zip(contours, scores)]


def post_process_contour_merge(contours, labels, scores, priorities, width, height, kernel_size):
    """Fill the contours into a width x height canvas, close it with a kernel_size square so that
    contours at most kernel_size - 1 pixels apart fuse, and return the region outlines.

    ``labels``, ``scores`` and ``priorities`` hold one entry per contour. Returns a list of
    ``MergedContour(contour, label, score)`` in the order the outlines were traced. Raises
    ``QuorbelError`` when the closing leaves more regions than there are input contours.

    Buffer: the library takes a capacity and never writes past it; the package passes the true
    size of a buffer that always suffices. The outlines are all the outer borders traced in one
    image, so together they have at most ``traced_borders_bound(w, h)`` points for a box that
    holds every set pixel: the input points' box grown by kernel_size on every side (a closing
    with a k x k square, anchored at k // 2, adds no pixel farther than one from the set's box,
    except up to the canvas edge when the dilation reaches it) and clipped to the canvas; plus
    the 2 points of slack the capacity check keeps.
    """
    flat = _arrays.flat_set(contours)
    labels = _arrays.int32_array(labels, "labels", flat.count)
    scores = _arrays.float32_array(scores, "scores", flat.count)
    priorities = _arrays.int32_array(priorities, "priorities", flat.count)
    width, height = _size(width, "width"), _size(height, "height")
    kernel_size = _arrays.int32(kernel_size, "kernel_size", minimum=1)

    box = _bounds.clip_box(
        _bounds.grow_box(_bounds.box_of_points(flat.points), kernel_size), width, height
    )
    # The capacity is an int32; a canvas whose bound exceeds it is far beyond any real image.
    capacity = min(_bounds.borders_bound_in(box) + 2, _arrays.INT32_MAX)
    merged_points = _point_buffer(capacity)
    merged_counts = np.zeros(flat.count, dtype=np.int32)
    merged_labels = np.zeros(flat.count, dtype=np.int32)
    merged_scores = np.zeros(flat.count, dtype=np.float32)
    merged_count = ctypes.c_int32(-1)

    if not function("PostProcessContourMerge")(
        flat.count,
        flat.points,
        flat.point_counts,
        labels,
        scores,
        priorities,
        width,
        height,
        kernel_size,
        ctypes.byref(merged_count),
        merged_points,
        merged_counts,
        merged_labels,
        merged_scores,
        capacity,
    ):
        count = merged_count.value
        if count > flat.count:
            raise QuorbelError(
                f"PostProcessContourMerge: the closing left {count} regions, more than the "
                f"{flat.count} input contours"
            )
        if count >= 0:
            raise QuorbelError(
                f"PostProcessContourMerge: {count} merged outlines did not fit {capacity} points"
            )
        raise QuorbelError("PostProcessContourMerge failed (a size it refused?)")
    count = merged_count.value
    outlines = _arrays.split(merged_points, merged_counts[:count])
    return [
        MergedContour(outline, int(label), float(score))
        for outline, label, score in zip(outlines, merged_labels[:count], merged_scores[:count])
    ]


def post_process_contour_shortest_distance_and_iou_ios(
    contours, target, width, height, whole_set=False
):
    """Measure the filled target contour against each contour (or, with ``whole_set``, against
    the union of all of them) on a width x height image.

    Returns a list of ``ContourMeasure`` tuples: one per contour, or one for the whole set. The
    list is empty when the target covers no pixel of the image. The library writes at most
    len(contours) records (one with ``whole_set``), and the package provides exactly that room.
    """
    flat = _arrays.flat_set(contours)
    target = _arrays.contour(target, "target")
    width, height = _size(width, "width"), _size(height, "height")
    room = 1 if whole_set else flat.count
    measures = (ContourPairMeasure * max(room, 1))()
    for record in measures:
        record.iou = float("nan")  # never a result: marks records the call did not write

    if not function("PostProcessContourShortestDistanceAndIouIos")(
        flat.count,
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
    organ, contours, width, height, complete_organ
):
    """Complete an organ contour from the contours that overlap it, or clip lesions to it.

    With ``complete_organ`` true, every contour that overlaps the organ (as grown so far, in
    order) joins it, and the longest outer contour of the result is returned as one (n, 2)
    array. Otherwise each contour is clipped to the organ and a list with one (n, 2) array per
    contour is returned, empty for a contour that lies outside the organ. Raises
    ``QuorbelError`` when the organ covers no pixel of the width x height image.

    Buffers: every output contour is an outer border that ``cv::findContours``
    (``CHAIN_APPROX_SIMPLE``) traces of one region, so it has at most
    ``traced_border_bound(w, h)`` points for a box that holds the traced image's set pixels.
    A filled contour sets no pixel outside its points' bounding box, so the completed organ lies
    in the box of the organ's and all contours' points, and a clipped lesion in the intersection
    of the organ's box and its own, each clipped to the image; the lesion buffer holds the sum
    of those bounds, and a lesion whose box misses the organ's needs none.
    """
    organ = _arrays.contour(organ, "organ")
    flat = _arrays.flat_set(contours)
    width, height = _size(width, "width"), _size(height, "height")
    complete = function("PostProcessCompleteOrganOrPruneLesionContour")

    if complete_organ:
        box = _bounds.clip_box(_bounds.box_of_points(organ, flat.points), width, height)
        out_points = _point_buffer(_bounds.border_bound_in(box))
        out_count = ctypes.c_int32(-1)
        if not complete(
            organ,
            len(organ),
            flat.points,
            flat.point_counts,
            flat.count,
            width,
            height,
            1,
            out_points,
            ctypes.byref(out_count),
            None,
            None,
        ):
            raise QuorbelError(
                "PostProcessCompleteOrganOrPruneLesionContour: organ completion failed "
                "(does the organ cover any pixel of the image?)"
            )
        return out_points[: max(out_count.value, 0)].copy()

    organ_box = _bounds.clip_box(_bounds.box_of_points(organ), width, height)
    total = sum(
        _bounds.border_bound_in(
            _bounds.intersect_boxes(
                organ_box, _bounds.clip_box(_bounds.box_of_points(lesion), width, height)
            )
        )
        for lesion in flat.contours
    )
    out_points = _point_buffer(total)
    out_counts = np.zeros(flat.count, dtype=np.int32)
    if not complete(
        organ,
        len(organ),
        flat.points,
        flat.point_counts,
        flat.count,
        width,
        height,
        0,
        None,
        None,
        out_points,
        out_counts,
    ):
        raise QuorbelError(
            "PostProcessCompleteOrganOrPruneLesionContour: lesion pruning failed "
            "(does the organ cover any pixel of the image?)"
        )
    return _arrays.split(out_points, out_counts)


def _bounding_rect(points):
    """``cv::boundingRect`` of integer points: (x, y, width, height), (0, 0, 0, 0) when empty."""
    if len(points) == 0:
        return 0, 0, 0, 0
    (x0, y0), (x1, y1) = points.min(axis=0), points.max(axis=0)
    return int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1)


def post_process_contour_wrap(contours, height, width):
    """Fold every contour that lies inside another's closed region into it (height first).

    Returns one ``WrappedContour(state, contour)`` per input contour: ``WRAP_ABSORBED`` with no
    points for a contour folded into another, ``WRAP_WRAPS`` with the outline of the closed
    union for a contour that wraps another, ``WRAP_UNCHANGED`` with its own points otherwise.

    Buffers: contour j can wrap contour k only when k's bounding rectangle lies strictly inside
    j's (the library's first test, repeated here), so only such contours get room beyond their
    own points. The replacing outline is the first outer border that ``cv::findContours``
    (``CHAIN_APPROX_SIMPLE``) traces of a 15 x 15 closing of j and k filled together, so it has
    at most ``traced_border_bound(w, h)`` points for a box holding the closed set: j's box (which
    holds k's), clipped to the canvas, reaching to the canvas edge on every side at most 7 pixels
    from it (the erosion counts the outside of the canvas as set).
    """
    height, width = _size(height, "height"), _size(width, "width")
    items = [_arrays.contour(c, f"contours[{i}]") for i, c in enumerate(contours)]
    count = _arrays.int32(len(items), "the number of contours")

    rects = np.array([_bounding_rect(c) for c in items], dtype=np.int64).reshape(-1, 4)
    x, y, w, h = rects.T
    inside = (
        (x[:, None] < x[None, :])
        & (y[:, None] < y[None, :])
        & ((x + w)[:, None] > (x + w)[None, :])
        & ((y + h)[:, None] > (y + h)[None, :])
    )  # inside[j, k]: k's rectangle lies strictly inside j's
    np.fill_diagonal(inside, False)
    may_wrap = inside.any(axis=1)

    entries = (ContourWrapEntry * max(count, 1))()
    buffers = []
    for j, points in enumerate(items):
        room = len(points)
        if may_wrap[j]:
            box = _bounds.closing_box(
                _bounds.box_of_points(points), width, height, _WRAP_CLOSING_RADIUS
            )
            room = max(room, _bounds.border_bound_in(box))
        buffer = _point_buffer(room)
        buffer[: len(points)] = points
        buffers.append(buffer)
        entries[j].wrapState = WRAP_UNCHANGED
        entries[j].pointCount = len(points)
        if room:
            entries[j].points = buffer.ctypes.data_as(ctypes.POINTER(ctypes.c_int32))

    if not function("PostProcessContourWrap")(entries, count, height, width):
        raise QuorbelError("PostProcessContourWrap failed")
    return [
        WrappedContour(int(entries[j].wrapState), buffers[j][: entries[j].pointCount].copy())
        for j in range(count)
    ]


def gen_mask_on_image_according_to_contours(image, contours, morph_iterations=0):
    """Set every pixel of ``image`` outside the filled contours to 0, in place, and return it.

    ``image`` is a C-contiguous, writeable uint8 array of shape (height, width) or (height,
    width, channels) with 1, 3 or 4 channels. With ``morph_iterations`` n > 0 the regions are
    first grown by n 3 x 3 steps, with n < 0 shrunk by -n steps; the image edge never wears a
    region away.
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
    if not image.flags.c_contiguous or not image.flags.writeable:
        raise ValueError("image must be C-contiguous and writeable: it is changed in place")
    height, width = _size(image.shape[0], "image height"), _size(image.shape[1], "image width")
    flat = _arrays.flat_set(contours)
    morph_iterations = _arrays.int32(morph_iterations, "morph_iterations")
    info = ImageInfo(width, height, 0, channels)

    if not function("GenMaskOnImageAccordingToContours")(
        image.reshape(-1),
        ctypes.byref(info),
        flat.count,
        flat.point_counts,
        flat.points,
        morph_iterations,
    ):
        raise QuorbelError("GenMaskOnImageAccordingToContours failed; the image is untouched")
    return image
