import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import square

pytestmark = requires("PostProcessContourShortestDistanceAndIouIos")

TARGET = square(2, 2, 5, 5)  # 16 pixels


def measure(contours, target=TARGET, whole_set=False, width=20, height=20):
    return quorbel.post_process_contour_shortest_distance_and_iou_ios(
        contours, target, width=width, height=height, whole_set=whole_set
    )


def test_each_contour_gets_its_own_record():
    results = measure([square(2, 2, 5, 5), square(10, 2, 12, 4), square(6, 6, 8, 8)])
    assert results == [
        (1.0, 1.0, 1.0, 0.0, 0, 0),  # identical: overlapping, so no distance
        (0.0, 0.0, 0.0, 5.0, 5, 0),  # columns 5 and 10 are the closest boundary pixels
        (0.0, 0.0, 0.0, float(np.float32(np.sqrt(2.0))), 1, 1),  # diagonal neighbours
    ]
    assert results[0].ios_target == 1.0 and results[1].delta_x == 5


def test_the_whole_set_counts_overlapping_contours_once():
    # The two contours cover 24 pixels together, 16 of them the target's.
    [result] = measure([square(2, 2, 5, 5), square(4, 2, 7, 5)], whole_set=True)
    ratio = float(np.float32(16) / np.float32(24))
    assert result == (ratio, ratio, 1.0, 0.0, 0, 0)


def test_an_empty_set_as_a_whole_gives_the_empty_region_record():
    [result] = measure([], whole_set=True)
    assert result == (0.0, 0.0, 0.0, quorbel.EMPTY_REGION_DISTANCE, 2**31 - 1, 2**31 - 1)
    assert quorbel.EMPTY_REGION_DISTANCE == 3.4028234663852886e38


@pytest.mark.parametrize("whole_set", [False, True])
def test_a_target_outside_the_image_gives_no_record(whole_set):
    assert measure([square(2, 2, 5, 5)], target=square(30, 30, 35, 35), whole_set=whole_set) == []
