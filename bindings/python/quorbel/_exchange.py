"""What the COCO and GeoJSON readers and writers share: strict values, the images list checked,
and the pixels an entry covers turned back into the library's contours."""

import math
import numbers
import os
from contextlib import contextmanager
from typing import Any, Dict, List, NamedTuple, Optional, Sequence

import numpy as np

from . import outline
from ._arrays import INT32_MAX, INT32_MIN
from .results import Region, point_tuple

__all__ = [
    "free_memory",
    "held",
    "json_score",
    "integer",
    "score",
    "coordinates",
    "checked_images",
    "PendingEntry",
    "pixel_regions",
    "image_regions",
    "category_names",
]


def free_memory() -> Optional[int]:
    """The bytes of memory free now, where the system says (Linux)."""
    try:
        return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (AttributeError, ValueError, OSError):
        return None


@contextmanager
def held(what: str):
    """Turns an entry's pixels that memory cannot hold into the reason a file is refused."""
    try:
        yield
    except MemoryError as error:
        raise ValueError(f"{what}: too many pixels to hold: {error}") from None


def json_score(value: float):
    """A score as strict JSON holds it: NaN (a region of NaN probabilities) becomes null."""
    return None if math.isnan(value) else value


def integer(value: Any, what: str, minimum: int = INT32_MIN) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise ValueError(f"{what} must be an integer, got {value!r}")
    if not minimum <= value <= INT32_MAX:
        raise ValueError(f"{what} must lie in [{minimum}, {INT32_MAX}], got {value}")
    return value


def score(value: Any, what: str) -> float:
    """A score read back: a number, or null for NaN."""
    if value is None:
        return math.nan
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{what} must be a number or null, got {value!r}")
    return float(value)


def coordinates(values: Any, what: str, pairs: bool) -> np.ndarray:
    """A list of [x, y] positions (``pairs``) or a flat list x0, y0, x1, ... as an (n, 2) float
    array, every value a finite number within int32."""
    if not isinstance(values, (list, tuple)) or (
        pairs and not all(isinstance(p, (list, tuple)) and len(p) == 2 for p in values)
    ):
        shape = "[x, y] positions" if pairs else "numbers"
        raise ValueError(f"{what} must be a list of {shape}")
    flat = [v for p in values for v in p] if pairs else values
    # JSON numbers are ints and floats; a set of the types is much quicker than isinstance.
    if not {type(v) for v in flat} <= {int, float}:
        raise ValueError(f"{what} holds a coordinate that is not a number")
    array = np.asarray(flat, dtype=np.float64).reshape(-1, 2)
    if not np.isfinite(array).all() or not (INT32_MIN <= array).all() or not (
        array <= INT32_MAX
    ).all():
        raise ValueError(f"{what} holds a coordinate that is not a finite number within int32")
    return array


def checked_images(document: dict) -> Dict[int, dict]:
    """The ``images`` list by id, each entry checked: an integer id, a file name, positive
    sizes."""
    images = document.get("images")
    if not isinstance(images, list):
        raise ValueError("no images list")
    by_id: Dict[int, dict] = {}
    for k, image in enumerate(images):
        if not isinstance(image, dict):
            raise ValueError(f"images[{k}] is not an object")
        image_id = integer(image.get("id"), f"images[{k}].id")
        if not isinstance(image.get("file_name"), str):
            raise ValueError(f"images[{k}].file_name must be a string")
        for size in ("width", "height"):
            integer(image.get(size), f"images[{k}].{size}", minimum=1)
        if image_id in by_id:
            raise ValueError(f"images[{k}]: the id {image_id} comes twice")
        by_id[image_id] = image
    return by_id


class PendingEntry(NamedTuple):
    """An entry read, with the pixels it covers, waiting for its image's other entries."""

    mask: np.ndarray
    left: int
    top: int
    score: float
    category_id: int
    category_name: str
    what: str


def pixel_regions(entries: Sequence[PendingEntry], image_id: int) -> List[Region]:
    """The regions whose contours the library fills to each entry's pixels: one per 8-connected
    piece (one for every entry the writers write), each with its own pixel count, entry after
    entry. The contours are traced, and filled to be counted, in one call each for all the
    entries. Raises ``ValueError`` for an entry that covers no pixel."""
    with held(f"the entries of image {image_id}"):
        traced = outline.masks_contours([e[:3] for e in entries], free_memory())
    for entry, contours in zip(entries, traced):
        if not contours:
            raise ValueError(f"{entry.what} covers no pixel")
    flat = [(contour, entry) for entry, contours in zip(entries, traced) for contour in contours]
    fills = outline.contour_masks([contour for contour, _ in flat])
    return [
        Region(
            point_tuple(contour),
            entry.score,
            int(np.count_nonzero(mask)),
            entry.category_id,
            entry.category_name,
        )
        for (contour, entry), (mask, _, _) in zip(flat, fills)
    ]


def image_regions(
    images: Dict[int, dict], pending: Dict[int, List[PendingEntry]]
) -> Dict[int, List[Region]]:
    """The regions of every image, from its entries read."""
    return {i: pixel_regions(pending[i], i) if pending[i] else [] for i in images}


def category_names(regions: Sequence[Region]) -> Dict[int, str]:
    """Each category id with the name of its first region that has one, else ``class N``."""
    names: Dict[int, str] = {}
    for region in regions:
        if not names.get(region.category_id):
            names[region.category_id] = region.category_name
    return {i: name or f"class {i}" for i, name in sorted(names.items())}
