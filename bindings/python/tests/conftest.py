"""Puts the package and the test helpers on the import path, whatever the current directory."""

import ctypes
import mmap
import os
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
for path in (os.path.dirname(HERE), HERE):
    if path not in sys.path:
        sys.path.insert(0, path)

import quorbel  # noqa: E402
from quorbel import _functions  # noqa: E402


def requires(name):
    """Skips a test when the loaded library does not export ``name`` yet."""
    return pytest.mark.skipif(
        not hasattr(quorbel.library(), name), reason=f"the library has no {name}"
    )


_libc = ctypes.CDLL(None, use_errno=True)
_libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
_PROT_NONE = 0


def guarded_point_buffer(points):
    """A (points, 2) int32 array that ends exactly where an inaccessible page begins, so that a
    write of even one point past it kills the process instead of passing unnoticed."""
    size = points * 8
    page = mmap.PAGESIZE
    total = -(-size // page) * page + page
    # Private: a forked worker process must not write into the parent's buffer.
    memory = mmap.mmap(-1, total, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    address = ctypes.addressof(ctypes.c_char.from_buffer(memory))
    if _libc.mprotect(address + total - page, page, _PROT_NONE) != 0:
        raise OSError(ctypes.get_errno(), "mprotect failed")
    array = np.frombuffer(memory, dtype=np.int32, count=2 * points, offset=total - page - size)
    capacities.append(points)
    return array.reshape(points, 2)


#: The sizes of the point buffers handed to the library, in order, for the running test.
capacities = []


@pytest.fixture(autouse=True)
def guarded_buffers(monkeypatch):
    """Every point buffer of the package, its scratch room included, is followed by a guard page
    in the tests, and the scratch room starts anew for each test."""
    monkeypatch.setattr(_functions, "_point_buffer", guarded_point_buffer)
    monkeypatch.setattr(_functions, "_scratch", _functions._Scratch())
    capacities.clear()
    return capacities
