"""COCO-style result files: ``to_coco`` writes a batch's results as a document and
``from_coco`` reads one back."""

from typing import List, Sequence

import numpy as np

from .results import MapResult, Region, image_entries, point_tuple, results_of

__all__ = ["to_coco", "from_coco"]


def _bbox(points: np.ndarray) -> List[int]:
    low, high = points.min(axis=0), points.max(axis=0)
    return [int(low[0]), int(low[1]), int(high[0] - low[0] + 1), int(high[1] - low[1] + 1)]


def _categories(results: Sequence[MapResult]) -> List[dict]:
    ids = sorted({region.category_id for r in results for region in r.regions})
    return [{"id": i, "name": f"class {i}"} for i in ids]


def to_coco(results: Sequence[MapResult]) -> dict:
    """A COCO-style document: ``images``, ``annotations`` (each with ``image_id``, a polygon
    ``segmentation`` of x, y pairs, ``score``, ``area`` as the pixel count, ``bbox`` and
    ``category_id``) and ``categories``. The ``annotations`` list alone is a COCO result file.
    Failed maps are left out."""
    annotations: List[dict] = []
    for result in results:
        for region in result.regions:
            points = region.contour
            annotations.append(
                {
                    "id": len(annotations) + 1,
                    "image_id": result.image_id,
                    "category_id": region.category_id,
                    "segmentation": [points.reshape(-1).tolist()],
                    "area": region.area,
                    "bbox": _bbox(points),
                    "iscrowd": 0,
                    "score": region.score,
                }
            )
    return {
        "images": image_entries(results),
        "annotations": annotations,
        "categories": _categories(results),
    }


def from_coco(document: dict) -> List[MapResult]:
    """The results in a document ``to_coco`` wrote (one with an ``images`` list)."""
    regions: dict = {image["id"]: [] for image in document["images"]}
    for annotation in document["annotations"]:
        flat = annotation["segmentation"][0]
        points = point_tuple(zip(flat[0::2], flat[1::2]))
        regions[annotation["image_id"]].append(
            Region(points, annotation["score"], annotation["area"], annotation["category_id"])
        )
    return results_of(document["images"], regions)
