"""Puts the package and the test helpers on the import path, whatever the current directory."""

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
for path in (os.path.dirname(HERE), HERE):
    if path not in sys.path:
        sys.path.insert(0, path)

import quorbel  # noqa: E402


def requires(name):
    """Skips a test when the loaded library does not export ``name`` yet."""
    return pytest.mark.skipif(
        not hasattr(quorbel.library(), name), reason=f"the library has no {name}"
    )
