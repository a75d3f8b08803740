import ctypes
import os
import subprocess
import sys

import pytest

import quorbel
from quorbel import _library, raw


@pytest.fixture
def built_library():
    """The library file the suite runs against (named by QUORBEL_LIBRARY)."""
    path = os.environ.get(quorbel.ENVIRONMENT_VARIABLE)
    if not path:
        pytest.skip("QUORBEL_LIBRARY is not set")
    return os.path.realpath(path)


@pytest.fixture
def nowhere(monkeypatch, tmp_path):
    """No environment variable, an empty package folder and no system library."""
    monkeypatch.delenv(quorbel.ENVIRONMENT_VARIABLE, raising=False)
    monkeypatch.setattr(_library, "_PACKAGE_DIR", str(tmp_path))
    monkeypatch.setattr(ctypes.util, "find_library", lambda name: None)
    monkeypatch.setattr(_library, "_SYSTEM_NAMES", ("libQuorbel-absent.so.1",))
    return tmp_path


def test_loads_the_path_in_the_environment_variable_and_declares_every_export(built_library):
    cdll = quorbel.load_library()
    assert os.path.realpath(cdll._name) == built_library
    exported = [name for name in _library.PROTOTYPES if hasattr(cdll, name)]
    assert "PostProcessOneMaskForSemanticSeg" in exported
    for name in exported:
        function = getattr(cdll, name)
        assert function.restype is ctypes.c_bool
        assert function.argtypes == _library.PROTOTYPES[name]


def test_the_loaded_library_reports_the_version_of_the_package_that_ships_it(built_library):
    assert quorbel.library_version() == quorbel.__version__


def test_an_environment_variable_naming_no_library_is_an_error_naming_it(nowhere, monkeypatch):
    missing = str(nowhere / "libQuorbel.so")
    monkeypatch.setenv(quorbel.ENVIRONMENT_VARIABLE, missing)
    with pytest.raises(quorbel.QuorbelLibraryError) as error:
        quorbel.load_library()
    message = str(error.value)
    assert f"QUORBEL_LIBRARY={missing}" in message
    assert "system library path" not in message  # an explicit choice is not replaced


def test_finds_a_library_next_to_the_package(built_library, nowhere):
    (nowhere / "libQuorbel.so.1").symlink_to(built_library)
    cdll = quorbel.load_library()
    assert cdll._name == str(nowhere / "libQuorbel.so.1")
    assert cdll.PostProcessOneMaskForSemanticSeg.restype is ctypes.c_bool


def test_the_library_next_to_the_package_comes_before_the_environment_variable(
    built_library, nowhere, monkeypatch
):
    monkeypatch.setenv(quorbel.ENVIRONMENT_VARIABLE, str(nowhere / "elsewhere.so"))
    (nowhere / "libQuorbel.so").symlink_to(built_library)
    assert quorbel.load_library()._name == str(nowhere / "libQuorbel.so")


def test_the_environment_variable_comes_before_the_system(built_library, nowhere, monkeypatch):
    monkeypatch.setenv(quorbel.ENVIRONMENT_VARIABLE, built_library)
    monkeypatch.setattr(ctypes.util, "find_library", lambda name: "libc.so.6")
    assert quorbel.load_library()._name == built_library


def test_finding_nothing_is_an_error_listing_every_place_tried(nowhere):
    with pytest.raises(quorbel.QuorbelLibraryError) as error:
        quorbel.load_library()
    message = str(error.value)
    assert f"no libQuorbel.so or libQuorbel.so.* in {nowhere}" in message
    assert "system library path: libQuorbel-absent.so.1" in message


def test_a_missing_export_is_named_when_called(monkeypatch):
    class Partial:
        _name = "libPartial.so"

    monkeypatch.setattr(_library, "_loaded", Partial())
    with pytest.raises(quorbel.QuorbelLibraryError, match="no function PostProcessContourWrapWith"):
        quorbel.post_process_contour_wrap([], width=10, height=10)


# Sizes and field offsets of the records, as the header lays them out.
RECORD_LAYOUTS = [
    (raw.MaskGeometry, 48, 4),
    (raw.ContourAreaFilter, 20, 4),
    (raw.ContourPairMeasure, 24, 4),
    (raw.ImageInfo, 16, 4),
]


@pytest.mark.parametrize("record, size, step", RECORD_LAYOUTS)
def test_records_match_the_header_layout(record, size, step):
    assert ctypes.sizeof(record) == size
    assert [getattr(record, name).offset for name, _ in record._fields_] == list(
        range(0, size, step)
    )


def test_wrap_entry_holds_two_int32_then_a_pointer():
    entry = raw.ContourWrapEntry
    assert [entry.wrapState.offset, entry.pointCount.offset, entry.points.offset] == [0, 4, 8]
    assert ctypes.sizeof(entry) == 8 + ctypes.sizeof(ctypes.c_void_p)


def test_segment_on_dask_is_at_the_top_level_and_imported_only_when_used():
    script = (
        "import sys, quorbel\n"
        "light = not {'quorbel.batch', 'quorbel.cluster', 'dask', 'distributed'} & set(sys.modules)\n"
        "import quorbel.cluster\n"
        "print(light, quorbel.segment_on_dask is quorbel.cluster.segment_on_dask)\n"
    )
    package = os.path.dirname(os.path.dirname(quorbel.__file__))
    environment = {**os.environ, "PYTHONPATH": package}
    done = subprocess.run(
        [sys.executable, "-c", script], env=environment, capture_output=True, text=True
    )
    assert done.stdout == "True True\n", done.stderr
