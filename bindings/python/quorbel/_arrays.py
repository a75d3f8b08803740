"""Checking and converting what the caller passes, before anything reaches the library."""

import math
import operator
from typing import Any, List, NamedTuple, Optional, Sequence

import numpy as np

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def int32(value: Any, name: str, minimum: int = INT32_MIN) -> int:
    """``value`` as a Python int in [minimum, INT32_MAX]; refuses floats and other non-integers."""
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, got {type(value).__name__}") from None
    if not minimum <= number <= INT32_MAX:
        raise ValueError(f"{name} must lie in [{minimum}, {INT32_MAX}], got {number}")
    return number


# The smallest magnitude that rounds to infinity in float32: the largest float32 plus half a step.
_FLOAT32_OVERFLOW = 2.0**128 - 2.0**103


def float32(value: Any, name: str) -> np.float32:
    """``value`` as a float32 scalar; refuses values that float32 cannot hold."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be a real number, got {type(value).__name__}") from None
    if math.isfinite(number) and abs(number) >= _FLOAT32_OVERFLOW:
        raise ValueError(f"{name} {number} is beyond the float32 range")
    return np.float32(number)


def int32_array(values: Any, name: str, length: Optional[int] = None) -> np.ndarray:
    """A C-contiguous int32 copy or view of a 1-D sequence of integers."""
    array = np.asarray(values)
    if array.ndim == 0 or (array.ndim != 1 and array.size > 0):
        raise ValueError(f"{name} must be one-dimensional, got shape {array.shape}")
    array = array.reshape(-1)
    if array.size and array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, got dtype {array.dtype}")
    _check_int32_range(array, name)
    if length is not None and array.size != length:
        raise ValueError(f"{name} must have {length} entries, one per contour, got {array.size}")
    return np.ascontiguousarray(array, dtype=np.int32)


def float32_array(values: Any, name: str, length: int) -> np.ndarray:
    """A C-contiguous float32 array of ``length`` real numbers."""
    array = np.asarray(values)
    if array.ndim == 0 or (array.ndim != 1 and array.size > 0):
        raise ValueError(f"{name} must be one-dimensional, got shape {array.shape}")
    array = array.reshape(-1)
    if array.size and array.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
    if array.size != length:
        raise ValueError(f"{name} must have {length} entries, one per contour, got {array.size}")
    with np.errstate(over="ignore"):
        converted = np.ascontiguousarray(array, dtype=np.float32)
    if np.any(np.isinf(converted) & ~np.isinf(array)):
        raise ValueError(f"{name} holds values beyond the float32 range")
    return converted


def _check_int32_range(array: np.ndarray, name: str) -> None:
    if array.size and array.dtype != np.int32:
        low, high = array.min(), array.max()
        if low < INT32_MIN or high > INT32_MAX:
            raise ValueError(f"{name} holds values beyond int32: [{low}, {high}]")


def contour(points: Any, name: str = "contour") -> np.ndarray:
    """One contour as a C-contiguous (n, 2) int32 array of x, y points; accepts the (n, 1, 2)
    shape of ``cv2.findContours`` too, and copies only when the layout or type differs."""
    array = np.asarray(points)
    if array.size == 0:
        return np.empty((0, 2), dtype=np.int32)
    if array.ndim == 3 and array.shape[1] == 1:
        array = array[:, 0, :]
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(
            f"{name} must be an (n, 2) or (n, 1, 2) array of x, y points, got shape {array.shape}"
        )
    if array.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integer coordinates, got dtype {array.dtype}")
    _check_int32_range(array, name)
    return np.ascontiguousarray(array, dtype=np.int32)


class FlatSet(NamedTuple):
    """A contour set in the library's flat layout."""

    contour_count: int
    point_counts: np.ndarray  # (count,) int32
    points: np.ndarray  # (total, 2) int32, contour after contour
    contours: List[np.ndarray]


def flat_set(contours: Sequence[Any], name: str = "contours") -> FlatSet:
    """Lay a sequence of contours out as one point array and an array of point counts."""
    if isinstance(contours, np.ndarray) and contours.ndim in (2, 3):
        raise ValueError(f"{name} must be a sequence of contours, not one array")
    items = [contour(item, f"{name}[{i}]") for i, item in enumerate(contours)]
    int32(len(items), f"the number of {name}")
    counts = np.array([len(item) for item in items], dtype=np.int64)
    if counts.sum() > INT32_MAX:
        raise ValueError(f"{name} hold more than {INT32_MAX} points in total")
    points = np.concatenate(items) if items else np.empty((0, 2), dtype=np.int32)
    return FlatSet(len(items), counts.astype(np.int32), np.ascontiguousarray(points), items)


def probability_map(values: Any, name: str = "probability_map") -> np.ndarray:
    """A 2-D real-valued array as the C-contiguous float32 map the library reads: the array itself
    when it already is one, else one converted copy (float64 values round to float32)."""
    array = np.asarray(values)
    if array.dtype == np.float32 and array.ndim == 2 and array.flags.c_contiguous:
        return array
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
    if array.ndim != 2:
        raise ValueError(f"{name} must be 2-D, got shape {array.shape}")
    with np.errstate(over="ignore"):  # beyond float32: infinity, above every threshold
        return np.ascontiguousarray(array, dtype=np.float32)


def split(points: np.ndarray, counts: np.ndarray) -> List[np.ndarray]:
    """The contours laid out in ``points`` with the given point counts, as views of one copy of
    the points they cover."""
    if len(counts) == 0:
        return []
    ends = np.cumsum(counts, dtype=np.int64).tolist()
    block = points[: ends[-1]].copy()
    return [block[end - count : end] for count, end in zip(counts.tolist(), ends)]
