"""The records that cross the C interface: ``ctypes`` structures with the header's field names."""

import ctypes

__all__ = [
    "MaskGeometry",
    "ContourAreaFilter",
    "ContourPairMeasure",
    "ContourWrapEntry",
    "ImageInfo",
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
