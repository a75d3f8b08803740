"""Regions as polygons along their pixels' edges, and polygons back to pixels and contours.

The convention: pixel (x, y) is the unit square [x, x + 1] x [y, y + 1], so pixel edges lie on
integer coordinates and a pixel's centre on half-integers; x grows to the right, y downwards. A
region's outline runs along the edges between its pixels and the others: a 1-pixel region is
its unit square, and a reader that keeps the pixels whose centre lies inside a polygon (the COCO
rule) gets back exactly the region's pixels.

An outline is a list of polygons, one per 4-connected piece of the region, each a list of rings
(the shell first, then its holes). A ring is an (n, 2) int32 array of its corner points, the
first point not repeated, starting at the ring's top-left corner; no three consecutive points
are collinear. Shells run counter-clockwise in the x, y plane (a positive shoelace area; they
look clockwise on a screen, whose y points down) and holes the other way. Two pixels that touch
only at a corner (a one-pixel neck) are split there: when they belong to different 4-connected
pieces, into two polygons touching at that point; when one piece joins them elsewhere, the
corner becomes a point where a hole touches its shell. Every polygon is therefore valid as
simple-features geometry (GeoJSON, shapely): simple rings, meeting only at isolated points,
with a connected interior.

The fill of one contour by the library has a hole only where the contour crosses itself (the
fill keeps a pixel covered an odd number of times); the contours that the library traces from
a map never do, so their outlines are shells alone. ``hole_free_pieces`` cuts a region with
holes into pieces without any, for formats whose polygons cannot hold holes (COCO).

``contour_masks``, ``mask_outlines`` and ``masks_contours`` do for many regions what
``contour_mask``, ``mask_outline`` and ``mask_contours`` do for one, in one pass over a canvas
that holds the regions' boxes side by side, a pixel apart; the results are the same.

``mask_rle`` and ``rle_mask`` give and read COCO's run-length form of a region's pixels: the
lengths of alternating runs of 0 and 1 over the image's pixels taken column after column, each
from top to bottom, the first run one of 0 (of length 0 when the first pixel is set).
"""

from typing import List, Optional, Sequence, Tuple

import numpy as np

from ._functions import (
    gen_mask_on_image_according_to_contours,
    post_process_one_mask_for_semantic_seg,
)

__all__ = [
    "Ring",
    "Polygon",
    "contour_mask",
    "mask_outline",
    "contour_outline",
    "contour_masks",
    "mask_outlines",
    "hole_free_pieces",
    "polygon_mask",
    "mask_contours",
    "masks_contours",
    "mask_rle",
    "rle_mask",
]

Ring = np.ndarray
Polygon = List[np.ndarray]

# Travel directions along pixel edges: east (+x), south (+y), west (-x), north (-y).
_EAST, _SOUTH, _WEST, _NORTH = 0, 1, 2, 3

# A vertex's code says which of its four pixels are set: 1 north-west, 2 north-east, 4 south-west,
# 8 south-east. At a corner the outline turns: the direction it arrives in and the one it leaves
# in, with the interior on its left in the x, y plane (on the right on a screen).
_TURNS = {
    1: (_SOUTH, _WEST),
    2: (_WEST, _NORTH),
    4: (_EAST, _SOUTH),
    8: (_NORTH, _EAST),
    14: (_EAST, _NORTH),
    13: (_SOUTH, _EAST),
    11: (_NORTH, _WEST),
    7: (_WEST, _SOUTH),
}
# The two diagonal codes pass twice; first as separate corners of each set pixel, then, after the
# swap of their departures, as corners of the unset pixels that join the two set ones.
_SADDLES = {9: ((_SOUTH, _WEST), (_NORTH, _EAST)), 6: ((_WEST, _NORTH), (_EAST, _SOUTH))}


def _tables():
    arrive = np.full((2, 16), -1, dtype=np.int64)
    leave = np.full((2, 16), -1, dtype=np.int64)
    for code, (into, out) in _TURNS.items():
        arrive[0, code], leave[0, code] = into, out
    for code, pieces in _SADDLES.items():
        for k, (into, out) in enumerate(pieces):
            arrive[k, code], leave[k, code] = into, out
    return arrive, leave


_ARRIVE, _LEAVE = _tables()
_IS_SADDLE = _ARRIVE[1] >= 0


def contour_mask(contour: np.ndarray) -> Tuple[np.ndarray, int, int]:
    """The pixels the library fills for one contour: a 0/1 uint8 mask of the contour's bounding
    box and the box's left and top. An empty contour gives an empty mask."""
    points = np.asarray(contour, dtype=np.int64).reshape(-1, 2)
    if len(points) == 0:
        return np.zeros((0, 0), dtype=np.uint8), 0, 0
    low, high = points.min(axis=0), points.max(axis=0)
    width, height = (high - low + 1).tolist()
    mask = np.ones((height, width), dtype=np.uint8)
    gen_mask_on_image_according_to_contours(mask, [(points - low).astype(np.int32)])
    return mask, int(low[0]), int(low[1])


def _corners(mask: np.ndarray):
    """The corner vertices of a mask's outline, row after row, with their codes."""
    padded = np.zeros((mask.shape[0] + 2, mask.shape[1] + 2), dtype=np.uint8)
    padded[1:-1, 1:-1] = mask != 0
    nw, ne, sw, se = padded[:-1, :-1], padded[:-1, 1:], padded[1:, :-1], padded[1:, 1:]
    # A vertex is a corner (a code of ``_TURNS`` or ``_SADDLES``) unless its pixels are alike
    # along each row or along each column; byte operations over the whole mask find them
    # quicker than a look-up of every vertex's code.
    corner = ((nw ^ ne) | (sw ^ se)) & ((nw ^ sw) | (ne ^ se))
    # Found in the flat mask, as booleans: much quicker than numpy's 2-D nonzero of bytes.
    ys, xs = np.divmod(np.flatnonzero(corner.view(bool)), corner.shape[1])
    return xs, ys, nw[ys, xs] | ne[ys, xs] << 1 | sw[ys, xs] << 2 | se[ys, xs] << 3


class _Pieces:
    """Every pass of the outline through a corner (two at a diagonal vertex), and where each
    leads: the next corner along its departure, entered in that direction."""

    def __init__(self, xs: np.ndarray, ys: np.ndarray, codes: np.ndarray):
        count = len(xs)
        self.saddles = np.flatnonzero(_IS_SADDLE[codes])
        self.corner = np.concatenate((np.arange(count), self.saddles))
        second = np.zeros(len(self.corner), dtype=np.int64)
        second[count:] = 1
        self.arrive = _ARRIVE[second, codes[self.corner]]
        self.leave = _LEAVE[second, codes[self.corner]]
        # Along a row the next corner is the next in row order; along a column, in column order.
        by_column = np.lexsort((ys, xs))
        rank = np.empty(count, dtype=np.int64)
        rank[by_column] = np.arange(count)
        ahead = np.minimum(np.arange(count) + 1, count - 1)
        self.next_corner = np.stack(
            (
                ahead,
                by_column[np.minimum(rank + 1, count - 1)],
                np.arange(count) - 1,
                by_column[rank - 1],
            )
        )
        self.entry = np.full((count, 4), -1, dtype=np.int64)
        self.entry[self.corner, self.arrive] = np.arange(len(self.corner))

    def successors(self) -> np.ndarray:
        target = self.next_corner[self.leave, self.corner]
        return self.entry[target, self.leave]

    def join_saddles(self, which: np.ndarray) -> None:
        """Turns the given diagonal vertices (indices into ``saddles``) from corners of the set
        pixels into corners of the unset ones: the two passes swap their departures."""
        first = self.saddles[which]
        second = len(self.corner) - len(self.saddles) + which
        self.leave[first], self.leave[second] = self.leave[second], self.leave[first].copy()


def _cycles(successor: np.ndarray) -> List[List[int]]:
    """The cycles of a permutation, each from its smallest index."""
    following = successor.tolist()
    seen = bytearray(len(following))
    cycles = []
    for start in range(len(following)):
        if seen[start]:
            continue
        cycle = []
        j = start
        while not seen[j]:
            seen[j] = 1
            cycle.append(j)
            j = following[j]
        cycles.append(cycle)
    return cycles


def _labels(cycles: List[List[int]], count: int) -> np.ndarray:
    labels = np.empty(count, dtype=np.int64)
    labels[np.concatenate(cycles)] = np.repeat(np.arange(len(cycles)), [len(c) for c in cycles])
    return labels


def _inside(point: Tuple[float, float], ring: np.ndarray) -> bool:
    """Whether a point off every grid line lies inside a ring (a ray to the right crosses it an
    odd number of times; only the vertical edges can cross)."""
    x0, y0 = ring[:, 0], ring[:, 1]
    y1 = np.roll(y0, -1)
    crosses = ((y0 > point[1]) != (y1 > point[1])) & (x0 > point[0])
    return bool(np.count_nonzero(crosses) % 2)


def _polygons(rings: List[np.ndarray], areas: np.ndarray, starts: np.ndarray) -> List[Polygon]:
    """Shells (positive area) with the holes each one holds: a hole goes to the smallest shell
    around the centre of a pixel just inside the hole's first edge, which lies in the shell's
    piece."""
    shells = np.flatnonzero(areas > 0)
    polygons = {int(s): [rings[s]] for s in shells}
    for hole in np.flatnonzero(areas < 0):
        x, y = rings[hole][0]
        dx, dy = ((1, 0), (0, 1), (-1, 0), (0, -1))[starts[hole]]
        centre = (x + (dx - dy) / 2, y + (dy + dx) / 2)
        around = [s for s in shells if _inside(centre, rings[s])]
        owner = min(around, key=lambda s: areas[s])
        polygons[int(owner)].append(rings[hole])
    return [polygons[int(s)] for s in shells]


def mask_outline(mask: np.ndarray, left: int = 0, top: int = 0) -> List[Polygon]:
    """The outline of a mask's non-zero pixels along their edges, as polygons of rings (see the
    module's notes), with pixel (column c, row r) of the mask at (left + c, top + r). Polygons
    come in the order of their shells' top-left corners, row by row."""
    xs, ys, codes = _corners(mask)
    if len(xs) == 0:
        return []
    pieces = _Pieces(xs, ys, codes)
    successor = pieces.successors()
    cycles = _cycles(successor)
    if len(pieces.saddles):
        # Where both pixels of a diagonal belong to one 4-connected piece, its separate corners
        # lie on one ring; joining them there splits that ring into a shell and a hole (or two
        # holes) that touch at the vertex, instead of a ring that touches itself.
        labels = _labels(cycles, len(successor))
        same = labels[pieces.saddles] == labels[len(xs) : len(pieces.corner)]
        if same.any():
            pieces.join_saddles(np.flatnonzero(same))
            successor = pieces.successors()
            cycles = _cycles(successor)
    # The rings' pieces one after the other, each ring turned to start at its top-left corner
    # (the first of its points in row order), and the rings in the order of those corners.
    lengths = np.array([len(c) for c in cycles])
    offsets = np.cumsum(lengths) - lengths
    ring = np.repeat(np.arange(len(cycles)), lengths)
    flat = np.concatenate(cycles)
    px, py = xs[pieces.corner], ys[pieces.corner]
    key = py[flat] * (mask.shape[1] + 1) + px[flat]
    first = np.lexsort((key, ring))[offsets]
    turn = np.arange(len(flat)) - offsets[ring] + first[ring] - offsets[ring]
    flat = flat[turn % lengths[ring] + offsets[ring]]
    following = successor[flat]
    areas = np.bincount(ring, weights=px[flat] * py[following] - px[following] * py[flat])
    points = np.column_stack((px[flat] + left, py[flat] + top)).astype(np.int32)
    rings = np.split(points, offsets[1:])
    order = np.argsort(key[first], kind="stable").tolist()
    rings, areas = [rings[k] for k in order], areas[order]
    if not (areas < 0).any():
        return [[r] for r in rings]
    return _polygons(rings, areas, pieces.leave[flat[offsets]][order])


def contour_outline(contour: np.ndarray) -> List[Polygon]:
    """The outline of the pixels the library fills for one contour (``contour_mask``)."""
    mask, left, top = contour_mask(contour)
    return mask_outline(mask, left, top)


class _Sheet:
    """Boxes of the given (height, width) sizes laid out on one canvas in rows, a pixel apart
    (so that no two share a pixel, an outline vertex or a corner), to work on them in one
    pass: ``left[i]``, ``top[i]`` is box i's place on the canvas."""

    def __init__(self, sizes: Sequence[Tuple[int, int]]):
        count = len(sizes)
        heights = np.array([h for h, _ in sizes], dtype=np.int64).reshape(count)
        widths = np.array([w for _, w in sizes], dtype=np.int64).reshape(count)
        # Rows about as long as the sheet is high, tallest boxes first: little room is lost.
        room = int(np.sum((heights + 1) * (widths + 1)))
        self.width = max(int(widths.max(initial=0)) + 1, int(room**0.5) + 1)
        self.left = np.zeros(count, dtype=np.int64)
        self.top = np.zeros(count, dtype=np.int64)
        x = y = row_height = 0
        for i in np.argsort(-heights, kind="stable").tolist():
            if x + widths[i] + 1 > self.width:
                x, y, row_height = 0, y + row_height, 0
            self.left[i], self.top[i] = x, y
            x += int(widths[i]) + 1
            row_height = max(row_height, int(heights[i]) + 1)
        self.height = y + row_height
        self.sizes = sizes

    def views(self, canvas: np.ndarray) -> List[np.ndarray]:
        return [
            canvas[t : t + h, x : x + w]
            for (h, w), x, t in zip(self.sizes, self.left.tolist(), self.top.tolist())
        ]

    def owners(self, points: np.ndarray) -> np.ndarray:
        """The box each canvas point (x, y) lies in or on the edge of: the last box that starts
        at or before it in its row of boxes, the row being the last that starts at or above."""
        rows = np.unique(self.top)
        by_place = np.lexsort((self.left, self.top))
        place = np.searchsorted(rows, self.top[by_place]) * (self.width + 1) + self.left[by_place]
        row = np.searchsorted(rows, points[:, 1], side="right") - 1
        return by_place[np.searchsorted(place, row * (self.width + 1) + points[:, 0], "right") - 1]


def contour_masks(contours: Sequence[np.ndarray]) -> List[Tuple[np.ndarray, int, int]]:
    """``contour_mask`` of every contour, from one call of the library: their boxes laid out
    on one canvas, each contour moved into its box. The masks are views of that canvas."""
    boxes = []
    for contour in contours:
        points = np.asarray(contour, dtype=np.int64).reshape(-1, 2)
        if len(points) == 0:
            boxes.append((points, 0, 0, 0, 0))
            continue
        low, high = points.min(axis=0), points.max(axis=0)
        boxes.append((points, int(low[0]), int(low[1]), *(high - low + 1).tolist()[::-1]))
    sheet = _Sheet([(h, w) for _, _, _, h, w in boxes])
    if sheet.height == 0:
        return [(np.zeros((0, 0), dtype=np.uint8), 0, 0) for _ in boxes]
    canvas = np.ones((sheet.height, sheet.width), dtype=np.uint8)
    moved = [
        (points - [x, y] + [left, top]).astype(np.int32)
        for (points, x, y, _, _), left, top in zip(boxes, sheet.left.tolist(), sheet.top.tolist())
        if len(points)
    ]
    gen_mask_on_image_according_to_contours(canvas, moved)
    return [(view, x, y) for view, (_, x, y, _, _) in zip(sheet.views(canvas), boxes)]


def mask_outlines(masks: Sequence[Tuple[np.ndarray, int, int]]) -> List[List[Polygon]]:
    """``mask_outline`` of every (mask, left, top), from one pass over a canvas that holds the
    masks side by side."""
    sheet = _Sheet([mask.shape for mask, _, _ in masks])
    canvas = np.zeros((sheet.height, sheet.width), dtype=np.uint8)
    for view, (mask, _, _) in zip(sheet.views(canvas), masks):
        view[...] = mask != 0
    polygons = mask_outline(canvas)
    outlines: List[List[Polygon]] = [[] for _ in masks]
    if not polygons:
        return outlines
    owners = sheet.owners(np.array([polygon[0][0] for polygon in polygons]))
    shifts = [
        np.array([x - sheet.left[i], y - sheet.top[i]], dtype=np.int32)
        for i, (_, x, y) in enumerate(masks)
    ]
    for polygon, owner in zip(polygons, owners.tolist()):
        outlines[owner].append([ring + shifts[owner] for ring in polygon])
    return outlines


def hole_free_pieces(mask: np.ndarray, left: int = 0, top: int = 0) -> List[np.ndarray]:
    """The outline of a mask's pixels as shells alone, whose pixels together are the mask's: a
    region with a hole is cut along the column line through the hole's top-left corner, which
    opens that hole on both sides and makes no new one, until no hole is left."""
    pieces: List[np.ndarray] = []
    pending = [(mask, left)]
    while pending:
        part, part_left = pending.pop()
        polygons = mask_outline(part, part_left, top)
        holes = [polygon[1] for polygon in polygons if len(polygon) > 1]
        if not holes:
            pieces += [polygon[0] for polygon in polygons]
            continue
        cut = int(holes[0][0, 0]) - part_left
        pending += [(part[:, cut:], part_left + cut), (part[:, :cut], part_left)]
    return pieces


# What the readers' work takes per crossing of a row by an edge, and per pixel of an entry's box
# (the box's arrays here and the library's tracing of it), in bytes.
_CROSSING_BYTES = 96
_PIXEL_BYTES = 32


def _afford(needed: int, room: Optional[int]) -> None:
    """Raises ``MemoryError`` before the work when it would take more than ``room`` bytes."""
    if room is not None and needed > room:
        raise MemoryError(
            f"it needs {needed / 2**30:.1f} GiB, more than the {room / 2**30:.1f} GiB free"
        )


def _within(values: np.ndarray, size: int) -> np.ndarray:
    return np.minimum(np.maximum(values, 0), size).astype(np.int64)


def polygon_mask(
    polygons: Sequence[Sequence[np.ndarray]], width: int, height: int, room: Optional[int] = None
) -> Tuple[np.ndarray, int, int]:
    """The pixels whose centre lies inside any of the polygons (the COCO rule), clipped to a
    width x height image: a 0/1 uint8 mask of the pixels' bounding box and its left and top.

    Each polygon is a sequence of rings of x, y points (any real numbers); inside a polygon a
    point is inside when a ray from it crosses its rings an odd number of times, so holes are
    left out; a centre on an edge counts when the polygon's inside lies to its right or below
    it. With ``room``, a ``MemoryError`` is raised before any large array is made when the
    work and the tracing of its result (``mask_contours``) would take more than that many
    bytes."""
    edges = []
    for polygon in polygons:
        for ring in polygon:
            points = np.asarray(ring, dtype=np.float64).reshape(-1, 2)
            edges.append(np.hstack((points, np.roll(points, -1, axis=0))))
    if not edges:
        return np.zeros((0, 0), dtype=np.uint8), 0, 0
    x0, y0, x1, y1 = np.concatenate(edges).T
    # Each edge crosses the row centres r + 0.5 in [min(y), max(y)).
    first = _within(np.ceil(np.minimum(y0, y1) - 0.5), height)
    last = _within(np.ceil(np.maximum(y0, y1) - 0.5), height)
    rows = last - first
    _afford(int(rows.sum()) * _CROSSING_BYTES, room)
    edge = np.repeat(np.arange(len(x0)), rows)
    row = np.arange(rows.sum()) - np.repeat(np.cumsum(rows) - rows, rows) + first[edge]
    centre = row + 0.5
    t = (centre - y0[edge]) / (y1[edge] - y0[edge])
    crossing = x0[edge] + t * (x1[edge] - x0[edge])
    # Per polygon, its crossings paired along each row bound the runs of centres inside.
    polygon_of_edge = np.repeat(
        np.arange(len(polygons)),
        [sum(len(np.asarray(r).reshape(-1, 2)) for r in p) for p in polygons],
    )[edge]
    order = np.lexsort((crossing, row, polygon_of_edge))
    row, crossing = row[order], crossing[order]
    start = _within(np.ceil(crossing[0::2] - 0.5), width)
    stop = _within(np.ceil(crossing[1::2] - 0.5), width)
    run_row = row[0::2]
    keep = stop > start
    start, stop, run_row = start[keep], stop[keep], run_row[keep]
    if len(start) == 0:
        return np.zeros((0, 0), dtype=np.uint8), 0, 0
    left, right = int(start.min()), int(stop.max())
    top, bottom = int(run_row.min()), int(run_row.max()) + 1
    _afford((bottom - top) * (right - left + 1) * _PIXEL_BYTES, room)
    counts = np.zeros((bottom - top, right - left + 1), dtype=np.int32)
    np.add.at(counts, (run_row - top, start - left), 1)
    np.add.at(counts, (run_row - top, stop - left), -1)
    mask = (np.cumsum(counts, axis=1)[:, :-1] > 0).astype(np.uint8)
    return mask, left, top


def mask_contours(mask: np.ndarray, left: int = 0, top: int = 0) -> List[np.ndarray]:
    """Contours whose fills by the library cover a mask's non-zero pixels: the outer contours
    the library traces around each 8-connected region (holes filled), largest first, in image
    coordinates."""
    if mask.size == 0 or not mask.any():
        return []
    height, width = mask.shape
    values = np.zeros((height + 2, width + 2), dtype=np.float32)
    values[1:-1, 1:-1] = mask != 0
    origin = np.array([left - 1, top - 1], dtype=np.int32)
    found = post_process_one_mask_for_semantic_seg(values, threshold=0.5)
    return [contour + origin for contour, _ in found]


def masks_contours(
    masks: Sequence[Tuple[np.ndarray, int, int]], room: Optional[int] = None
) -> List[List[np.ndarray]]:
    """``mask_contours`` of every (mask, left, top), from one call of the library on a canvas
    that holds the masks side by side; ``room`` as for ``polygon_mask``."""
    sheet = _Sheet([mask.shape for mask, _, _ in masks])
    _afford((sheet.height + 2) * (sheet.width + 2) * _PIXEL_BYTES, room)
    values = np.zeros((sheet.height + 2, sheet.width + 2), dtype=np.float32)
    for view, (mask, _, _) in zip(sheet.views(values[1:-1, 1:-1]), masks):
        view[...] = mask != 0
    found: List[List[np.ndarray]] = [[] for _ in masks]
    contours = [c - 1 for c, _ in post_process_one_mask_for_semantic_seg(values, threshold=0.5)]
    if not contours:
        return found
    owners = sheet.owners(np.array([contour[0] for contour in contours]))
    for contour, owner in zip(contours, owners.tolist()):
        _, left, top = masks[owner]
        shift = np.array([left - sheet.left[owner], top - sheet.top[owner]], dtype=np.int32)
        found[owner].append(contour + shift)
    return found


def mask_rle(mask: np.ndarray, left: int, top: int, width: int, height: int) -> List[int]:
    """The run-length counts of a mask's non-zero pixels placed at (left, top) in a width x
    height image (see the module's notes); pixels outside the image are left out. The counts add
    up to width x height; the last run is one of 1 when the last pixel is set."""
    x0, y0 = max(left, 0), max(top, 0)
    x1, y1 = min(left + mask.shape[1], width), min(top + mask.shape[0], height)
    total = width * height
    if x1 <= x0 or y1 <= y0:
        return [total]
    columns, rows = np.nonzero(mask[y0 - top : y1 - top, x0 - left : x1 - left].T)
    if len(columns) == 0:
        return [total]
    index = (columns + x0) * height + (rows + y0)
    breaks = np.flatnonzero(np.diff(index) != 1)
    starts = np.concatenate((index[:1], index[breaks + 1]))
    ends = np.concatenate((index[breaks] + 1, index[-1:] + 1))
    counts = np.empty(2 * len(starts) + 1, dtype=np.int64)
    counts[0] = starts[0]
    counts[1:-1:2] = ends - starts
    counts[2:-1:2] = starts[1:] - ends[:-1]
    counts[-1] = total - ends[-1]
    return counts[:-1].tolist() if counts[-1] == 0 else counts.tolist()


def rle_mask(
    counts: Sequence[int], width: int, height: int, room: Optional[int] = None
) -> Tuple[np.ndarray, int, int]:
    """The pixels that run-length counts over a width x height image set: a 0/1 uint8 mask of
    their bounding box and its left and top; ``room`` as for ``polygon_mask``. The counts are
    trusted to be non-negative and to add up to width x height."""
    lengths = np.asarray(counts, dtype=np.int64)
    ends = np.cumsum(lengths)[1::2]
    starts = ends - lengths[1::2]
    keep = ends > starts
    starts, ends = starts[keep], ends[keep]
    if len(starts) == 0:
        return np.zeros((0, 0), dtype=np.uint8), 0, 0
    # A run may go on from the foot of one column to the head of the next: cut it per column.
    first, last = starts // height, (ends - 1) // height
    spans = last - first + 1
    _afford(int(spans.sum()) * _CROSSING_BYTES, room)
    run = np.repeat(np.arange(len(starts)), spans)
    column = first[run] + np.arange(spans.sum()) - np.repeat(np.cumsum(spans) - spans, spans)
    head = np.maximum(starts[run], column * height) - column * height
    foot = np.minimum(ends[run], (column + 1) * height) - column * height
    left, top = int(column.min()), int(head.min())
    _afford((int(foot.max()) - top + 1) * (int(column.max()) - left + 1) * _PIXEL_BYTES, room)
    steps = np.zeros((int(foot.max()) - top + 1, int(column.max()) - left + 1), dtype=np.int32)
    np.add.at(steps, (head - top, column - left), 1)
    np.add.at(steps, (foot - top, column - left), -1)
    return (np.cumsum(steps, axis=0)[:-1] > 0).astype(np.uint8), left, top
