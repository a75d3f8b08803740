import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import rectangle_outline

pytestmark = requires("PostProcessOneMaskForSemanticSegWithCapacity")

def run(probabilities, geometry=None, **settings):
    return quorbel.post_process_one_mask_for_semantic_seg(probabilities, geometry, **settings)


def test_a_square_comes_back_as_its_traced_outline_with_its_mean_probability():
    probabilities = np.zeros((8, 8), dtype=np.float32)
    probabilities[2:5, 2:5] = 0.8
    [result] = run(probabilities)
    np.testing.assert_array_equal(result.contour, rectangle_outline(2, 2, 4, 4))
    assert result.contour.dtype == np.int32
    assert result.score == np.float32(0.8)


@pytest.mark.parametrize(
    "hole, expected",
    [
        # A hole below the threshold but above 0 is averaged in; a hole of exactly 0 is not.
        (0.3, (8 * np.float64(np.float32(0.9)) + np.float64(np.float32(0.3))) / 9),
        (0.0, np.float64(np.float32(0.9))),
    ],
)
def test_the_score_averages_every_non_zero_pixel_inside_the_outer_contour(hole, expected):
    probabilities = np.zeros((6, 6), dtype=np.float32)
    probabilities[1:4, 1:4] = 0.9
    probabilities[2, 2] = hole
    [result] = run(probabilities)
    assert result.score == np.float32(expected)


def test_points_are_scaled_and_offset_into_the_image():
    probabilities = np.zeros((4, 4), dtype=np.float32)
    probabilities[1:3, 1:3] = 0.7
    # The 4 x 4 map covers the 8 x 8 image rectangle at column 10, row 5: a scale of 2.
    geometry = quorbel.MaskGeometry(
        mask_width=4,
        mask_height=4,
        image_width=30,
        image_height=20,
        roi_left=10,
        roi_top=5,
        roi_width=8,
        roi_height=8,
        mask_roi_left=0,
        mask_roi_top=0,
        mask_roi_width=4,
        mask_roi_height=4,
    )
    [result] = run(probabilities, geometry)
    np.testing.assert_array_equal(result.contour, rectangle_outline(12, 7, 14, 9))


def two_regions():
    probabilities = np.zeros((10, 10), dtype=np.float32)
    probabilities[1:3, 1:3] = 0.6  # 4 pixels, found first
    probabilities[5:8, 5:8] = 0.9  # 9 pixels
    return probabilities


LARGE = rectangle_outline(5, 5, 7, 7)
SMALL = rectangle_outline(1, 1, 2, 2)


@pytest.mark.parametrize(
    "filter_args, expected",
    [
        ({}, [(LARGE, 0.9), (SMALL, 0.6)]),  # largest image area first; no bound by default
        (dict(max_contours=1), [(LARGE, 0.9)]),
        (dict(max_contours=0), []),
        (dict(min_mask_area=9), [(LARGE, 0.9)]),  # the bounds are inclusive
        (dict(min_mask_area=10), []),
        (dict(max_image_area=4), [(SMALL, 0.6)]),
        (dict(max_image_area=0), []),  # 0 is a bound; None switches one off
    ],
)
def test_regions_are_filtered_by_area_and_returned_largest_first(filter_args, expected):
    results = run(two_regions(), **filter_args)
    assert len(results) == len(expected)
    for result, (outline, score) in zip(results, expected):
        np.testing.assert_array_equal(result.contour, outline)
        assert result.score == np.float32(score)


def test_a_probability_equal_to_the_threshold_is_background():
    assert run(np.full((5, 5), 0.5)) == []
