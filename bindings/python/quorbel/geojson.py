"""GeoJSON result files: ``to_geojson`` writes a batch's results as a FeatureCollection and
``from_geojson`` reads one back.

Coordinates are the image's pixels, with no geographic reference: x to the right, y down, and
pixel (x, y) the square [x, x + 1] x [y, y + 1], so pixel edges lie on integers (see
``quorbel.outline``). Each region is a feature whose geometry runs along its pixels' edges and
covers exactly the pixels the library fills for the contour: a Polygon, or a MultiPolygon when
one-pixel necks split it, every ring closed, shells counter-clockwise in the x, y plane and
holes clockwise; every geometry is valid simple-features geometry. A NaN score is written as
null, so that the document is strict JSON.
"""

from typing import Dict, List, Sequence

from . import outline
from ._exchange import (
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

__all__ = ["to_geojson", "from_geojson"]


def _ring(flat: Sequence[int]) -> list:
    # Pairs as tuples, which JSON writes as arrays: the quickest to build.
    points = list(zip(flat[0::2], flat[1::2]))
    points.append(points[0])
    return points


def _geometry(region: Region) -> dict:
    polygons = region.outline or flat_outline(outline.contour_outline(region.contour))
    rings = [[_ring(ring) for ring in polygon] for polygon in polygons]
    if len(rings) == 1:
        return {"type": "Polygon", "coordinates": rings[0]}
    return {"type": "MultiPolygon", "coordinates": rings}


def to_geojson(results: Sequence[MapResult]) -> dict:
    """A GeoJSON FeatureCollection in pixel coordinates: one feature per region, with
    ``image_id``, ``file_name``, ``category_id``, ``category`` (its name), ``score`` and
    ``area`` (the pixel count) as properties. The foreign member ``images`` lists every image,
    as in COCO."""
    names = {r.image_id: r.file_name or r.path for r in results}
    features = []
    for result in results:
        for region in result.regions:
            features.append(
                {
                    "type": "Feature",
                    "geometry": _geometry(region),
                    "properties": {
                        "image_id": result.image_id,
                        "file_name": names[result.image_id],
                        "category_id": region.category_id,
                        "category": region.category_name or f"class {region.category_id}",
                        "score": json_score(region.score),
                        "area": region.area,
                    },
                }
            )
    return {"type": "FeatureCollection", "images": image_entries(results), "features": features}


def _polygon(rings, what: str) -> list:
    if not isinstance(rings, (list, tuple)) or not rings:
        raise ValueError(f"{what} must be a non-empty list of rings")
    checked = []
    for k, ring in enumerate(rings):
        points = coordinates(ring, f"{what}[{k}]", pairs=True)
        if len(points) < 4 or (points[0] != points[-1]).any():
            raise ValueError(f"{what}[{k}] must be a closed ring of at least four positions")
        checked.append(points[:-1])
    return checked


def _polygons(geometry, what: str) -> list:
    if not isinstance(geometry, dict) or geometry.get("type") not in ("Polygon", "MultiPolygon"):
        raise ValueError(f"{what} must be a Polygon or a MultiPolygon")
    parts = geometry.get("coordinates")
    if geometry["type"] == "Polygon":
        return [_polygon(parts, f"{what}.coordinates")]
    if not isinstance(parts, (list, tuple)) or not parts:
        raise ValueError(f"{what}.coordinates must be a non-empty list of polygons")
    return [_polygon(part, f"{what}.coordinates[{k}]") for k, part in enumerate(parts)]


def from_geojson(document: dict) -> List[MapResult]:
    """The results in a FeatureCollection with an ``images`` list (such as ``to_geojson``
    writes). Each feature's pixels (those whose centre lies inside) become the contours the
    library traces around them, one per 8-connected piece: exactly the written contour for a file
    this package wrote. Raises ``ValueError`` with the reason for a document that does not hold
    such results."""
    images = checked_images(document)
    features = document.get("features")
    if not isinstance(features, list):
        raise ValueError("no features list")
    pending: Dict[int, List[PendingEntry]] = {image_id: [] for image_id in images}
    for k, feature in enumerate(features):
        what = f"features[{k}]"
        if not isinstance(feature, dict) or not isinstance(feature.get("properties"), dict):
            raise ValueError(f"{what} must be a Feature with properties")
        properties = feature["properties"]
        image_id = properties.get("image_id")
        if image_id not in images or isinstance(image_id, bool):
            raise ValueError(f"{what}: image_id {image_id!r} names no image of the images list")
        image = images[image_id]
        category_id = integer(properties.get("category_id"), f"{what}.category_id")
        name = properties.get("category")
        polygons = _polygons(feature.get("geometry"), f"{what}.geometry")
        value = score(properties.get("score"), f"{what}.score")
        with held(what):
            width, height = image["width"], image["height"]
            mask, left, top = outline.polygon_mask(polygons, width, height, free_memory())
        name = name if isinstance(name, str) else ""
        pending[image_id].append(PendingEntry(mask, left, top, value, category_id, name, what))
    return results_of(list(images.values()), image_regions(images, pending))
