"""The result files on real-looking maps: how many entries the field's tools would refuse, and
how long outlining, writing and reading take.

The maps: the cameraman photograph of ``bench/data`` read as a map at several thresholds, and
synthetic network-like maps (see ``synthetic_maps.py``). For every region the library finds,
it counts the polygons of fewer than three points and the GeoJSON features shapely finds
invalid, as written before (the traced contour's points) and now (the outline along the pixels'
edges); then it times ``regions_of`` (the fill, the outline and the run-length counts, map by
map), the writers with one ``json.dumps``, and the readers. Shapely (Debian's
``python3-shapely``) is needed for the validity counts only. (That the outlines give back the
library's pixels by the COCO rule is for the tests to show.)

    QUORBEL_LIBRARY=build/release/src/libQuorbel.so PYTHONPATH=bindings/python \\
        /usr/bin/python3 bindings/python/bench/formats.py [--synthetic 42]
"""

import argparse
import json
import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from quorbel import coco, geojson, post_process_one_mask_for_semantic_seg  # noqa: E402
from quorbel.results import MapResult, regions_of  # noqa: E402
from synthetic_maps import synthetic_map  # noqa: E402

CAMERA = os.path.join(HERE, "..", "..", "..", "bench", "data", "camera.pgm")


def camera_maps():
    with open(CAMERA, "rb") as file:
        data = file.read()
    fields = data.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = np.frombuffer(fields[4][: width * height], dtype=np.uint8).reshape(height, width)
    values = pixels.astype(np.float32) / 255
    return [(f"camera>{t}", values if t < 0.5 else 1 - values, t if t < 0.5 else 1 - t)
            for t in (0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--synthetic", type=int, default=42, help="synthetic maps (default 42)")
    arguments = parser.parse_args()
    rng = np.random.default_rng(2024)
    maps = camera_maps() + [
        (f"synthetic{k}", synthetic_map(rng), 0.5) for k in range(arguments.synthetic)
    ]
    found = []
    for name, values, threshold in maps:
        contours = post_process_one_mask_for_semantic_seg(values, threshold=threshold)
        found.append((name, values.shape, contours))
    total = sum(len(c) for _, _, c in found)
    print(f"{len(maps)} maps, {total} regions")

    started = time.perf_counter()
    results = []
    for image_id, (name, (height, width), contours) in enumerate(found, start=1):
        regions = regions_of(
            [(c, s, 1, "") for c, s in contours], image_width=width, image_height=height, rle=True
        )
        results.append(MapResult(image_id, name, width, height, regions))
    outlined = time.perf_counter() - started
    each = outlined / total * 1e6
    print(f"regions_of (fill, outline, RLE): {outlined:.3f} s, {each:.0f} us each")

    for label, write, read in (
        ("COCO polygons", coco.to_coco, coco.from_coco),
        ("COCO RLE", lambda r: coco.to_coco(r, rle=True), coco.from_coco),
        ("GeoJSON", geojson.to_geojson, geojson.from_geojson),
    ):
        started = time.perf_counter()
        document = write(results)
        built = time.perf_counter() - started
        started = time.perf_counter()
        text = json.dumps(document, allow_nan=False)
        dumped = time.perf_counter() - started
        started = time.perf_counter()
        read(json.loads(text))
        read_back = time.perf_counter() - started
        print(
            f"{label}: document {built:.3f} s, json.dumps {dumped:.3f} s "
            f"({len(text) / 1e6:.1f} MB), read back {read_back:.3f} s"
        )

    short_before = sum(len(r.points) < 3 for result in results for r in result.regions)
    polygons = [p for result in results for r in result.regions for p in r.outline]
    short_after = sum(len(ring) < 6 for polygon in polygons for ring in polygon)
    print(f"COCO polygons under three points: before {short_before}, now {short_after}")
    try:
        from shapely.geometry import shape
    except ImportError:
        print("(no shapely: validity not counted)")
        return
    before = after = 0
    document = geojson.to_geojson(results)
    for result in results:
        for region in result.regions:
            ring = [list(p) for p in region.points]
            ring += [ring[0]] * max(1, 4 - len(ring))
            before += not shape({"type": "Polygon", "coordinates": [ring]}).is_valid
    for feature in document["features"]:
        after += not shape(feature["geometry"]).is_valid
    print(f"GeoJSON features invalid for shapely: before {before}, now {after}")


if __name__ == "__main__":
    main()
