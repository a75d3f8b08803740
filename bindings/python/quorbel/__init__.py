"""Python bindings of the Quorbel segmentation post-processing library (ctypes and numpy).

A contour is an (n, 2) int32 array of x, y points (the (n, 1, 2) shape of OpenCV is accepted
too); a contour set is a list of them. Each function checks its arguments, sizes every output
exactly through the library, and returns numpy arrays and named tuples; a false result raises
``QuorbelError``. Sizes are keyword-only, ``width=`` and ``height=``. The calls release the GIL
for the whole pass and share nothing between threads. ``quorbel.raw`` has the C interface one
to one. The library is loaded on first use (see ``load_library``). ``segment_on_dask`` runs the
command line's batch on a Dask cluster (``quorbel.cluster``, imported when first used).
"""

from . import raw
from ._functions import (
    QuorbelError,
    default_max_contours,
    gen_mask_on_image_according_to_contours,
    post_process_complete_organ_or_prune_lesion_contour,
    post_process_contour_merge,
    post_process_contour_shortest_distance_and_iou_ios,
    post_process_contour_wrap,
    post_process_one_mask_for_semantic_seg,
)
from ._library import (
    ENVIRONMENT_VARIABLE,
    QuorbelLibraryError,
    library,
    library_version,
    load_library,
)
from ._types import (
    EMPTY_REGION_DISTANCE,
    WRAP_ABSORBED,
    WRAP_UNCHANGED,
    WRAP_WRAPS,
    ContourMeasure,
    MaskGeometry,
    MergedContour,
    ScoredContour,
    WrappedContour,
)
from ._version import __version__
from .classes import ClassContour, segment_classes

__all__ = [
    "raw",
    "QuorbelError",
    "QuorbelLibraryError",
    "ENVIRONMENT_VARIABLE",
    "load_library",
    "library",
    "library_version",
    "post_process_one_mask_for_semantic_seg",
    "post_process_contour_merge",
    "post_process_contour_shortest_distance_and_iou_ios",
    "post_process_complete_organ_or_prune_lesion_contour",
    "post_process_contour_wrap",
    "gen_mask_on_image_according_to_contours",
    "default_max_contours",
    "MaskGeometry",
    "ScoredContour",
    "MergedContour",
    "ContourMeasure",
    "WrappedContour",
    "WRAP_UNCHANGED",
    "WRAP_ABSORBED",
    "WRAP_WRAPS",
    "EMPTY_REGION_DISTANCE",
    "segment_on_dask",
    "segment_classes",
    "ClassContour",
]


def __getattr__(name: str):
    # segment_on_dask is imported on first use, so that importing the package loads neither the
    # batch runner nor, later, dask.
    if name == "segment_on_dask":
        from .cluster import segment_on_dask

        return segment_on_dask
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
