"""The files of a batch: finding the maps that inputs name, reading each map, and finding the
picture named like a map."""

import glob
import math
import os
from typing import Iterable, List, Optional

import numpy as np

from . import _arrays

__all__ = [
    "MAP_SUFFIXES",
    "PICTURE_SUFFIXES",
    "expand_inputs",
    "missing_reason",
    "read_map",
    "find_picture",
]

#: The map files a folder contributes to a batch.
MAP_SUFFIXES = (".npy", ".npz", ".png")
#: The picture files looked for beside a map's name (for its size, or to mask it).
PICTURE_SUFFIXES = (".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp")


def expand_inputs(inputs: Iterable[str]) -> List[str]:
    """The map files that files, folders and glob patterns name, in order: a folder gives its
    ``.npy`` and ``.png`` files, sorted, and a pattern its matches, sorted. An input that names
    no file stays in the list as it is, so that segmenting it reports why."""
    paths: List[str] = []
    for item in inputs:
        if os.path.isdir(item):
            found = sorted(
                os.path.join(item, name)
                for name in os.listdir(item)
                if name.lower().endswith(MAP_SUFFIXES) and os.path.isfile(os.path.join(item, name))
            )
        elif glob.has_magic(item):
            found = sorted(path for path in glob.glob(item) if os.path.isfile(path))
        else:
            found = []
        paths.extend(found or [item])
    return paths


def missing_reason(path: str) -> str:
    """Why an input that ``expand_inputs`` kept as it was names no map."""
    if os.path.isdir(path):
        return "a folder with no .npy or .png file"
    if glob.has_magic(path):
        return "no file matches the pattern"
    return "missing: no such file"


def _read_npy(path: str) -> np.ndarray:
    """The array of a ``.npy`` file; a file shorter than its header announces is reported as
    truncated, where numpy would only fail to reshape what it read."""
    with open(path, "rb") as file:
        if file.read(6) != b"\x93NUMPY":
            raise ValueError("not a .npy file (no .npy header)")
        file.seek(0)
        version = np.lib.format.read_magic(file)
        header = _NPY_HEADERS.get(version)
        if header is not None:
            shape, _, dtype = header(file)
            start = file.tell()
            needed = dtype.itemsize * math.prod(shape)
            held = os.fstat(file.fileno()).st_size - start
            if held < needed:
                raise ValueError(
                    f"truncated: {held} of the {needed} bytes of data its header announces "
                    f"({dtype} {shape})"
                )
            file.seek(0)
        return np.lib.format.read_array(file, allow_pickle=False)


#: The header readers of the .npy versions whose header says how long the data is.
_NPY_HEADERS = {
    (1, 0): np.lib.format.read_array_header_1_0,
    (2, 0): np.lib.format.read_array_header_2_0,
}


def read_map(path: str) -> np.ndarray:
    """A probability map from a ``.npy`` file (any 2-D real array, or a 3-D one of class
    channels), a ``.npz`` file holding one such array, or a grayscale PNG: 16-bit values scaled
    by 1 / 65535, 8-bit by 1 / 255. Raises ``ValueError`` or ``OSError`` with the reason on
    anything else."""
    if path.lower().endswith((".npy", ".npz")):
        values = _read_array(path)
        if values.ndim not in (2, 3) or values.dtype.kind not in "biuf":
            raise ValueError(
                f"expected a 2-D real-valued array (or 3-D, of class channels), got "
                f"{values.dtype} {values.shape}"
            )
        return values
    from PIL import Image, UnidentifiedImageError

    try:
        with Image.open(path) as picture:
            mode = picture.mode
            values = np.asarray(picture)
    except UnidentifiedImageError:
        raise ValueError("not a .npy file or an image Pillow can read") from None
    if mode in ("I;16", "I;16B", "I;16L", "I") and values.ndim == 2:
        if values.size and (values.min() < 0 or values.max() > 65535):
            raise ValueError(f"16-bit PNG expected, got values beyond [0, 65535] (mode {mode})")
        return _arrays.probability_levels(values.astype(np.uint16))
    if mode == "L":
        return _arrays.probability_levels(values)
    raise ValueError(f"expected a grayscale 8-bit or 16-bit PNG, got mode {mode}")


def _read_array(path: str) -> np.ndarray:
    if path.lower().endswith(".npz"):
        with np.load(path, allow_pickle=False) as arrays:
            if len(arrays.files) != 1:
                raise ValueError(f"expected one array in the .npz file, found {len(arrays.files)}")
            return arrays[arrays.files[0]]
    return _read_npy(path)


def find_picture(folder: str, path: str) -> Optional[str]:
    """The picture in ``folder`` named like the map at ``path`` (any of ``PICTURE_SUFFIXES``)."""
    stem = os.path.splitext(os.path.basename(path))[0]
    for suffix in PICTURE_SUFFIXES:
        for candidate in (stem + suffix, stem + suffix.upper()):
            if os.path.isfile(os.path.join(folder, candidate)):
                return os.path.join(folder, candidate)
    return None
