"""The traced-border bound that sizes the output buffers holds on the shapes that strain it most.

Each test computes the bound itself, w * h + w + h - 1 points for one outer border of a region
whose pixels lie in a w x h box, and checks what the library actually returns against it.
"""

import functools
import os
import signal
import subprocess
import sys

import numpy as np
import pytest

import helpers
import quorbel
from conftest import requires
from helpers import square

SEG = requires("PostProcessOneMaskForSemanticSeg")


def bound(width, height):
    return width * height + width + height - 1


def box_size(points):
    (x0, y0), (x1, y1) = points.min(axis=0), points.max(axis=0)
    return x1 - x0 + 1, y1 - y0 + 1


def semantic_seg(probabilities, geometry=None, max_contours=1):
    probabilities = np.ascontiguousarray(probabilities, dtype=np.float32)
    if geometry is None:
        geometry = quorbel.MaskGeometry.identity(*probabilities.shape)
    area_filter = quorbel.ContourAreaFilter(-1, -1, -1, -1, max_contours)
    return [
        r.contour
        for r in quorbel.post_process_one_mask_for_semantic_seg(
            probabilities, geometry, 0.5, area_filter
        )
    ]


@functools.lru_cache(maxsize=None)
def traced(shape, height, width):
    """The one outer border (every boundary pixel) of a shape from ``helpers``."""
    [outline] = semantic_seg(getattr(helpers, shape)(height, width))
    return outline


def test_the_bound():
    assert [
        quorbel.traced_border_bound(w, h) for w, h in [(1, 1), (4, 3), (2048, 2048), (0, 9)]
    ] == [
        2,
        18,
        2048 * 2048 + 4095,
        0,
    ]
    assert quorbel.traced_borders_bound(4, 3) == 19


@SEG
@pytest.mark.parametrize("height, width", [(3, 4), (4, 3)])
def test_no_small_image_has_a_longer_border(height, width):
    pixels = height * width
    images = (np.arange(1 << pixels)[:, None] >> np.arange(pixels)) & 1
    longest = 0
    for image in images.reshape(-1, height, width):
        lengths = [len(c) for c in semantic_seg(image, max_contours=pixels)]
        assert sum(lengths) <= bound(width, height) + 1  # all outer borders of one image
        longest = max([longest] + lengths)
    assert longest == 14 <= bound(width, height)


LARGE = [
    ("comb", 2048, 2048),  # 2048 x 2048: the size that matters for memory
    ("comb", 1023, 1535),  # odd width: the last tooth runs down the right edge too
    ("maze", 2048, 2048),  # a random tree of one-pixel passages
    ("spiral", 1024, 1536),
    ("zigzag_comb", 1023, 1536),  # every step of the border turns
    ("fishbone", 1201, 1023),
    ("diagonal_lattice", 1000, 1200),  # lines joined only at pixel corners
    ("checkerboard", 512, 768),
]


@SEG
@pytest.mark.parametrize("shape, height, width", LARGE)
def test_one_pixel_wide_shapes_stay_within_the_bound(shape, height, width):
    outline = traced(shape, height, width)
    assert len(outline) <= bound(width, height)
    assert outline.min() >= 0 and (outline.max(axis=0) < (width, height)).all()


@SEG
@pytest.mark.parametrize("shape", ["comb", "spiral"])
def test_the_bound_is_nearly_reached(shape):
    assert len(traced(shape, 1024, 1024)) > 0.998 * bound(1024, 1024)


@SEG
def test_a_region_scaled_up_into_the_image_stays_in_its_mapped_box():
    probabilities = np.zeros((64, 64), dtype=np.float32)
    probabilities[8:40, 8:40] = helpers.comb(32, 32)
    # The map's 64 x 64 cover the image rectangle at (200, 100) of 1600 x 1600: a scale of 25.
    geometry = quorbel.MaskGeometry(64, 64, 2048, 2048, 100, 200, 1600, 1600, 0, 0, 64, 64)
    [outline] = semantic_seg(probabilities, geometry)
    scale = np.float32(1600) / np.float32(64)
    low, high = (np.array([8, 39], dtype=np.float32) * scale).astype(np.int32)
    np.testing.assert_array_equal(outline.min(axis=0), (200 + low, 100 + low))
    np.testing.assert_array_equal(outline.max(axis=0), (200 + high, 100 + high))
    assert len(outline) <= bound(high - low + 1, high - low + 1)


@SEG
def test_many_regions_scaled_down_onto_each_other():
    probabilities = np.zeros((64, 96), dtype=np.float32)
    probabilities[::3, ::3] = 1.0  # 704 separate pixels
    probabilities[30:60, 10:70] = helpers.zigzag_comb(30, 60)
    geometry = quorbel.MaskGeometry(64, 96, 16, 24, 0, 0, 16, 24, 0, 0, 64, 96)
    outlines = semantic_seg(probabilities, geometry, max_contours=1000)
    # The comb took the place of 200 pixels and joined the 31 that touch it.
    assert len(outlines) == 704 - 200 - 31 + 1
    assert max(len(c) for c in outlines) <= bound(24, 16)


@requires("GenMaskOnImageAccordingToContours")
def test_a_filled_contour_sets_no_pixel_outside_its_points_box():
    # The boxes the buffers are sized for rest on this: checked on random, self-crossing
    # polygons that reach past the image on every side.
    rng = np.random.default_rng(7)
    for _ in range(300):
        polygon = rng.integers(-20, 84, size=(rng.integers(1, 12), 2))
        image = np.full((64, 64), 255, dtype=np.uint8)
        quorbel.gen_mask_on_image_according_to_contours(image, [polygon])
        rows, columns = np.nonzero(image)
        if rows.size:
            assert columns.min() >= polygon[:, 0].min() and columns.max() <= polygon[:, 0].max()
            assert rows.min() >= polygon[:, 1].min() and rows.max() <= polygon[:, 1].max()


# Contours traced keeping only the ends of straight runs.

ORGAN_SHAPES = [("zigzag_comb", 1023, 1536), ("maze", 1024, 1024), ("fishbone", 1201, 1023)]


@requires("PostProcessCompleteOrganOrPruneLesionContour")
@SEG
@pytest.mark.parametrize("shape, height, width", ORGAN_SHAPES)
def test_a_completed_organ_stays_within_the_bound_of_its_box(shape, height, width):
    organ = traced(shape, height, width)
    outline = quorbel.post_process_complete_organ_or_prune_lesion_contour(
        organ, [], width, height, True
    )
    assert len(outline) <= bound(*box_size(organ))
    assert (outline.min(axis=0) >= organ.min(axis=0)).all()
    assert (outline.max(axis=0) <= organ.max(axis=0)).all()
    if shape == "zigzag_comb":
        assert len(outline) > 0.66 * bound(width, height)  # nearly every point is kept


@requires("PostProcessCompleteOrganOrPruneLesionContour")
@SEG
def test_clipped_lesions_stay_within_the_bound_of_their_boxes():
    zigzag = traced("zigzag_comb", 300, 400)
    lesions = [zigzag, zigzag + (350, 350), traced("maze", 512, 512) + (-100, 300)]
    organ = square(0, 0, 599, 599)
    clipped = quorbel.post_process_complete_organ_or_prune_lesion_contour(
        organ, lesions, 600, 600, False
    )
    for lesion, outline in zip(lesions, clipped):
        inside = np.clip(lesion, 0, 599)
        assert len(outline) <= bound(*box_size(inside))
        assert (outline.min(axis=0) >= inside.min(axis=0)).all()
        assert (outline.max(axis=0) <= inside.max(axis=0)).all()


@requires("PostProcessContourWrap")
@pytest.mark.parametrize(
    "low, high, expected",
    [
        # 7 pixels from the canvas edge, the closing reaches it; 8 pixels away it does not.
        (7, 92, (0, 99)),
        (8, 91, (8, 91)),
    ],
)
def test_a_wrapping_outline_reaches_the_canvas_edge_only_from_near_it(low, high, expected):
    [wrapper, _] = quorbel.post_process_contour_wrap(
        [square(low, low, high, high), square(20, 20, 30, 30)], 100, 100
    )
    a, b = expected
    np.testing.assert_array_equal(wrapper.contour, [(a, a), (a, b), (b, b), (b, a)])


@requires("PostProcessContourWrap")
def test_a_long_wrapping_outline_stays_within_the_bound():
    # A saw with teeth wide and deep enough to survive the 15 x 15 closing, reaching the
    # canvas edges, around a small square.
    teeth = [(x + dx, 300 - dy) for x in range(2, 990, 40) for dx, dy in ((0, 0), (20, 280))]
    saw = np.array([(2, 398)] + teeth + [(997, 300), (997, 398)], dtype=np.int32)
    [wrapper, inner] = quorbel.post_process_contour_wrap(
        [saw, square(400, 350, 410, 360)], 400, 1000
    )
    assert (wrapper.state, inner.state) == (quorbel.WRAP_WRAPS, quorbel.WRAP_ABSORBED)
    assert 100 < len(wrapper.contour) <= bound(1000, 400)


GUARD_CHECK = """
import sys
import numpy as np
import conftest, quorbel
from quorbel import _functions
_functions._point_buffer = lambda points: conftest.guarded_point_buffer(7)
probabilities = np.zeros((8, 8), dtype=np.float32)
probabilities[2:5, 2:5] = 1.0  # traced as 8 points, one more than the buffer holds
quorbel.post_process_one_mask_for_semantic_seg(
    probabilities, quorbel.MaskGeometry.identity(8, 8), 0.5,
    quorbel.ContourAreaFilter(-1, -1, -1, -1, 1))
"""


@SEG
def test_the_guard_page_behind_every_buffer_catches_a_write_one_point_too_far():
    # The tests run every call with buffers that end at an inaccessible page (conftest.py), so
    # that a buffer one point too small kills the process.
    tests = os.path.dirname(os.path.abspath(__file__))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([tests, os.path.dirname(tests)])}
    result = subprocess.run([sys.executable, "-c", GUARD_CHECK], env=env, capture_output=True)
    assert result.returncode == -signal.SIGSEGV


@SEG
def test_buffers_are_sized_for_the_box_the_regions_can_reach(guarded_buffers):
    probabilities = np.zeros((2048, 2048), dtype=np.float32)
    probabilities[1000:1003, 1000:1003] = 1.0
    semantic_seg(probabilities, max_contours=8)
    # The 3 x 3 square, widened by a pixel each way, holds at most 8 regions (its pixels).
    assert guarded_buffers == [8 * bound(5, 5)]


@SEG
@pytest.mark.parametrize("min_mask_area, candidates", [(-1, 10), (2, 0)])
def test_only_candidate_regions_get_room_when_room_would_be_large(
    guarded_buffers, min_mask_area, candidates
):
    probabilities = np.zeros((2048, 2048), dtype=np.float32)
    columns = np.linspace(0, 2047, 10).astype(int)  # spread over the whole image
    probabilities[[0, 2047, 5, 900, 1000, 1500, 1700, 2000, 300, 40], columns] = 1
    results = quorbel.post_process_one_mask_for_semantic_seg(
        probabilities,
        quorbel.MaskGeometry.identity(2048, 2048),
        0.5,
        quorbel.ContourAreaFilter(min_mask_area, -1, -1, -1, 100),
    )
    assert [len(r.contour) for r in results] == [1] * candidates
    # Ten pixels make at most ten regions, and room for ten whole-image outlines would be
    # large: a pass onto a 1 x 1 image (two points of room each) counts the candidates first.
    assert guarded_buffers == [10 * 2, candidates * bound(2048, 2048)]
