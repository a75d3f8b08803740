"""The C interface one to one, for callers who want it exactly.

Each export of the loaded library is an attribute of this module under its C name, with its
ctypes prototype declared (numpy arrays for array arguments, ``None`` for a null pointer,
``ctypes.byref`` for records and results), returning the one-byte bool as ``True`` or
``False``. Nothing is checked or sized for you: the header's contract is the whole contract::

    from quorbel import raw
    entries = (raw.ContourWrapEntry * 2)(...)
    raw.PostProcessContourWrap(entries, 2, 100, 100)   # height before width, as in C

The records are ``ctypes`` structures with the header's field names and layout.
"""

from typing import Any, List

from ._library import PROTOTYPES, function
from ._records import (
    ContourAreaFilter,
    ContourPairMeasure,
    ContourWrapEntry,
    ImageInfo,
    MaskGeometry,
)

__all__ = [
    "MaskGeometry",
    "ContourAreaFilter",
    "ContourPairMeasure",
    "ContourWrapEntry",
    "ImageInfo",
    *PROTOTYPES,
]


def __getattr__(name: str) -> Any:
    if name in PROTOTYPES:
        return function(name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> List[str]:
    return sorted(set(globals()) | set(PROTOTYPES))
