"""The records that cross the C interface, and the named results the Python functions return."""

import ctypes
from typing import NamedTuple

import numpy as np

__all__ = [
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


class _Record(ctypes.Structure):
    def __repr__(self):
        fields = ", ".join(f"{name}={getattr(self, name)!r}" for name, _ in self._fields_)
        return f"{type(self).__name__}({fields})"

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return all(getattr(self, name) == getattr(other, name) for name, _ in self._fields_)


class MaskGeometry(_Record):
    """Geometry of a probability map and of the image it maps into (48 bytes).

    Every pair lists height before width. The map rectangle at (maskRoiLeft, maskRoiTop) of size
    maskRoiWidth x maskRoiHeight corresponds to the image rectangle at (roiLeft, roiTop) of size
    roiWidth x roiHeight.
    """

    _fields_ = [
        ("maskHeight", ctypes.c_int32),
        ("maskWidth", ctypes.c_int32),
        ("imageHeight", ctypes.c_int32),
        ("imageWidth", ctypes.c_int32),
        ("roiTop", ctypes.c_int32),
        ("roiLeft", ctypes.c_int32),
        ("roiHeight", ctypes.c_int32),
        ("roiWidth", ctypes.c_int32),
        ("maskRoiTop", ctypes.c_int32),
        ("maskRoiLeft", ctypes.c_int32),
        ("maskRoiHeight", ctypes.c_int32),
        ("maskRoiWidth", ctypes.c_int32),
    ]

    @classmethod
    def identity(cls, height, width):
        """A map of height x width that maps onto an image of the same size, point for point."""
        return cls(height, width, height, width, 0, 0, height, width, 0, 0, height, width)


class ContourAreaFilter(_Record):
    """Inclusive area bounds (a negative bound is switched off) and the most contours to return."""

    _fields_ = [
        ("minMaskArea", ctypes.c_int32),
        ("maxMaskArea", ctypes.c_int32),
        ("minImageArea", ctypes.c_int32),
        ("maxImageArea", ctypes.c_int32),
        ("maxContours", ctypes.c_int32),
    ]


class ContourPairMeasure(_Record):
    """One measurement of a compared region against a target region (24 bytes)."""

    _fields_ = [
        ("iou", ctypes.c_float),
        ("iosCompared", ctypes.c_float),
        ("iosTarget", ctypes.c_float),
        ("shortestDistance", ctypes.c_float),
        ("deltaX", ctypes.c_int32),
        ("deltaY", ctypes.c_int32),
    ]


class ContourWrapEntry(_Record):
    """One contour of the wrap pass, read and written in place."""

    _fields_ = [
        ("wrapState", ctypes.c_int32),
        ("pointCount", ctypes.c_int32),
        ("points", ctypes.POINTER(ctypes.c_int32)),
    ]


class ImageInfo(_Record):
    """Size and layout of an interleaved 8-bit image without row padding (16 bytes)."""

    _fields_ = [
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
        ("channels", ctypes.c_int32),
    ]


class ScoredContour(NamedTuple):
    """A contour of the semantic-segmentation pass: its (n, 2) int32 points and mean probability."""

    contour: np.ndarray
    score: float


class MergedContour(NamedTuple):
    """A merged region's outline with the label and score it took from an input contour."""

    contour: np.ndarray
    label: int
    score: float


class ContourMeasure(NamedTuple):
    """A compared region measured against the target.

    The ratios are pixel-count ratios; ``shortest_distance``, ``delta_x`` and ``delta_y`` are 0
    when the regions overlap. An empty compared region gives ratios of 0, a distance of
    ``EMPTY_REGION_DISTANCE`` and both deltas 2147483647.
    """

    iou: float
    ios_compared: float
    ios_target: float
    shortest_distance: float
    delta_x: int
    delta_y: int

    @classmethod
    def from_record(cls, record):
        return cls(
            record.iou,
            record.iosCompared,
            record.iosTarget,
            record.shortestDistance,
            record.deltaX,
            record.deltaY,
        )


#: A contour that takes part in no wrap.
WRAP_UNCHANGED = 0
#: A contour absorbed into a contour around it.
WRAP_ABSORBED = 1
#: A contour that wraps another; its points were replaced by the outline of both.
WRAP_WRAPS = 2

#: The distance reported for an empty compared region: the largest finite float32.
EMPTY_REGION_DISTANCE = float(np.finfo(np.float32).max)


class WrappedContour(NamedTuple):
    """One contour after the wrap pass: its state (``WRAP_*``) and its points."""

    state: int
    contour: np.ndarray
