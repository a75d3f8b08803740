"""Python bindings of the Quorbel segmentation post-processing library (ctypes and numpy).

A contour is an (n, 2) int32 array of x, y points; a contour set is a list of them. Each function
checks its arguments, sizes every output buffer so that the library cannot write past it, calls
the library and returns numpy arrays and named tuples; a false result raises ``QuorbelError``.
The library is loaded on first use (see ``load_library``).
"""

from ._bounds import traced_border_bound, traced_borders_bound
from ._functions import (
    QuorbelError,
    gen_mask_on_image_according_to_contours,
    post_process_complete_organ_or_prune_lesion_contour,
    post_process_contour_merge,
    post_process_contour_shortest_distance_and_iou_ios,
    post_process_contour_wrap,
    post_process_one_mask_for_semantic_seg,
)
from ._library import ENVIRONMENT_VARIABLE, QuorbelLibraryError, library, load_library
from ._records import (
    EMPTY_REGION_DISTANCE,
    WRAP_ABSORBED,
    WRAP_UNCHANGED,
    WRAP_WRAPS,
    ContourAreaFilter,
    ContourMeasure,
    ContourPairMeasure,
    ContourWrapEntry,
    ImageInfo,
    MaskGeometry,
    MergedContour,
    ScoredContour,
    WrappedContour,
)
from ._version import __version__

__all__ = [
    "QuorbelError",
    "QuorbelLibraryError",
    "ENVIRONMENT_VARIABLE",
    "load_library",
    "library",
    "post_process_one_mask_for_semantic_seg",
    "post_process_contour_merge",
    "post_process_contour_shortest_distance_and_iou_ios",
    "post_process_complete_organ_or_prune_lesion_contour",
    "post_process_contour_wrap",
    "gen_mask_on_image_according_to_contours",
    "traced_border_bound",
    "traced_borders_bound",
    "MaskGeometry",
    "ContourAreaFilter",
    "ContourPairMeasure",
    "ContourWrapEntry",
    "ImageInfo",
    "ScoredContour",
    "MergedContour",
    "ContourMeasure",
    "WrappedContour",
    "WRAP_UNCHANGED",
    "WRAP_ABSORBED",
    "WRAP_WRAPS",
    "EMPTY_REGION_DISTANCE",
]
