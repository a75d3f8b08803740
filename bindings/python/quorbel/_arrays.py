"""Checking and converting what the caller passes, before anything reaches the library."""

import itertools
import math
import numbers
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
    """``value`` as a float32 scalar: a real number (Python's or numpy's, not a bool or a string);
    refuses values that float32 cannot hold."""
    if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a real number, got {type(value).__name__}")
    number = float(value)
    if math.isfinite(number) and abs(number) >= _FLOAT32_OVERFLOW:
        raise ValueError(f"{name} {number} is beyond the float32 range")
    return np.float32(number)


def flag(value: Any, name: str) -> bool:
    """``value`` as a bool: Python's or numpy's bool only, so that a string such as "no" or a
    number cannot pass for one."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a bool, got {type(value).__name__}")
    return bool(value)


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


# The full scale of the pixel levels a map may come as: 8-bit and 16-bit images of
# probabilities, such as a network's output saved as PNG.
_FULL_SCALE = {np.dtype(np.uint8): np.float32(255), np.dtype(np.uint16): np.float32(65535)}


def probability_levels(levels: np.ndarray) -> np.ndarray:
    """8-bit or 16-bit pixel levels (uint8 or uint16) as probabilities in [0, 1]: each level
    divided in float32 by the full scale, 255 or 65535. The one rule for uint8 and uint16 maps
    given to the package and for the PNG maps the command line reads."""
    return np.ascontiguousarray(levels, dtype=np.float32) / _FULL_SCALE[levels.dtype]


def probability_map(values: Any, name: str = "probability_map") -> np.ndarray:
    """A 2-D real-valued array as the C-contiguous float32 map the library reads: the array itself
    when it already is one, else one converted copy (float64 values round to float32; uint8 and
    uint16 levels are scaled to [0, 1] by ``probability_levels``). Refuses an empty map."""
    array = np.asarray(values)
    if array.dtype == np.float32 and array.ndim == 2 and array.flags.c_contiguous and array.size:
        return array
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name} must hold real numbers, got dtype {array.dtype}")
    if array.ndim != 2:
        raise ValueError(f"{name} must be 2-D, got shape {array.shape}")
    if array.size == 0:
        raise ValueError(f"{name} is empty (shape {array.shape}): a map has at least one pixel")
    if array.dtype in _FULL_SCALE:
        return probability_levels(array)
    with np.errstate(over="ignore"):  # beyond float32: infinity, above every threshold
        return np.ascontiguousarray(array, dtype=np.float32)


def held_copy(points: np.ndarray) -> np.ndarray:
    """A new writeable copy of a C-contiguous array, made without letting go of the GIL: numpy's
    own copy releases it for the memcpy and must then win it back, behind the Python work of
    every other thread calling the package, which costs threads more than the copy saves."""
    copy = np.frombuffer(bytearray(points), dtype=points.dtype)
    return copy.reshape(points.shape)


def split(points: np.ndarray, counts: np.ndarray) -> List[np.ndarray]:
    """The contours laid out in ``points`` with the given point counts, as views of one copy of
    the points they cover."""
    if len(counts) == 0:
        return []
    counts_list = counts.tolist()
    ends = list(itertools.accumulate(counts_list))
    block = held_copy(points[: ends[-1]])
    return [block[end - count : end] for count, end in zip(counts_list, ends)]
