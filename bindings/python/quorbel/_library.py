"""Finding and loading the shared library, and the ctypes prototypes of its functions."""

import ctypes
import ctypes.util
import glob
import os
import sys
import threading

import numpy as np

from ._records import (
    ContourAreaFilter,
    ContourPairMeasure,
    ContourWrapEntry,
    ImageInfo,
    MaskGeometry,
)

__all__ = [
    "QuorbelLibraryError",
    "ENVIRONMENT_VARIABLE",
    "load_library",
    "library",
    "library_version",
]

#: Environment variable naming the shared library file to load.
ENVIRONMENT_VARIABLE = "QUORBEL_LIBRARY"

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
if sys.platform == "win32":
    _PACKAGE_PATTERNS = ("Quorbel.dll",)
    _SYSTEM_NAMES = ("Quorbel.dll",)
else:
    _PACKAGE_PATTERNS = ("libQuorbel.so", "libQuorbel.so.*")
    _SYSTEM_NAMES = ("libQuorbel.so.1",)


class QuorbelLibraryError(OSError):
    """The shared library could not be found or loaded, or lacks a function."""


def _array(dtype, ndim, writeable=False):
    """An ndpointer argument type that also accepts None, passed as a null pointer."""
    flags = ("C_CONTIGUOUS", "WRITEABLE") if writeable else ("C_CONTIGUOUS",)
    base = np.ctypeslib.ndpointer(dtype=dtype, ndim=ndim, flags=flags)

    def from_param(cls, obj):
        if obj is None:
            return None
        return base.from_param(obj)

    return type(base.__name__ + "_or_null", (base,), {"from_param": classmethod(from_param)})


_i32 = ctypes.c_int32
_f32 = ctypes.c_float
_counts_in = _array(np.int32, 1)
_points_in = _array(np.int32, 2)
_counts_out = _array(np.int32, 1, writeable=True)
_points_out = _array(np.int32, 2, writeable=True)
_floats_in = _array(np.float32, 1)
_floats_out = _array(np.float32, 1, writeable=True)

# Argument types of every export, in the header's order; each returns a one-byte bool.
PROTOTYPES = {
    "PostProcessOneMaskForSemanticSeg": [
        _array(np.float32, 2),  # probabilityMap, maskHeight x maskWidth
        ctypes.POINTER(MaskGeometry),
        _f32,  # threshold
        ctypes.POINTER(ContourAreaFilter),
        _counts_out,  # pointCounts, maxContours entries
        _points_out,  # points
        _floats_out,  # scores, maxContours entries
    ],
    "PostProcessContourMerge": [
        _i32,  # contourCount
        _points_in,  # points
        _counts_in,  # pointCounts
        _counts_in,  # labels
        _floats_in,  # scores
        _counts_in,  # priorities
        _i32,  # width
        _i32,  # height
        _i32,  # kernelSize
        ctypes.POINTER(_i32),  # mergedCount
        _points_out,  # mergedPoints, mergedPointCapacity points
        _counts_out,  # mergedPointCounts
        _counts_out,  # mergedLabels
        _floats_out,  # mergedScores
        _i32,  # mergedPointCapacity
    ],
    "PostProcessContourShortestDistanceAndIouIos": [
        _i32,  # setCount
        _points_in,  # setPoints
        _counts_in,  # setPointCounts
        _points_in,  # targetPoints
        _i32,  # targetPointCount
        _i32,  # width
        _i32,  # height
        ctypes.c_uint8,  # wholeSet
        ctypes.POINTER(ContourPairMeasure),  # measures
    ],
    "PostProcessCompleteOrganOrPruneLesionContour": [
        _points_in,  # organPoints
        _i32,  # organPointCount
        _points_in,  # contourPoints
        _counts_in,  # contourPointCounts
        _i32,  # contourCount
        _i32,  # width
        _i32,  # height
        ctypes.c_uint8,  # completeOrgan
        _points_out,  # organOutPoints
        ctypes.POINTER(_i32),  # organOutPointCount
        _points_out,  # lesionOutPoints
        _counts_out,  # lesionOutPointCounts
    ],
    "PostProcessContourWrap": [
        ctypes.POINTER(ContourWrapEntry),  # contours
        _i32,  # contourCount
        _i32,  # height
        _i32,  # width
    ],
    "GenMaskOnImageAccordingToContours": [
        _array(np.uint8, 1, writeable=True),  # image, every byte of it
        ctypes.POINTER(ImageInfo),
        _i32,  # contourCount
        _counts_in,  # pointCounts
        _points_in,  # points
        _i32,  # morphIterations
    ],
    # The exact-sizing companions (symbol version QUORBEL_1.1): capacities and needs in points.
    "PostProcessOneMaskForSemanticSegWithCapacity": [
        _array(np.float32, 2),  # probabilityMap
        ctypes.POINTER(MaskGeometry),
        _f32,  # threshold
        ctypes.POINTER(ContourAreaFilter),
        _counts_out,  # pointCounts
        _points_out,  # points, pointCapacity points
        _i32,  # pointCapacity
        _floats_out,  # scores
        ctypes.POINTER(_i32),  # pointsNeeded
    ],
    "PostProcessCompleteOrganOrPruneLesionContourWithCapacity": [
        _points_in,  # organPoints
        _i32,  # organPointCount
        _points_in,  # contourPoints
        _counts_in,  # contourPointCounts
        _i32,  # contourCount
        _i32,  # width
        _i32,  # height
        ctypes.c_uint8,  # completeOrgan
        _points_out,  # organOutPoints
        _i32,  # organOutPointCapacity
        ctypes.POINTER(_i32),  # organOutPointCount
        _points_out,  # lesionOutPoints
        _i32,  # lesionOutPointCapacity
        _counts_out,  # lesionOutPointCounts
        ctypes.POINTER(_i32),  # pointsNeeded
    ],
    "PostProcessContourWrapWithCapacity": [
        ctypes.POINTER(ContourWrapEntry),  # contours
        _i32,  # contourCount
        _i32,  # height
        _i32,  # width
        _counts_in,  # pointCapacities, one per entry
        _counts_out,  # pointsNeeded, one per entry
    ],
}


def _declare(cdll):
    for name, argtypes in PROTOTYPES.items():
        if hasattr(cdll, name):
            function = getattr(cdll, name)
            function.argtypes = argtypes
            function.restype = ctypes.c_bool
    # The version query (symbol version QUORBEL_1.2) takes nothing and returns an unsigned int.
    if hasattr(cdll, "QuorbelVersionNumber"):
        cdll.QuorbelVersionNumber.argtypes = []
        cdll.QuorbelVersionNumber.restype = ctypes.c_uint
    return cdll


def _candidates():
    """The places to load the library from, in order, each as (description, path or name)."""
    found = []
    for pattern in _PACKAGE_PATTERNS:
        for match in sorted(glob.glob(os.path.join(_PACKAGE_DIR, pattern))):
            if match not in (p for _, p in found):
                found.append((f"next to the package: {match}", match))
    if not found:
        found.append(
            (f"next to the package: no {' or '.join(_PACKAGE_PATTERNS)} in {_PACKAGE_DIR}", None)
        )
    path = os.environ.get(ENVIRONMENT_VARIABLE)
    if path:
        # An explicit choice is never silently replaced by a library of the system.
        found.append((f"{ENVIRONMENT_VARIABLE}={path}", path))
        return found
    system = ctypes.util.find_library("Quorbel")
    if system:
        found.append((f"system library path (find_library): {system}", system))
    for name in _SYSTEM_NAMES:
        found.append((f"system library path: {name}", name))
    return found


def load_library(path=None):
    """Load the Quorbel shared library and declare its functions.

    With ``path`` that file is loaded. Otherwise the library is looked for, in this order, as
    ``libQuorbel.so*`` (``Quorbel.dll`` on Windows) in the package's own folder, where an
    installed wheel has it; at the path in the environment variable ``QUORBEL_LIBRARY`` (when it
    is set, the system is not tried); and on the system's library path
    (``ctypes.util.find_library("Quorbel")``, then the soname ``libQuorbel.so.1``). Raises
    ``QuorbelLibraryError`` listing every place tried and why each failed.
    """
    candidates = [(f"path={path}", path)] if path is not None else _candidates()
    failures = []
    for description, target in candidates:
        if target is None:
            failures.append(description)
            continue
        try:
            return _declare(ctypes.CDLL(target))
        except OSError as error:
            failures.append(f"{description}: {error}")
    raise QuorbelLibraryError("cannot load the Quorbel library; tried:\n  " + "\n  ".join(failures))


_loaded = None
_lock = threading.Lock()


def library():
    """The library the package's functions call, loaded on first use by ``load_library()``."""
    global _loaded
    if _loaded is not None:  # loaded already: no lock for every call
        return _loaded
    with _lock:
        if _loaded is None:
            _loaded = load_library()
        return _loaded


def function(name):
    """The declared export ``name``; raises ``QuorbelLibraryError`` when the library lacks it."""
    cdll = library()
    if not hasattr(cdll, name):
        raise QuorbelLibraryError(f"the loaded library {cdll._name} has no function {name}")
    return getattr(cdll, name)


def library_version():
    """The version of the loaded library as a string, "MAJOR.MINOR.PATCH" (such as "1.2.0"), from
    its ``QuorbelVersionNumber()``; ``quorbel.__version__`` is the package's own. Raises
    ``QuorbelLibraryError`` for a library older than 1.2, which cannot tell."""
    number = function("QuorbelVersionNumber")()
    return f"{number // 10000}.{number // 100 % 100}.{number % 100}"
