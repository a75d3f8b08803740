"""The results of a batch: the regions found in each map's image, as the writers and readers of
the result files (``coco``, ``geojson``) and the batch runner (``batch``) share them."""

from dataclasses import dataclass, replace
from typing import Dict, Iterable, List, Optional, Sequence, Tuple

import numpy as np

__all__ = ["Region", "MapResult", "point_tuple", "with_regions", "image_entries", "results_of"]


@dataclass(frozen=True)
class Region:
    """One contour of a map in its image: x, y points, the score, and the pixels it covers."""

    points: Tuple[Tuple[int, int], ...]
    score: float
    area: int
    category_id: int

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


def point_tuple(points: Iterable[Sequence[int]]) -> Tuple[Tuple[int, int], ...]:
    """x, y pairs as the tuple of int pairs a ``Region`` holds."""
    return tuple((int(x), int(y)) for x, y in points)


def with_regions(result: MapResult, regions: Iterable[Region]) -> MapResult:
    """The same image with other regions."""
    return replace(result, regions=tuple(regions))


def image_entries(results: Sequence[MapResult]) -> List[dict]:
    """The ``images`` list both file formats carry: every map that was segmented."""
    return [
        {"id": r.image_id, "file_name": r.path, "width": r.image_width, "height": r.image_height}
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
