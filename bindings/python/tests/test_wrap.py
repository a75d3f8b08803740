import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import rectangle_corners, square

pytestmark = requires("PostProcessContourWrapWithCapacity")

UNCHANGED, ABSORBED, WRAPS = quorbel.WRAP_UNCHANGED, quorbel.WRAP_ABSORBED, quorbel.WRAP_WRAPS
BIG, SMALL = square(10, 10, 60, 60), square(20, 20, 30, 30)
U_NARROW = [(20, 20), (45, 20), (45, 60), (55, 60), (55, 20), (80, 20), (80, 80), (20, 80)]
U_WIDE = [(20, 20), (35, 20), (35, 60), (65, 60), (65, 20), (80, 20), (80, 80), (20, 80)]
IN_THE_OPENING = square(48, 30, 52, 40)
NOTHING = []  # an absorbed contour keeps no points


@pytest.mark.parametrize(
    "contours, expected",
    [
        ([BIG, SMALL], [(WRAPS, rectangle_corners(10, 10, 60, 60)), (ABSORBED, NOTHING)]),
        ([SMALL, BIG], [(ABSORBED, NOTHING), (WRAPS, rectangle_corners(10, 10, 60, 60))]),
        # The closing fills a 9-pixel opening, and the outline is that of the closed union.
        (
            [U_NARROW, IN_THE_OPENING],
            [(WRAPS, rectangle_corners(20, 20, 80, 80)), (ABSORBED, NOTHING)],
        ),
        # A 29-pixel opening stays open: the small square is outside.
        ([U_WIDE, IN_THE_OPENING], [(UNCHANGED, U_WIDE), (UNCHANGED, IN_THE_OPENING)]),
        # Rectangles that share an edge are not nested.
        ([BIG, square(10, 20, 30, 30)], [(UNCHANGED, BIG), (UNCHANGED, square(10, 20, 30, 30))]),
        (
            [square(10, 10, 90, 90), square(30, 30, 70, 70), square(45, 45, 55, 55)],
            [
                (WRAPS, rectangle_corners(10, 10, 90, 90)),
                (WRAPS, rectangle_corners(30, 30, 70, 70)),  # absorbed, then wraps the third
                (ABSORBED, NOTHING),
            ],
        ),
        ([BIG], [(UNCHANGED, BIG)]),
        ([], []),
    ],
)
def test_contours_inside_another_are_folded_into_it(contours, expected):
    results = quorbel.post_process_contour_wrap(contours, width=100, height=100)
    assert [r.state for r in results] == [state for state, _ in expected]
    for result, (_, points) in zip(results, expected):
        np.testing.assert_array_equal(
            result.contour, np.array(points, dtype=np.int32).reshape(-1, 2)
        )
