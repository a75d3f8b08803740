"""Arguments are checked before the call, and the ctypes prototypes refuse wrong arrays too."""

import ctypes

import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import square

GEOMETRY = quorbel.MaskGeometry.identity(4, 4)
FILTER = quorbel.ContourAreaFilter(-1, -1, -1, -1, 4)
MAP = np.zeros((4, 4), dtype=np.float32)


def read_only(array):
    array = array.copy()
    array.flags.writeable = False
    return array


def strided(dtype, shape):
    return np.zeros((shape[0], 2 * shape[1]), dtype=dtype)[:, ::2]


def seg(probabilities=MAP, geometry=GEOMETRY, threshold=0.5, area_filter=FILTER):
    return lambda: quorbel.post_process_one_mask_for_semantic_seg(
        probabilities, geometry, threshold, area_filter
    )


def merge(contours=(square(1, 1, 3, 3),), labels=(1,), scores=(1.0,), priorities=(0,), **sizes):
    sizes = {"width": 10, "height": 10, "kernel_size": 3, **sizes}
    return lambda: quorbel.post_process_contour_merge(contours, labels, scores, priorities, **sizes)


def measure(contours=(square(1, 1, 3, 3),), target=square(1, 1, 3, 3), width=10):
    return lambda: quorbel.post_process_contour_shortest_distance_and_iou_ios(
        contours, target, width, 10
    )


def mask(pixels):
    return lambda: quorbel.gen_mask_on_image_according_to_contours(pixels, [square(0, 0, 1, 1)])


REFUSED = [
    (seg(MAP.astype(np.float64)), TypeError, "float32"),
    (seg(strided(np.float32, (4, 4))), ValueError, "C-contiguous"),
    (seg(MAP.reshape(-1)), ValueError, "2-D"),
    (seg(np.zeros((4, 5), dtype=np.float32)), ValueError, r"the geometry says \(4, 4\)"),
    (seg(geometry=quorbel.MaskGeometry(4, 4, 0, 4, 0, 0, 4, 4, 0, 0, 4, 4)), ValueError, "image"),
    (seg(threshold="high"), TypeError, "threshold"),
    (seg(area_filter=(-1, -1, -1, -1, 4)), TypeError, "ContourAreaFilter"),
    (merge(contours=[np.array([[0.5, 1.0], [2.0, 3.0]])]), TypeError, "integer"),
    (merge(contours=[np.zeros((3, 3), dtype=np.int32)]), ValueError, r"\(n, 2\)"),
    (merge(contours=[[(0, 2**31), (1, 1)]]), ValueError, "beyond int32"),
    (merge(labels=(1, 2)), ValueError, "labels must have 1 entries"),
    (merge(scores=(1e39,)), ValueError, "float32 range"),
    (merge(priorities=(0.5,)), TypeError, "priorities must hold integers"),
    (merge(kernel_size=0), ValueError, "kernel_size"),
    (merge(width=2.5), TypeError, "width must be an integer"),
    (measure(width=0), ValueError, "width"),
    (measure(target=[[1, 2, 3]]), ValueError, "target"),
    (measure(contours=square(1, 1, 3, 3)), ValueError, "sequence of"),
    (mask(np.zeros((4, 4), dtype=np.int32)), TypeError, "uint8"),
    (mask(np.zeros((4, 4, 2), dtype=np.uint8)), ValueError, "1, 3 or 4"),
    (mask(strided(np.uint8, (4, 4))), ValueError, "C-contiguous"),
    (mask(read_only(np.zeros((4, 4), dtype=np.uint8))), ValueError, "writeable"),
]


@pytest.mark.parametrize("call, error, message", REFUSED)
def test_wrong_arguments_are_refused_before_the_call(call, error, message):
    with pytest.raises(error, match=message):
        call()


@requires("PostProcessContourShortestDistanceAndIouIos")
def test_lists_and_wider_integers_are_converted():
    as_list = [(1, 1), (3, 1), (3, 3), (1, 3)]
    as_int64 = np.array(as_list, dtype=np.int64)
    measures = quorbel.post_process_contour_shortest_distance_and_iou_ios
    assert measures([as_list], as_int64, 10, 10) == [(1.0, 1.0, 1.0, 0.0, 0, 0)]
    assert measures((as_int64,), as_list, 10, 10) == [(1.0, 1.0, 1.0, 0.0, 0, 0)]


def raw_seg_arguments():
    return [
        MAP,
        ctypes.byref(GEOMETRY),
        0.5,
        ctypes.byref(FILTER),
        np.zeros(4, dtype=np.int32),
        np.zeros((64, 2), dtype=np.int32),
        np.zeros(4, dtype=np.float32),
    ]


@requires("PostProcessOneMaskForSemanticSeg")
@pytest.mark.parametrize(
    "index, wrong",
    [
        (0, MAP.astype(np.float64)),  # dtype
        (0, strided(np.float32, (4, 4))),  # layout
        (0, MAP.reshape(-1)),  # number of dimensions
        (4, np.zeros(4, dtype=np.int64)),
        (5, np.zeros((2, 64), dtype=np.int32).T),
        (6, read_only(np.zeros(4, dtype=np.float32))),  # an output must be writeable
    ],
)
def test_the_prototypes_refuse_wrong_arrays(index, wrong):
    arguments = raw_seg_arguments()
    arguments[index] = wrong
    with pytest.raises(ctypes.ArgumentError):
        quorbel.library().PostProcessOneMaskForSemanticSeg(*arguments)


@requires("PostProcessOneMaskForSemanticSeg")
def test_the_result_is_the_one_byte_bool_and_none_passes_a_null_pointer():
    arguments = raw_seg_arguments()
    assert quorbel.library().PostProcessOneMaskForSemanticSeg(*arguments) is True
    arguments[0] = None  # a null map: the library refuses it
    assert quorbel.library().PostProcessOneMaskForSemanticSeg(*arguments) is False
