"""COCO-style result files: ``to_coco`` writes a batch's results as a document and
``from_coco`` reads one back.

Pixel (x, y) is the square [x, x + 1] x [y, y + 1] (see ``quorbel.outline``). A region's
``segmentation`` is either polygons along its pixels' edges, so that a COCO reader, which keeps
the pixels whose centre lies inside, gets exactly the pixels the library fills for the contour
(every polygon has at least four points; a region split at a one-pixel neck has several), or,
with ``rle``, COCO's uncompressed run-length form ``{"size": [height, width], "counts": [...]}``
of those pixels. ``area`` is their number either way. A NaN score (a region of NaN
probabilities) is written as null, so that the document is strict JSON.
"""

from typing import Dict, List, Sequence

from . import outline
from ._exchange import (
    category_names,
    checked_images,
    coordinates,
    free_memory,
    held,
    PendingEntry,
    image_regions,
    integer,
    json_score,
    score,
)
from .results import MapResult, Region, flat_outline, image_entries, results_of

__all__ = ["to_coco", "from_coco"]


def _bbox(region: Region) -> List[int]:
    if region.outline:
        # The shells' corners span the pixels' box exactly, with far fewer points to look at.
        xs = [x for polygon in region.outline for x in polygon[0][0::2]]
        ys = [y for polygon in region.outline for y in polygon[0][1::2]]
        return [min(xs), min(ys), max(xs) - min(xs), max(ys) - min(ys)]
    xs, ys = [p[0] for p in region.points], [p[1] for p in region.points]
    return [min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1]


def _polygons(region: Region) -> List[list]:
    polygons = region.outline or flat_outline(outline.contour_outline(region.contour))
    if all(len(polygon) == 1 for polygon in polygons):
        return [polygon[0] for polygon in polygons]  # tuples: JSON writes them as arrays
    # COCO polygons cannot hold a hole: the region is cut into pieces without one.
    pieces = outline.hole_free_pieces(*outline.contour_mask(region.contour))
    return [piece.reshape(-1).tolist() for piece in pieces]


def _rle(region: Region, result: MapResult) -> dict:
    width, height = result.image_width, result.image_height
    counts = region.rle or outline.mask_rle(*outline.contour_mask(region.contour), width, height)
    return {"size": [height, width], "counts": counts}


def to_coco(results: Sequence[MapResult], *, rle: bool = False) -> dict:
    """A COCO-style document: ``images``, ``annotations`` (each with ``image_id``, its
    ``segmentation`` as polygons or, with ``rle``, as run-length counts, ``score``, ``area`` as
    the pixel count, ``bbox`` and ``category_id``) and ``categories`` (named by the regions'
    ``category_name``, else ``class N``). The ``annotations`` list alone is a COCO result file.
    Failed maps are left out."""
    annotations: List[dict] = []
    for result in results:
        for region in result.regions:
            annotations.append(
                {
                    "id": len(annotations) + 1,
                    "image_id": result.image_id,
                    "category_id": region.category_id,
                    "segmentation": _rle(region, result) if rle else _polygons(region),
                    "area": region.area,
                    "bbox": _bbox(region),
                    "iscrowd": 0,
                    "score": json_score(region.score),
                }
            )
    names = category_names([region for result in results for region in result.regions])
    return {
        "images": image_entries(results),
        "annotations": annotations,
        "categories": [{"id": i, "name": name} for i, name in names.items()],
    }


def _pixels(segmentation, image: dict, what: str):
    width, height = image["width"], image["height"]
    if isinstance(segmentation, dict):
        size, counts = segmentation.get("size"), segmentation.get("counts")
        if size != [height, width]:
            raise ValueError(f"{what}.size must be the image's [height, width], got {size!r}")
        if isinstance(counts, str):
            raise ValueError(f"{what}: compressed RLE counts are not read, only a counts list")
        if not isinstance(counts, (list, tuple)) or not counts:
            raise ValueError(f"{what}.counts must be a list of run lengths")
        for k, count in enumerate(counts):
            # A run may be longer than int32 in an image of more than 2**31 pixels.
            if type(count) is not int or count < 0:
                raise ValueError(f"{what}.counts[{k}] must be a run length, got {count!r}")
        if sum(counts) != width * height:
            raise ValueError(
                f"{what}.counts add up to {sum(counts)}, not the image's {width * height} pixels"
            )
        return outline.rle_mask(counts, width, height, free_memory())
    if not isinstance(segmentation, (list, tuple)) or not segmentation:
        raise ValueError(f"{what} must be a non-empty list of polygons or an RLE object")
    polygons = []
    for k, flat in enumerate(segmentation):
        if not isinstance(flat, (list, tuple)) or len(flat) % 2 or len(flat) < 6:
            raise ValueError(f"{what}[{k}] must be a flat list of at least three x, y points")
        polygons.append([coordinates(flat, f"{what}[{k}]", pairs=False)])
    return outline.polygon_mask(polygons, width, height, free_memory())


def from_coco(document: dict) -> List[MapResult]:
    """The results in a COCO-style document with an ``images`` list (such as ``to_coco``
    writes). Each annotation's pixels, by the COCO rule, become the contours the library traces
    around them (one per 8-connected piece: exactly the written contour for a file this package
    wrote), with their own pixel counts as ``area``. Raises ``ValueError`` with the reason for a
    document that does not hold such results."""
    images = checked_images(document)
    names: Dict[int, str] = {}
    for k, category in enumerate(document.get("categories") or []):
        if isinstance(category, dict) and isinstance(category.get("name"), str):
            names[integer(category.get("id"), f"categories[{k}].id")] = category["name"]
    annotations = document.get("annotations")
    if not isinstance(annotations, list):
        raise ValueError("no annotations list")
    pending: Dict[int, List[PendingEntry]] = {image_id: [] for image_id in images}
    for k, annotation in enumerate(annotations):
        what = f"annotations[{k}]"
        if not isinstance(annotation, dict):
            raise ValueError(f"{what} is not an object")
        image_id = annotation.get("image_id")
        if image_id not in images or isinstance(image_id, bool):
            raise ValueError(f"{what}.image_id {image_id!r} names no image of the images list")
        category_id = integer(annotation.get("category_id"), f"{what}.category_id")
        value = score(annotation.get("score"), f"{what}.score")
        with held(what):
            mask, left, top = _pixels(annotation.get("segmentation"), images[image_id], what)
        name = names.get(category_id, "")
        pending[image_id].append(PendingEntry(mask, left, top, value, category_id, name, what))
    return results_of(list(images.values()), image_regions(images, pending))
