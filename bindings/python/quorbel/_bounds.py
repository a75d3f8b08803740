"""How many points a traced contour can have: the sizes of the output buffers.

Four of the six functions write contours into caller memory with no capacity to stop them: each
such contour is an outer border that the library traces with OpenCV's border following
(``cv::findContours`` with ``RETR_EXTERNAL``) on a canvas it fills itself. The package sizes
those buffers with the bound proved in ``traced_border_bound``, applied to the smallest box that
provably holds every pixel the library sets on that canvas.

The argument, for one outer border of an 8-connected region R traced on an image whose set
pixels all lie in a box of w x h pixels (the canvas itself, or a smaller box), so that every pixel
outside the box is background:

Steps. Border following stands on a pixel, turns from the neighbour it came from to the first
neighbour in R, and steps there. With ``CHAIN_APPROX_NONE`` it writes one point per step (a
region of a single pixel gives one point); ``CHAIN_APPROX_SIMPLE`` writes only the points where
the direction of the step changes, a subset of those. So bounding the number S of steps bounds
both. The step taken next depends only on the step just taken, and that step is the only one
that leads to it, so the steps of one border form one cycle of a permutation: no step (p to q)
occurs twice.

(a) S <= 2(|R| - 1). Two steps can cross only as the two diagonals of a 2 x 2 block of region
pixels, and such diagonal steps belong to the small cycles inside the block, never to an outer
border. So the steps of an outer border are the edges of a plane graph on the V <= |R| pixels it
visits, and the walk is the boundary of the graph's outer face. The walk passes an edge twice only
when the edge is a bridge; every other edge it passes once, and that edge borders an inner face
of at least 3 edges. With F faces, Euler's formula gives V - 1 = E - (F - 1), the inner faces need
F - 1 <= c / 3 of the c edges passed once, so S = 2b + c <= 2(b + c - c / 3) <= 2(V - 1).

(b) S <= 2|O| + 2(w + h), where O is the background inside the box that is 4-connected to the
outside (the background around the region's outer border). The pixels the walk visits are, in
order, the region pixels met along the closed boundary between R and O, one visit for each run of
consecutive pixel sides of one pixel on that boundary; so S is at most the number of sides of R
facing O or the outside of the box. The box's border has 2(w + h) pixel sides in all. Each pixel
of O is 4-connected to the outside, so the graph of O's pixels and the outside has a spanning tree
of |O| edges, which takes up at least 2|O| - t of the 4|O| sides of O's pixels, t being the edges
to the outside; O's pixels therefore face R on at most 2|O| + t sides, and t sides of the box's
border are not R's.

With |R| + |O| <= w * h, the smaller of (a) and (b) is at most w * h + w + h - 1. For all outer
borders traced in one image together, summing (a) over the regions (at most 2|R_k| - 1 each)
and (b) over the same O gives w * h + w + h.

The bound is close to what shapes reach: a comb (a row with one-pixel teeth hanging from every
other column) or a one-pixel spiral traced with ``CHAIN_APPROX_NONE`` comes within w + h
points of it, and among all images of 4 x 4, 5 x 4, 6 x 4 and 5 x 5 pixels the
longest outer border stays 6 or 7 points below it.
"""

import numpy as np

__all__ = ["traced_border_bound", "traced_borders_bound"]


def traced_border_bound(width, height):
    """Most points one outer border traced by ``cv::findContours`` can have, on a canvas (or in a
    box that holds every set pixel) of ``width`` x ``height`` pixels: width * height + width +
    height - 1, or 0 for an empty box. Holds for ``CHAIN_APPROX_NONE`` and, a fortiori,
    ``CHAIN_APPROX_SIMPLE``. The proof is in this module's documentation.
    """
    if width <= 0 or height <= 0:
        return 0
    return width * height + width + height - 1


def traced_borders_bound(width, height):
    """Most points that all outer borders traced in one ``width`` x ``height`` image (or box that
    holds every set pixel) can have together: width * height + width + height, or 0.
    """
    if width <= 0 or height <= 0:
        return 0
    return width * height + width + height


# Boxes are (x0, y0, x1, y1), inclusive pixel coordinates, or None for no pixel at all.


def box_of_points(*point_arrays):
    """The bounding box of every point of the given (n, 2) arrays, or None if there is none."""
    arrays = [a for a in point_arrays if len(a)]
    if not arrays:
        return None
    points = np.concatenate(arrays)
    (x0, y0), (x1, y1) = points.min(axis=0), points.max(axis=0)
    return int(x0), int(y0), int(x1), int(y1)


def clip_box(box, width, height):
    """The part of ``box`` inside a canvas of width x height, or None."""
    if box is None:
        return None
    x0, y0, x1, y1 = max(box[0], 0), max(box[1], 0), min(box[2], width - 1), min(box[3], height - 1)
    if x0 > x1 or y0 > y1:
        return None
    return x0, y0, x1, y1


def intersect_boxes(a, b):
    if a is None or b is None:
        return None
    x0, y0, x1, y1 = max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])
    if x0 > x1 or y0 > y1:
        return None
    return x0, y0, x1, y1


def grow_box(box, margin):
    if box is None:
        return None
    return box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin


def box_size(box):
    if box is None:
        return 0, 0
    return box[2] - box[0] + 1, box[3] - box[1] + 1


def border_bound_in(box):
    return traced_border_bound(*box_size(box))


def borders_bound_in(box):
    return traced_borders_bound(*box_size(box))


def closing_box(box, width, height, radius):
    """A box holding the closing, with a square of side 2 * radius + 1 centred on its anchor, of
    a set that lies in ``box``, on a width x height canvas.

    The dilation reaches at most ``radius`` past the box, and the erosion keeps a pixel only when
    the whole square around it lies in the dilation, so nothing past the box survives; except
    that the erosion counts the outside of the canvas as set, so on a side of the box at most
    ``radius`` pixels from the canvas edge the closing may reach the edge.
    """
    box = clip_box(box, width, height)
    if box is None:
        return None
    x0, y0, x1, y1 = box
    return (
        0 if x0 <= radius else x0,
        0 if y0 <= radius else y0,
        width - 1 if x1 >= width - 1 - radius else x1,
        height - 1 if y1 >= height - 1 - radius else y1,
    )


def semantic_seg_box(probability_map, geometry, threshold):
    """A box of the image canvas that holds every region the semantic-segmentation pass draws.

    The pass traces the map's regions above ``threshold``, so their points lie in the bounding
    box of those pixels; it maps each point into the image with a mapping that is
    non-decreasing in x and in y when both scales are finite and non-negative, so the mapped
    contours, and the regions filled from them, lie in the mapped box. The mapped corners are
    computed in double precision and widened by a pixel each way to cover the library's float32
    rounding and truncation; with coordinates beyond 2^22 (where float32 rounding could exceed
    that) or a scale that is not finite and non-negative, the whole canvas is used.
    """
    # A superset of the pixels the library binarises to foreground: NaN and ties included.
    foreground = ~(probability_map <= np.float32(threshold))
    rows = np.flatnonzero(foreground.any(axis=1))
    if rows.size == 0:
        return None
    columns = np.flatnonzero(foreground.any(axis=0))
    g = geometry
    x0, x1 = _mapped_range(
        columns[0], columns[-1], g.roiLeft, g.roiWidth, g.maskRoiLeft, g.maskRoiWidth, g.imageWidth
    )
    y0, y1 = _mapped_range(
        rows[0], rows[-1], g.roiTop, g.roiHeight, g.maskRoiTop, g.maskRoiHeight, g.imageHeight
    )
    return clip_box((x0, y0, x1, y1), g.imageWidth, g.imageHeight)


_FLOAT32_SAFE = 2**22


def _mapped_range(low, high, offset, size, mask_offset, mask_size, canvas_size):
    """The image coordinates that map coordinates low to high can land on, along one axis."""
    magnitudes = (abs(offset) + abs(size), abs(mask_offset), int(high) + 1)
    if mask_size <= 0 or size < 0 or max(magnitudes) >= _FLOAT32_SAFE:
        return 0, canvas_size - 1
    scale = size / mask_size

    def to_image(value):
        return offset + min(max((value - mask_offset) * scale, 0.0), float(size))

    return int(np.floor(to_image(low))) - 1, int(np.ceil(to_image(high))) + 1


def region_count_bound(probability_map, threshold):
    """Most regions the map can have above ``threshold``: one pixel each at least, and no two in
    one 2 x 2 block, since the pixels of a block are 8-connected.
    """
    height, width = probability_map.shape
    pixels = int(np.count_nonzero(~(probability_map <= np.float32(threshold))))
    return min(pixels, ((height + 1) // 2) * ((width + 1) // 2))
