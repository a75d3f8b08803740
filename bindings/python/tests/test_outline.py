"""Outlines along pixel edges: exact rings, validity for shapely, and pixels by the COCO rule."""

import numpy as np
import pytest
from geometry import centre_rasterise, sigmoid_map

import quorbel
from conftest import requires
from quorbel import outline

shapely = pytest.importorskip("shapely.geometry")


def as_shapely(polygons):
    parts = [shapely.Polygon(p[0], p[1:]) for p in polygons]
    return parts[0] if len(parts) == 1 else shapely.MultiPolygon(parts)


def lists(polygons):
    return [[ring.tolist() for ring in polygon] for polygon in polygons]


def mask_of(rows):
    return np.array([[c == "#" for c in row] for row in rows], dtype=np.uint8)


@pytest.mark.parametrize(
    "rows, origin, expected",
    [
        (["#"], (3, 2), [[[[3, 2], [4, 2], [4, 3], [3, 3]]]]),
        # Pixels touching only at a corner: two polygons that meet at that point.
        (
            ["#.", ".#"],
            (0, 0),
            [[[[0, 0], [1, 0], [1, 1], [0, 1]]], [[[1, 1], [2, 1], [2, 2], [1, 2]]]],
        ),
        (
            [".#", "#."],
            (0, 0),
            [[[[1, 0], [2, 0], [2, 1], [1, 1]]], [[[0, 1], [1, 1], [1, 2], [0, 2]]]],
        ),
        # A hole, running the other way round.
        (
            ["###", "#.#", "###"],
            (0, 0),
            [[[[0, 0], [3, 0], [3, 3], [0, 3]], [[1, 1], [1, 2], [2, 2], [2, 1]]]],
        ),
        # A ring closed only through a corner: its hole touches the shell there.
        (
            [".###", "#..#", "#..#", "####"],
            (0, 0),
            [
                [
                    [[1, 0], [4, 0], [4, 4], [0, 4], [0, 1], [1, 1]],
                    [[1, 1], [1, 3], [3, 3], [3, 1]],
                ]
            ],
        ),
        # Concave corners and a straight run: only the corners are kept.
        (
            ["####", "#...", "##.."],
            (10, 20),
            [[[[10, 20], [14, 20], [14, 21], [11, 21], [11, 22], [12, 22], [12, 23], [10, 23]]]],
        ),
    ],
)
def test_outline_of_small_masks(rows, origin, expected):
    polygons = outline.mask_outline(mask_of(rows), *origin)
    assert lists(polygons) == expected
    assert as_shapely(polygons).is_valid


def test_an_empty_mask_has_no_outline():
    assert outline.mask_outline(np.zeros((3, 4), dtype=np.uint8)) == []


def test_random_masks_give_valid_outlines_of_exactly_their_pixels():
    rng = np.random.default_rng(7)
    for _ in range(1500):
        height, width = rng.integers(1, 13, size=2)
        mask = (rng.random((height, width)) < rng.uniform(0.2, 0.85)).astype(np.uint8)
        polygons = outline.mask_outline(mask, 5, 9)
        if not mask.any():
            assert polygons == []
            continue
        shape = as_shapely(polygons)
        assert shape.is_valid, mask
        assert shape.area == mask.sum()
        assert (centre_rasterise(polygons, width, height, 5, 9) == mask.astype(bool)).all()
        for polygon in polygons:
            for k, ring in enumerate(polygon):
                assert shapely.LinearRing(ring).is_ccw == (k == 0)
                assert tuple(ring[0]) == min(map(tuple, ring), key=lambda p: (p[1], p[0]))
                step = np.roll(ring, -1, axis=0) - ring
                # Edges alternate between horizontal and vertical: no collinear corner.
                assert (np.count_nonzero(step, axis=1) == 1).all()
                assert ((step[:, 0] == 0) != (np.roll(step, -1, axis=0)[:, 0] == 0)).all()
        rows, columns = np.flatnonzero(mask.any(axis=1)), np.flatnonzero(mask.any(axis=0))
        box = mask[rows[0] : rows[-1] + 1, columns[0] : columns[-1] + 1]
        pixels, left, top = outline.polygon_mask(polygons, 100, 100)
        assert (left, top) == (5 + columns[0], 9 + rows[0])
        assert pixels.tolist() == box.tolist()


@pytest.fixture(scope="module")
def contours():
    """The contours the library traces in a set of real-looking maps."""
    rng = np.random.default_rng(24)
    found = []
    for _ in range(12):
        found += [c for c, _ in quorbel.post_process_one_mask_for_semantic_seg(sigmoid_map(rng))]
    return found


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
def test_contour_outlines_cover_the_library_fill(contours):
    necks = 0
    for contour in contours:
        mask, left, top = outline.contour_mask(contour)
        polygons = outline.contour_outline(contour)
        necks += len(polygons) > 1
        assert all(len(polygon) == 1 for polygon in polygons)
        assert as_shapely(polygons).is_valid
        window = centre_rasterise(polygons, mask.shape[1], mask.shape[0], left, top)
        assert (window == mask.astype(bool)).all()
        # Back to pixels by the package's own rasteriser, and to the library's contour.
        pixels, *origin = outline.polygon_mask(polygons, 160, 120)
        assert origin == [left, top] and pixels.tolist() == mask.tolist()
        (back,) = outline.mask_contours(mask, left, top)
        assert back.tolist() == contour.tolist()
    assert necks > 10  # the maps do have necks to split


def test_contour_mask_is_the_library_fill_of_the_bounding_box():
    mask, left, top = outline.contour_mask(np.array([[4, 7], [8, 7], [4, 11]]))
    assert (left, top) == (4, 7)
    assert mask.tolist() == [
        [1, 1, 1, 1, 1],
        [1, 1, 1, 1, 0],
        [1, 1, 1, 0, 0],
        [1, 1, 0, 0, 0],
        [1, 0, 0, 0, 0],
    ]
    assert outline.contour_mask(np.zeros((0, 2), dtype=np.int32))[0].shape == (0, 0)


PENTAGRAM = np.array([[20, 2], [9, 35], [37, 14], [3, 14], [31, 35]])


def test_a_self_crossing_contour_fills_with_a_hole_and_cuts_into_hole_free_pieces():
    mask, left, top = outline.contour_mask(PENTAGRAM)
    polygons = outline.mask_outline(mask, left, top)
    assert [len(polygon) for polygon in polygons] == [2]
    assert as_shapely(polygons).is_valid
    pieces = outline.hole_free_pieces(mask, left, top)
    assert len(pieces) == 2
    assert all(shapely.Polygon(piece).is_valid for piece in pieces)
    window = centre_rasterise([[p] for p in pieces], mask.shape[1], mask.shape[0], left, top)
    assert (window == mask.astype(bool)).all()


@pytest.mark.parametrize(
    "polygons, expected",
    [
        # COCO-style points, real numbers: a pixel is in when its centre is.
        ([[[0.4, 0.4], [3.6, 0.4], [3.6, 1.6], [0.4, 1.6]]], ([[1, 1, 1, 1], [1, 1, 1, 1]], 0, 0)),
        # A centre on an edge is in when the inside lies to its right or below.
        ([[[1, 1], [4, 1], [1, 4]]], ([[1, 1], [1, 0]], 1, 1)),
        # A hole is left out; two polygons are united; the image clips.
        (
            [[[0, 0], [3, 0], [3, 3], [0, 3]], [[1, 1], [2, 1], [2, 2], [1, 2]]],
            ([[1, 1, 1], [1, 0, 1], [1, 1, 1]], 0, 0),
        ),
        ([[[-5, -5], [2, -5], [2, 1], [-5, 1]]], ([[1, 1]], 0, 0)),
        ([[[0, 0], [0, 0], [0, 0]]], ([], 0, 0)),
    ],
)
def test_polygon_mask_keeps_the_pixels_whose_centre_is_inside(polygons, expected):
    mask, left, top = outline.polygon_mask([polygons], 10, 10)
    assert (mask.tolist(), left, top) == expected


def test_polygon_mask_unites_polygons():
    mask, left, top = outline.polygon_mask(
        [[[[0, 0], [2, 0], [2, 1], [0, 1]]], [[[1, 0], [3, 0], [3, 2], [1, 2]]]], 10, 10
    )
    assert (mask.tolist(), left, top) == ([[1, 1, 1], [0, 1, 1]], 0, 0)


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
def test_many_fills_outlines_and_tracings_in_one_pass_equal_each_alone(contours):
    rng = np.random.default_rng(11)
    noise = [
        ((rng.random(rng.integers(1, 12, size=2)) < 0.6).astype(np.uint8), k, 2 * k)
        for k in range(200)
    ]
    empty = np.zeros((0, 2), dtype=np.int32)
    batch = contours + [PENTAGRAM, empty, np.array([[3, 4]])]
    masks = outline.contour_masks(batch)
    for contour, (mask, left, top) in zip(batch, masks, strict=True):
        alone, *origin = outline.contour_mask(contour)
        assert (mask.tolist(), left, top) == (alone.tolist(), *origin)
    for many in (masks, noise):
        outlines = outline.mask_outlines(many)
        assert [lists(o) for o in outlines] == [lists(outline.mask_outline(*m)) for m in many]
        traced = outline.masks_contours(many)
        assert [[c.tolist() for c in found] for found in traced] == [
            [c.tolist() for c in outline.mask_contours(*m)] for m in many
        ]
