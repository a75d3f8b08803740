import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import rectangle_outline, square

pytestmark = requires("PostProcessContourMerge")


def merge(contours, labels, scores, priorities, kernel_size, width=100, height=100):
    return quorbel.post_process_contour_merge(
        contours,
        labels=labels,
        scores=scores,
        priorities=priorities,
        width=width,
        height=height,
        kernel_size=kernel_size,
    )


def assert_merged(results, expected):
    assert len(results) == len(expected)
    for result, (outline, label, score) in zip(results, expected):
        np.testing.assert_array_equal(result.contour, outline)
        assert (result.label, result.score) == (label, np.float32(score))


# Two filled 20 x 20 squares on the same rows with five background columns between them.
TWO_SQUARES = [square(10, 10, 29, 29), square(35, 10, 54, 29)]


@pytest.mark.parametrize(
    "kernel_size, expected",
    [
        # Apart: each square is its own region, in the order the outlines are traced.
        (
            5,
            [
                (rectangle_outline(35, 10, 54, 29), 2, 0.7),
                (rectangle_outline(10, 10, 29, 29), 1, 0.5),
            ],
        ),
        # Fused, and moved by (1, 1) by the even kernel: neither square is 95% inside any more.
        (6, [(rectangle_outline(11, 11, 55, 30), 0, 0.0)]),
    ],
)
def test_close_squares_fuse_when_the_kernel_spans_the_gap(kernel_size, expected):
    results = merge(TWO_SQUARES, [1, 2], [0.5, 0.7], [0, 0], kernel_size)
    assert_merged(results, expected)


@pytest.mark.parametrize(
    "inner, expected",
    [
        ((10, 10, 15, 15), (9, 0.75)),  # the priority-2 contour fills 36% of the region: its label
        ((10, 10, 14, 14), (7, 0.25)),  # 25% is not enough: the larger contour gives the label
    ],
)
def test_a_high_priority_contour_that_fills_enough_of_the_region_labels_it(inner, expected):
    contours = [square(10, 10, 19, 19), square(*inner)]
    [result] = merge(contours, [7, 9], [0.25, 0.75], [1, 2], 1)
    np.testing.assert_array_equal(result.contour, rectangle_outline(10, 10, 19, 19))
    assert (result.label, result.score) == expected


def test_no_contours_merge_to_nothing():
    assert merge([], [], [], [], 3) == []


def test_more_regions_than_input_contours_is_an_error():
    # A U whose bar lies above the canvas leaves two legs 29 pixels apart in it.
    u_shape = [(10, -30), (60, -30), (60, 40), (50, 40), (50, -10), (20, -10), (20, 40), (10, 40)]
    with pytest.raises(quorbel.QuorbelError, match="left 2 regions, more than the 1 input"):
        merge([u_shape], [1], [1.0], [0], 3)
