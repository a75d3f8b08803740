import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import rectangle_corners, square

pytestmark = requires("PostProcessCompleteOrganOrPruneLesionContourWithCapacity")

ORGAN = square(2, 2, 5, 5)


def complete(contours, organ=ORGAN):
    return quorbel.post_process_complete_organ_or_prune_lesion_contour(
        organ, contours, width=20, height=20, complete_organ=True
    )


def prune(contours, organ=ORGAN):
    return quorbel.post_process_complete_organ_or_prune_lesion_contour(
        organ, contours, width=20, height=20, complete_organ=False
    )


A = square(5, 2, 8, 5)  # shares column 5 with the organ
B = square(8, 2, 11, 5)  # shares column 8 with A only


@pytest.mark.parametrize(
    "contours, expected",
    [
        ([], rectangle_corners(2, 2, 5, 5)),  # traced from the organ's mask
        ([square(10, 10, 12, 12)], rectangle_corners(2, 2, 5, 5)),  # apart: not merged
        ([A, B], rectangle_corners(2, 2, 11, 5)),  # B joins the organ grown by A
        ([B, A], rectangle_corners(2, 2, 8, 5)),  # one pass: B came before A joined
        # Sharing one corner pixel is overlap; only the ends of straight runs are kept.
        (
            [square(5, 5, 8, 8)],
            [(2, 2), (2, 5), (4, 5), (5, 6), (5, 8), (8, 8), (8, 5), (6, 5), (5, 4), (5, 2)],
        ),
    ],
)
def test_organ_completion_merges_the_contours_that_overlap_it_in_order(contours, expected):
    result = complete(contours)
    assert result.dtype == np.int32
    np.testing.assert_array_equal(result, expected)


def test_lesions_are_clipped_to_the_organ_one_by_one():
    lesions = [square(4, 4, 8, 8), square(10, 10, 12, 12), square(3, 3, 4, 4)]
    clipped = prune(lesions)
    assert len(clipped) == 3
    np.testing.assert_array_equal(clipped[0], rectangle_corners(4, 4, 5, 5))
    assert clipped[1].shape == (0, 2)  # outside the organ
    np.testing.assert_array_equal(clipped[2], rectangle_corners(3, 3, 4, 4))


@pytest.mark.parametrize("run", [complete, prune])
def test_an_organ_outside_the_image_is_an_error(run):
    with pytest.raises(quorbel.QuorbelError, match="organ"):
        run([square(2, 2, 5, 5)], organ=square(30, 30, 35, 35))
