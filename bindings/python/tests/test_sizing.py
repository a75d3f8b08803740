"""Outputs are sized exactly: a short room is grown to what the library reports, once."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import comb, rectangle_corners, rectangle_outline, square
from quorbel import _functions


@pytest.fixture
def one_point_of_room(monkeypatch, guarded_buffers):
    """Threads start with room for a single point, so that every call finds its room short;
    the room grown from it is recorded."""
    monkeypatch.setattr(_functions, "_FIRST_ROOM", 1)
    monkeypatch.setattr(_functions, "_scratch", _functions._Scratch())
    guarded_buffers.clear()
    return guarded_buffers


def two_blobs():
    values = np.zeros((20, 20), dtype=np.float32)
    values[2:6, 2:8] = 0.9  # 24 pixels: 16 outline points
    values[10:13, 10:13] = 0.7  # 9 pixels: 8 outline points
    return values


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
def test_semantic_seg_grows_a_short_room_to_exactly_the_points_written(one_point_of_room):
    first, second = quorbel.post_process_one_mask_for_semantic_seg(two_blobs())
    np.testing.assert_array_equal(first.contour, rectangle_outline(2, 2, 7, 5))
    np.testing.assert_array_equal(second.contour, rectangle_outline(10, 10, 12, 12))
    assert one_point_of_room == [16 + 8]
    # The thread keeps that room: the next call fits at once.
    quorbel.post_process_one_mask_for_semantic_seg(two_blobs())
    assert one_point_of_room == [24]


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
@requires("PostProcessCompleteOrganOrPruneLesionContourWithCapacity")
def test_results_are_writeable_copies_that_later_calls_leave_alone():
    organ = quorbel.post_process_complete_organ_or_prune_lesion_contour(
        square(2, 2, 5, 5), [], width=20, height=20, complete_organ=True
    )
    first, second = quorbel.post_process_one_mask_for_semantic_seg(two_blobs())
    quorbel.post_process_one_mask_for_semantic_seg(np.full((20, 20), 0.9, dtype=np.float32))
    np.testing.assert_array_equal(first.contour, rectangle_outline(2, 2, 7, 5))
    np.testing.assert_array_equal(second.contour, rectangle_outline(10, 10, 12, 12))
    np.testing.assert_array_equal(organ, rectangle_corners(2, 2, 5, 5))
    for result in (first.contour, organ):
        assert result.flags.writeable and result.flags.c_contiguous and result.dtype == np.int32
        result[0] = (-1, -1)  # the caller's to change


@requires("PostProcessCompleteOrganOrPruneLesionContourWithCapacity")
@pytest.mark.parametrize(
    "complete_organ, expected, room",
    [
        (True, rectangle_corners(2, 2, 8, 5), 4),
        (False, [[(5, 2), (5, 5)], np.empty((0, 2))], 2),  # a one-pixel column: its two ends
    ],
)
def test_organ_and_lesion_outputs_grow_to_exactly_the_points_written(
    one_point_of_room, complete_organ, expected, room
):
    result = quorbel.post_process_complete_organ_or_prune_lesion_contour(
        square(2, 2, 5, 5),
        [square(5, 2, 8, 5), square(12, 12, 14, 14)],
        width=20,
        height=20,
        complete_organ=complete_organ,
    )
    if complete_organ:
        np.testing.assert_array_equal(result, expected)
    else:
        assert len(result) == len(expected)
        for got, want in zip(result, expected):
            np.testing.assert_array_equal(got, np.asarray(want).reshape(-1, 2))
    assert one_point_of_room == [room]


@requires("PostProcessContourWrapWithCapacity")
def test_a_wrapping_entry_grows_to_its_outline_and_keeps_its_own_points_until_then(
    guarded_buffers,
):
    # A comb traced as corners has many more points than the two-point line inside it.
    teeth = comb(9, 21)
    outline = [(x, y) for y, x in zip(*np.nonzero(teeth))]
    line = [(4, 3), (4, 4)]
    wrapper = [(0, 0), (20, 0), (20, 8), (0, 8)]
    [wraps, absorbed, alone] = quorbel.post_process_contour_wrap(
        [wrapper, line, outline[:3]], width=30, height=30
    )
    assert (wraps.state, absorbed.state, alone.state) == (2, 1, 0)
    np.testing.assert_array_equal(wraps.contour, rectangle_corners(0, 0, 20, 8))
    np.testing.assert_array_equal(alone.contour, outline[:3])
    # Each entry started with room for its own points; none needed more.
    assert guarded_buffers == [4, 2, 3]


@requires("PostProcessContourWrapWithCapacity")
def test_an_outline_longer_than_the_entry_gets_exactly_its_room(guarded_buffers):
    # A triangle of three points whose sloped side is traced as a staircase of corners.
    triangle = [(0, 0), (40, 0), (0, 20)]
    inner = [(5, 5), (6, 6)]
    [wraps, _] = quorbel.post_process_contour_wrap([triangle, inner], width=60, height=60)
    assert wraps.state == quorbel.WRAP_WRAPS
    assert len(wraps.contour) > 3
    assert guarded_buffers == [3, 2, len(wraps.contour)]


@requires("PostProcessContourMerge")
def test_merge_doubles_a_short_room_until_the_outlines_fit(one_point_of_room):
    [result] = quorbel.post_process_contour_merge(
        [square(10, 10, 29, 29)], labels=[3], scores=[0.5], width=40, height=40, kernel_size=1
    )
    np.testing.assert_array_equal(result.contour, rectangle_outline(10, 10, 29, 29))
    assert one_point_of_room == [2, 4, 8, 16, 32, 64, 128]  # 76 points and 2 of slack


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
def test_threads_get_the_results_of_serial_calls(one_point_of_room):
    rng = np.random.default_rng(3)
    maps = [rng.random((48, 40), dtype=np.float32) for _ in range(24)]
    serial = [quorbel.post_process_one_mask_for_semantic_seg(m, threshold=0.8) for m in maps]
    with ThreadPoolExecutor(8) as pool:
        threaded = list(
            pool.map(
                lambda m: quorbel.post_process_one_mask_for_semantic_seg(m, threshold=0.8), maps
            )
        )
    for ours, theirs in zip(threaded, serial):
        assert len(ours) == len(theirs) > 5
        for a, b in zip(ours, theirs):
            np.testing.assert_array_equal(a.contour, b.contour)
            assert a.score == b.score
