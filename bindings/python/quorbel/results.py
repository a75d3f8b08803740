"""The results of a batch: the regions found in each map's image, as the writers and readers of
the result files (``coco``, ``geojson``) and the batch runner (``batch``) share them."""

from dataclasses import dataclass, replace
from typing import Dict, Iterable, List, Optional, Sequence, Tuple

import numpy as np

from . import outline

__all__ = [
    "Region",
    "MapResult",
    "point_tuple",
    "region_of",
    "regions_of",
    "flat_outline",
    "with_regions",
    "image_entries",
    "results_of",
]


@dataclass(frozen=True)
class Region:
    """One contour of a map in its image: x, y points, the score, and the pixels it covers.

    ``outline`` is the outline of those pixels along their edges (see ``quorbel.outline``): a
    tuple of polygons, each a tuple of rings, each a flat tuple x0, y0, x1, y1, ...; ``rle``
    their COCO run-length counts over the image. Both are worked out where the region is made,
    by ``region_of``; the writers work out what a region lacks."""

    points: Tuple[Tuple[int, int], ...]
    score: float
    area: int
    category_id: int
    category_name: str = ""
    outline: Tuple[Tuple[Tuple[int, ...], ...], ...] = ()
    rle: Tuple[int, ...] = ()

    @property
    def contour(self) -> np.ndarray:
        return np.array(self.points, dtype=np.int32).reshape(-1, 2)


@dataclass(frozen=True)
class MapResult:
    """What became of one map of a batch: its regions, or the reason it has none."""

    image_id: int
    path: str
    image_width: int = 0
    image_height: int = 0
    regions: Tuple[Region, ...] = ()
    error: Optional[str] = None
    #: Every value of the map was NaN (so it has no region).
    all_nan: bool = False
    #: The name the result files give the image, when it is not ``path`` (the picture's name).
    file_name: Optional[str] = None


def point_tuple(points: Iterable[Sequence[int]]) -> Tuple[Tuple[int, int], ...]:
    """x, y pairs (an integer (n, 2) array, or any pairs) as the tuple of int pairs a ``Region``
    holds."""
    if isinstance(points, np.ndarray) and points.dtype.kind in "iu":
        # The two columns zipped make the pairs in one pass, without a list for each point.
        pairs = points.reshape(-1, 2)
        return tuple(zip(pairs[:, 0].tolist(), pairs[:, 1].tolist()))
    return tuple((int(x), int(y)) for x, y in points)


def flat_outline(polygons: Sequence[Sequence[np.ndarray]]) -> tuple:
    """Polygons of (n, 2) rings as the flat tuples a ``Region`` holds."""
    return tuple(tuple(tuple(ring.reshape(-1).tolist()) for ring in p) for p in polygons)


def regions_of(
    found: Sequence[Tuple[np.ndarray, float, int, str]],
    *,
    image_width: int,
    image_height: int,
    rle: bool = False,
) -> Tuple[Region, ...]:
    """The regions of (contour, score, category id, category name) entries in a width x height
    image: each one's pixels as the library fills them, counted, outlined, and with ``rle``
    true their run-length counts; one fill and one outline pass serve them all."""
    masks = outline.contour_masks([entry[0] for entry in found])
    outlines = outline.mask_outlines(masks)
    return tuple(
        Region(
            point_tuple(contour),
            score,
            int(np.count_nonzero(mask)),
            category_id,
            category_name,
            flat_outline(polygons),
            tuple(outline.mask_rle(mask, left, top, image_width, image_height)) if rle else (),
        )
        for (contour, score, category_id, category_name), (mask, left, top), polygons in zip(
            found, masks, outlines
        )
    )


def region_of(
    contour: np.ndarray,
    score: float,
    category_id: int,
    *,
    category_name: str = "",
    image_width: int,
    image_height: int,
    rle: bool = False,
) -> Region:
    """The region of one contour (``regions_of``)."""
    entry = (contour, score, category_id, category_name)
    (region,) = regions_of([entry], image_width=image_width, image_height=image_height, rle=rle)
    return region


def with_regions(result: MapResult, regions: Iterable[Region]) -> MapResult:
    """The same image with other regions."""
    return replace(result, regions=tuple(regions))


def image_entries(results: Sequence[MapResult]) -> List[dict]:
    """The ``images`` list both file formats carry: every map that was segmented."""
    return [
        {
            "id": r.image_id,
            "file_name": r.file_name or r.path,
            "width": r.image_width,
            "height": r.image_height,
        }
        for r in results
        if r.error is None
    ]


def results_of(images: Sequence[dict], regions: Dict[int, List[Region]]) -> List[MapResult]:
    """The results an ``images`` list and the regions read for each image id describe."""
    return [
        MapResult(
            image["id"],
            image["file_name"],
            image["width"],
            image["height"],
            tuple(regions[image["id"]]),
        )
        for image in images
    ]
