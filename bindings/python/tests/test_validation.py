"""What the functions accept, convert and refuse before the call; the raw prototypes' checks."""

import ctypes

import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import rectangle_outline, square
from quorbel import raw

GEOMETRY = quorbel.MaskGeometry.identity(width=4, height=4)
MAP = np.zeros((4, 4), dtype=np.float32)


def read_only(array):
    array = array.copy()
    array.flags.writeable = False
    return array


def strided(array):
    """The same values in a view that steps over every other column of a wider array."""
    wide = np.zeros((array.shape[0], 2 * array.shape[1]) + array.shape[2:], dtype=array.dtype)
    wide[:, ::2] = array
    return wide[:, ::2]


def seg(probabilities=MAP, geometry=GEOMETRY, **settings):
    return lambda: quorbel.post_process_one_mask_for_semantic_seg(
        probabilities, geometry, **settings
    )


def merge(contours=(square(1, 1, 3, 3),), labels=(1,), scores=(1.0,), priorities=(0,), **sizes):
    sizes = {"width": 10, "height": 10, "kernel_size": 3, **sizes}
    return lambda: quorbel.post_process_contour_merge(
        contours, labels=labels, scores=scores, priorities=priorities, **sizes
    )


def measure(contours=(square(1, 1, 3, 3),), target=square(1, 1, 3, 3), width=10, **flags):
    return lambda: quorbel.post_process_contour_shortest_distance_and_iou_ios(
        contours, target, width=width, height=10, **flags
    )


def organ(complete_organ):
    return lambda: quorbel.post_process_complete_organ_or_prune_lesion_contour(
        square(1, 1, 3, 3), [], width=10, height=10, complete_organ=complete_organ
    )


def mask(pixels):
    return lambda: quorbel.gen_mask_on_image_according_to_contours(pixels, [square(0, 0, 1, 1)])


def geometry(**changes):
    fields = {**GEOMETRY.as_dict(), **changes}
    return quorbel.MaskGeometry(**fields)


REFUSED = [
    (seg(MAP.astype(np.complex64)), TypeError, "real numbers"),
    (seg(MAP.reshape(-1)), ValueError, "2-D"),
    (seg(np.zeros((4, 5), dtype=np.float32)), ValueError, r"mask_width\) = \(4, 4\)"),
    (seg(geometry=geometry(image_height=0)), ValueError, "image_height"),
    (seg(geometry=geometry(roi_left=2**31)), ValueError, "roi_left"),
    (seg(geometry=GEOMETRY.record()), TypeError, "quorbel.MaskGeometry"),
    (seg(threshold="high"), TypeError, "threshold"),
    (seg(threshold="0.5"), TypeError, "threshold must be a real number, got str"),
    (seg(threshold=True), TypeError, "threshold must be a real number, got bool"),
    (seg(np.zeros((0, 0), dtype=np.float32)), ValueError, r"empty \(shape \(0, 0\)\)"),
    (seg(np.zeros((0, 4))), ValueError, r"empty \(shape \(0, 4\)\)"),
    (seg(np.zeros((4, 0), dtype=np.uint8)), ValueError, r"empty \(shape \(4, 0\)\)"),
    (seg(min_mask_area=-1), ValueError, "min_mask_area"),
    (seg(max_contours=2.0), TypeError, "max_contours"),
    (merge(contours=[np.array([[0.5, 1.0], [2.0, 3.0]])]), TypeError, "integer"),
    (merge(contours=[np.zeros((3, 3), dtype=np.int32)]), ValueError, r"\(n, 2\) or \(n, 1, 2\)"),
    (merge(contours=[[(0, 2**31), (1, 1)]]), ValueError, "beyond int32"),
    (merge(labels=(1, 2)), ValueError, "labels must have 1 entries"),
    (merge(scores=(1e39,)), ValueError, "float32 range"),
    (merge(priorities=(0.5,)), TypeError, "priorities must hold integers"),
    (merge(kernel_size=0), ValueError, "kernel_size"),
    (merge(width=2.5), TypeError, "width must be an integer"),
    (measure(width=0), ValueError, "width"),
    (measure(target=[[1, 2, 3]]), ValueError, "target"),
    (measure(contours=square(1, 1, 3, 3)), ValueError, "sequence of"),
    (measure(whole_set="yes"), TypeError, "whole_set must be a bool, got str"),
    (measure(whole_set=1), TypeError, "whole_set must be a bool, got int"),
    (organ(complete_organ="no"), TypeError, "complete_organ must be a bool, got str"),
    (mask(np.zeros((4, 4), dtype=np.int32)), TypeError, "uint8"),
    (mask(np.zeros((4, 4, 2), dtype=np.uint8)), ValueError, "1, 3 or 4"),
    (mask(read_only(np.zeros((4, 4), dtype=np.uint8))), ValueError, "writeable"),
]


@pytest.mark.parametrize("call, error, message", REFUSED)
def test_wrong_arguments_are_refused_before_the_call(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize(
    "call",
    [
        lambda: quorbel.post_process_contour_merge([], [], [], 10, 10, 3),
        lambda: quorbel.post_process_contour_wrap([], 10, 10),
        lambda: quorbel.post_process_contour_shortest_distance_and_iou_ios([], [], 10, 10),
        lambda: quorbel.post_process_complete_organ_or_prune_lesion_contour([], [], 10, 10, True),
        lambda: quorbel.MaskGeometry.identity(10, 10),
        lambda: quorbel.default_max_contours(10, 10),
    ],
)
def test_sizes_are_keyword_only_so_a_swap_cannot_pass_silently(call):
    with pytest.raises(TypeError, match="positional"):
        call()


def blob_map():
    values = np.zeros((12, 10), dtype=np.float64)
    values[2:9, 3:6] = 0.75
    return values


BLOB = rectangle_outline(3, 2, 5, 8)


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
@pytest.mark.parametrize(
    "values",
    [
        blob_map(),  # float64, converted
        blob_map().astype(np.float16),
        blob_map() > 0.5,  # a boolean map: True is 1.0
        np.asfortranarray(blob_map()),
        strided(blob_map().astype(np.float32)),
        blob_map().astype(np.float32).T.copy().T,  # a transposed view of a copy
        blob_map().tolist(),
    ],
)
def test_any_real_valued_map_in_any_layout_gives_the_same_contours(values):
    [result] = quorbel.post_process_one_mask_for_semantic_seg(values)
    np.testing.assert_array_equal(result.contour, BLOB)


@requires("PostProcessOneMaskForSemanticSegWithCapacity")
@pytest.mark.parametrize(
    "dtype, above, below, layout",
    [  # levels just either side of 0.5, in C and Fortran order
        (np.uint8, 128, 127, np.ascontiguousarray),
        (np.uint16, 32768, 32767, np.asfortranarray),
    ],
)
def test_uint8_and_uint16_maps_are_levels_scaled_to_one(dtype, above, below, layout):
    levels = np.zeros((12, 10), dtype=dtype)
    levels[2:9, 3:6] = above
    levels[0, 0] = below  # 127 / 255 and 32767 / 65535 fall below 0.5: background
    levels = layout(levels)
    [result] = quorbel.post_process_one_mask_for_semantic_seg(levels, threshold=0.5)
    np.testing.assert_array_equal(result.contour, BLOB)
    full_scale = np.float32(np.iinfo(dtype).max)
    assert result.score == np.float32(above) / full_scale


def test_the_command_line_reads_png_levels_by_the_same_rule(tmp_path):
    from PIL import Image

    from quorbel import batch

    for levels in (np.arange(256, dtype=np.uint8), np.arange(0, 65536, 257, dtype=np.uint16)):
        levels = levels.reshape(16, 16)
        Image.fromarray(levels).save(tmp_path / "map.png")
        read = batch.read_map(str(tmp_path / "map.png"))
        assert read.dtype == np.float32
        np.testing.assert_array_equal(read, quorbel._arrays.probability_map(levels))
        assert read[0, 1] == np.float32(levels[0, 1]) / np.float32(np.iinfo(levels.dtype).max)


@requires("PostProcessContourShortestDistanceAndIouIos")
@requires("PostProcessOneMaskForSemanticSegWithCapacity")
def test_numpy_scalars_pass_for_thresholds_and_flags():
    for threshold in (np.float32(0.5), np.float64(0.5), np.int64(0), 0):
        [result] = quorbel.post_process_one_mask_for_semantic_seg(blob_map(), threshold=threshold)
        np.testing.assert_array_equal(result.contour, BLOB)
    assert measure(whole_set=np.bool_(True))() == [(1.0, 1.0, 1.0, 0.0, 0, 0)]


def test_a_float32_c_contiguous_map_is_not_copied():
    values = blob_map().astype(np.float32)
    assert quorbel._arrays.probability_map(values) is values
    assert not np.shares_memory(quorbel._arrays.probability_map(blob_map()), blob_map())


@requires("PostProcessContourShortestDistanceAndIouIos")
def test_contours_in_every_accepted_form_are_the_same_contour():
    as_list = [(1, 1), (3, 1), (3, 3), (1, 3)]
    forms = [
        as_list,
        np.array(as_list, dtype=np.int64),
        np.array(as_list, dtype=np.int32).reshape(-1, 1, 2),  # OpenCV's (n, 1, 2)
        strided(np.array(as_list, dtype=np.int32).reshape(4, 1, 2).repeat(2, axis=1))[:, 0],
    ]
    for form in forms:
        for target in forms:
            assert quorbel.post_process_contour_shortest_distance_and_iou_ios(
                [form], target, width=10, height=10
            ) == [(1.0, 1.0, 1.0, 0.0, 0, 0)]


@requires("GenMaskOnImageAccordingToContours")
def test_a_strided_image_is_masked_in_place_through_one_copy():
    image = np.full((4, 4), 9, dtype=np.uint8)
    view = strided(image)
    quorbel.gen_mask_on_image_according_to_contours(view, [square(0, 0, 0, 3)])
    np.testing.assert_array_equal(view, [[9, 0, 0, 0]] * 4)


@pytest.mark.parametrize(
    "map_shape, image_shape, expected",
    [
        # A 1024 x 768 picture in a 128 x 128 input: 128 x 96 with 16 rows above and below.
        ((128, 128), (768, 1024, 3), dict(left=0, top=16, width=128, height=96)),
        # Taller than wide: padded left and right, the odd pixel on the right.
        ((64, 64), (300, 101), dict(left=21, top=0, width=22, height=64)),
        ((32, 48), (32, 48), dict(left=0, top=0, width=48, height=32)),
    ],
)
def test_letterbox_centres_the_scaled_image_in_the_map(map_shape, image_shape, expected):
    g = quorbel.MaskGeometry.letterbox(map_shape, image_shape)
    assert (g.mask_height, g.mask_width) == map_shape
    assert (g.image_height, g.image_width) == image_shape[:2]
    assert (g.roi_left, g.roi_top, g.roi_width, g.roi_height) == (0, 0) + image_shape[1::-1][:2]
    mapped = (g.mask_roi_left, g.mask_roi_top, g.mask_roi_width, g.mask_roi_height)
    assert mapped == tuple(expected.values())


def test_the_geometry_record_has_the_header_fields_from_the_snake_case_ones():
    g = geometry(roi_left=7, mask_roi_height=3)
    record = g.record()
    assert isinstance(record, raw.MaskGeometry)
    assert (record.roiLeft, record.maskRoiHeight, record.maskWidth) == (7, 3, 4)


def raw_seg_arguments():
    return [
        MAP,
        ctypes.byref(GEOMETRY.record()),
        0.5,
        ctypes.byref(raw.ContourAreaFilter(-1, -1, -1, -1, 4)),
        np.zeros(4, dtype=np.int32),
        np.zeros((64, 2), dtype=np.int32),
        np.zeros(4, dtype=np.float32),
    ]


@requires("PostProcessOneMaskForSemanticSeg")
@pytest.mark.parametrize(
    "index, wrong",
    [
        (0, MAP.astype(np.float64)),  # dtype
        (0, strided(MAP)),  # layout
        (0, MAP.reshape(-1)),  # number of dimensions
        (4, np.zeros(4, dtype=np.int64)),
        (5, np.zeros((2, 64), dtype=np.int32).T),
        (6, read_only(np.zeros(4, dtype=np.float32))),  # an output must be writeable
    ],
)
def test_the_raw_prototypes_refuse_wrong_arrays(index, wrong):
    arguments = raw_seg_arguments()
    arguments[index] = wrong
    with pytest.raises(ctypes.ArgumentError):
        raw.PostProcessOneMaskForSemanticSeg(*arguments)


@requires("PostProcessOneMaskForSemanticSeg")
def test_the_raw_result_is_the_one_byte_bool_and_none_passes_a_null_pointer():
    arguments = raw_seg_arguments()
    assert raw.PostProcessOneMaskForSemanticSeg(*arguments) is True
    arguments[0] = None  # a null map: the library refuses it
    assert raw.PostProcessOneMaskForSemanticSeg(*arguments) is False
