"""Build steps of the quorbel wheel beyond pyproject.toml: the shared library is built with
CMake from the checkout this folder belongs to (two levels up) and placed inside the package,
and the wheel is tagged for the platform it was built on, for any Python 3 (the package loads
the library through ctypes and has no extension module).

Settings (environment): QUORBEL_WHEEL_BUILD_DIR, the CMake build folder (default
build/wheel in the checkout); QUORBEL_WHEEL_CMAKE_ARGS, extra configure arguments.
"""

import os
import pathlib
import runpy
import shlex
import shutil
import subprocess
import tempfile

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
LIBRARY_NAME = "libQuorbel.so"


def build_library():
    """Configures and builds the library alone, strips it, and returns the stripped file."""
    if not (ROOT / "CMakeLists.txt").is_file():
        raise RuntimeError(f"the wheel is built from a checkout: no CMakeLists.txt in {ROOT}")
    build_dir = pathlib.Path(os.environ.get("QUORBEL_WHEEL_BUILD_DIR", ROOT / "build" / "wheel"))
    configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                 "-DQUORBEL_BUILD_TESTS=OFF", "-DQUORBEL_BUILD_EXAMPLES=OFF"]
    if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
        configure += ["-G", "Ninja"]
    configure += shlex.split(os.environ.get("QUORBEL_WHEEL_CMAKE_ARGS", ""))
    subprocess.run(configure, check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "Quorbel", "--parallel"],
                   check=True)
    stage = pathlib.Path(tempfile.mkdtemp(prefix="quorbel-wheel-"))
    subprocess.run(["cmake", "--install", str(build_dir), "--prefix", str(stage), "--strip"],
                   check=True, stdout=subprocess.DEVNULL)
    (library,) = [path for path in (stage / "lib").glob(LIBRARY_NAME + ".*.*.*")]
    return library


class BuildPyWithLibrary(build_py):
    """Copies the package's Python files, then the freshly built library beside them."""

    def run(self):
        super().run()
        library = build_library()
        target = pathlib.Path(self.build_lib) / "quorbel" / LIBRARY_NAME
        shutil.copyfile(library, target)
        shutil.rmtree(library.parent.parent)
        os.chmod(target, 0o755)


class PlatformDistribution(Distribution):
    """Holds a shared library: installed into the platform's library folder, never pure."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for this platform and any Python 3: no extension module, only ctypes."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


# The package's layout and version are given here rather than under [tool.setuptools] in
# pyproject.toml, which Debian 12's setuptools still warns about as a beta feature on every build.
setup(
    version=runpy.run_path(str(HERE / "quorbel" / "_version.py"))["__version__"],
    packages=["quorbel"],
    package_data={"quorbel": ["py.typed"]},
    include_package_data=False,
    distclass=PlatformDistribution,
    cmdclass={"build_py": BuildPyWithLibrary, "bdist_wheel": PlatformWheel},
)
