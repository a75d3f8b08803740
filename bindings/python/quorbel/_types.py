"""What a user of the package reads and writes: the map geometry and the named results."""

import math
from dataclasses import asdict, dataclass, fields
from typing import NamedTuple, Sequence

import numpy as np

from . import _arrays, _records

__all__ = [
    "MaskGeometry",
    "ScoredContour",
    "MergedContour",
    "ContourMeasure",
    "WrappedContour",
    "WRAP_UNCHANGED",
    "WRAP_ABSORBED",
    "WRAP_WRAPS",
    "EMPTY_REGION_DISTANCE",
]


@dataclass(frozen=True, kw_only=True)
class MaskGeometry:
    """How a probability map maps into the image it was computed from.

    The map rectangle at (``mask_roi_left``, ``mask_roi_top``) of ``mask_roi_width`` x
    ``mask_roi_height`` pixels corresponds to the image rectangle at (``roi_left``, ``roi_top``)
    of ``roi_width`` x ``roi_height``. Every field is keyword-only. ``identity`` and
    ``letterbox`` build the two common cases; ``record()`` is the C record
    (``quorbel.raw.MaskGeometry``).
    """

    mask_width: int
    mask_height: int
    image_width: int
    image_height: int
    roi_left: int
    roi_top: int
    roi_width: int
    roi_height: int
    mask_roi_left: int
    mask_roi_top: int
    mask_roi_width: int
    mask_roi_height: int

    @classmethod
    def identity(cls, *, width: int, height: int) -> "MaskGeometry":
        """A map of width x height that maps onto an image of the same size, point for point."""
        return cls.letterbox((height, width), (height, width))

    @classmethod
    def letterbox(cls, map_shape: Sequence[int], image_shape: Sequence[int]) -> "MaskGeometry":
        """The geometry of a network input made by scaling the whole image to fit the map, keeping
        its aspect ratio, and centring it (padding split evenly, the odd pixel after).

        ``map_shape`` and ``image_shape`` are numpy shapes, rows first: ``probabilities.shape``
        and ``image.shape`` (a trailing channel axis is ignored).
        """
        mask_height, mask_width = (int(size) for size in tuple(map_shape)[:2])
        image_height, image_width = (int(size) for size in tuple(image_shape)[:2])
        if min(mask_height, mask_width, image_height, image_width) <= 0:
            raise ValueError(f"letterbox needs positive sizes, got {map_shape} and {image_shape}")
        scale = min(mask_width / image_width, mask_height / image_height)
        content_width = min(mask_width, max(1, math.floor(image_width * scale + 0.5)))
        content_height = min(mask_height, max(1, math.floor(image_height * scale + 0.5)))
        return cls(
            mask_width=mask_width,
            mask_height=mask_height,
            image_width=image_width,
            image_height=image_height,
            roi_left=0,
            roi_top=0,
            roi_width=image_width,
            roi_height=image_height,
            mask_roi_left=(mask_width - content_width) // 2,
            mask_roi_top=(mask_height - content_height) // 2,
            mask_roi_width=content_width,
            mask_roi_height=content_height,
        )

    def record(self) -> _records.MaskGeometry:
        """The record the C interface takes (its fields in the header's order, height first).
        Raises ``TypeError`` or ``ValueError`` for a field that is not an int32."""
        for field in fields(self):
            _arrays.int32(getattr(self, field.name), field.name)
        return _records.MaskGeometry(
            maskHeight=self.mask_height,
            maskWidth=self.mask_width,
            imageHeight=self.image_height,
            imageWidth=self.image_width,
            roiTop=self.roi_top,
            roiLeft=self.roi_left,
            roiHeight=self.roi_height,
            roiWidth=self.roi_width,
            maskRoiTop=self.mask_roi_top,
            maskRoiLeft=self.mask_roi_left,
            maskRoiHeight=self.mask_roi_height,
            maskRoiWidth=self.mask_roi_width,
        )

    def checked_record(self) -> _records.MaskGeometry:
        """The record, checked and built once per geometry and then shared: the library only
        reads it. Callers must not change it (``record()`` gives one to change)."""
        record = self.__dict__.get("_checked_record")
        if record is None:
            record = self.record()
            object.__setattr__(self, "_checked_record", record)
        return record

    def as_dict(self) -> dict:
        """The fields as a dict of ints, for JSON."""
        return asdict(self)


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
    def from_record(cls, record: _records.ContourPairMeasure) -> "ContourMeasure":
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
