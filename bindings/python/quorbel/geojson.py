"""GeoJSON result files: ``to_geojson`` writes a batch's results as a FeatureCollection and
``from_geojson`` reads one back."""

from typing import List, Sequence

from .results import MapResult, Region, image_entries, point_tuple, results_of

__all__ = ["to_geojson", "from_geojson"]


def to_geojson(results: Sequence[MapResult]) -> dict:
    """A GeoJSON FeatureCollection in pixel coordinates (x right, y down): one Polygon feature
    per region, its ring closed by repeating the first point (and padded to the 4 positions a
    ring needs), with ``image_id``, ``file_name``, ``category_id``, ``score``, ``area`` and
    ``point_count`` as properties. The foreign member ``images`` lists every image, as in
    COCO."""
    names = {r.image_id: r.path for r in results}
    features = []
    for result in results:
        for region in result.regions:
            ring = [list(point) for point in region.points]
            ring += [ring[0]] * max(1, 4 - len(ring))
            features.append(
                {
                    "type": "Feature",
                    "geometry": {"type": "Polygon", "coordinates": [ring]},
                    "properties": {
                        "image_id": result.image_id,
                        "file_name": names[result.image_id],
                        "category_id": region.category_id,
                        "score": region.score,
                        "area": region.area,
                        "point_count": len(region.points),
                    },
                }
            )
    return {"type": "FeatureCollection", "images": image_entries(results), "features": features}


def from_geojson(document: dict) -> List[MapResult]:
    """The results in a FeatureCollection ``to_geojson`` wrote."""
    regions: dict = {image["id"]: [] for image in document["images"]}
    for feature in document["features"]:
        properties = feature["properties"]
        ring = feature["geometry"]["coordinates"][0][: properties["point_count"]]
        regions[properties["image_id"]].append(
            Region(
                point_tuple(ring),
                properties["score"],
                properties["area"],
                properties["category_id"],
            )
        )
    return results_of(document["images"], regions)
