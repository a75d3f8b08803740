"""COCO and GeoJSON result files as the field's tools read them: polygons by the COCO rule, RLE,
shapely validity, strict JSON, and readers that refuse what they cannot read."""

import json
import math

import numpy as np
import pytest
from geometry import centre_rasterise, rle_decode, sigmoid_map

import quorbel
from conftest import requires
from quorbel import coco, geojson, outline
from quorbel.results import MapResult, Region, point_tuple, region_of

pytestmark = requires("PostProcessOneMaskForSemanticSegWithCapacity")
shapely = pytest.importorskip("shapely.geometry")

WIDTH, HEIGHT = 160, 120


def results_of_maps(count, seed, rle=False):
    rng = np.random.default_rng(seed)
    results = []
    for image_id in range(1, count + 1):
        found = quorbel.post_process_one_mask_for_semantic_seg(sigmoid_map(rng, HEIGHT, WIDTH))
        regions = tuple(
            region_of(c, s, 1, image_width=WIDTH, image_height=HEIGHT, rle=rle) for c, s in found
        )
        results.append(MapResult(image_id, f"map{image_id}.npy", WIDTH, HEIGHT, regions))
    return results


@pytest.fixture(scope="module")
def maps():
    return results_of_maps(8, seed=5, rle=True)


def library_pixels(region):
    mask, left, top = outline.contour_mask(region.contour)
    image = np.zeros((HEIGHT, WIDTH), dtype=bool)
    image[top : top + mask.shape[0], left : left + mask.shape[1]] = mask
    return image


def test_coco_polygons_rasterise_by_the_coco_rule_to_the_library_pixels(maps):
    document = json.loads(json.dumps(coco.to_coco(maps), allow_nan=False))
    regions = [region for result in maps for region in result.regions]
    assert len(document["annotations"]) == len(regions)
    small = sum(region.area <= 2 for region in regions)
    assert small > 20  # the maps hold regions of one and two pixels, and necks
    for annotation, region in zip(document["annotations"], regions):
        assert all(len(flat) >= 8 and len(flat) % 2 == 0 for flat in annotation["segmentation"])
        pixels = library_pixels(region)
        coco_pixels = centre_rasterise(annotation["segmentation"], WIDTH, HEIGHT)
        assert (coco_pixels == pixels).all()
        assert annotation["area"] == region.area == pixels.sum()
        x, y, w, h = annotation["bbox"]
        rows, columns = np.flatnonzero(pixels.any(axis=1)), np.flatnonzero(pixels.any(axis=0))
        box = (columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)
        assert (x, y, w, h) == box


def test_coco_rle_decodes_to_the_library_pixels(maps):
    document = json.loads(json.dumps(coco.to_coco(maps, rle=True), allow_nan=False))
    regions = [region for result in maps for region in result.regions]
    for annotation, region in zip(document["annotations"], regions):
        rle = annotation["segmentation"]
        assert rle["size"] == [HEIGHT, WIDTH]
        decoded = rle_decode(rle)
        assert (decoded == library_pixels(region)).all()
        assert annotation["area"] == decoded.sum() == sum(rle["counts"][1::2])


@pytest.mark.parametrize(
    "rows, origin, counts",
    [
        # In a 3 x 2 image the pixels go down column 0, then 1, then 2.
        ([[1, 1], [0, 1]], (1, 0), [2, 1, 1, 2]),
        ([[1, 1, 1], [1, 1, 1]], (0, 0), [0, 6]),
        ([[0]], (0, 0), [6]),
        # A run goes on from the foot of one column to the head of the next.
        ([[0, 1], [1, 0]], (0, 0), [1, 2, 3]),
        # Pixels outside the image are left out.
        ([[1] * 4] * 4, (2, 1), [5, 1]),
        ([[1]], (1, 4), [6]),
        ([[1]], (-1, 0), [6]),
    ],
)
def test_rle_counts_of_small_cases(rows, origin, counts):
    mask = np.array(rows, dtype=np.uint8)
    assert outline.mask_rle(mask, *origin, 3, 2) == counts
    # The package's own decoder, which the readers use, agrees with the tests'.
    back, left, top = outline.rle_mask(counts, 3, 2)
    image = np.zeros((2, 3), dtype=np.uint8)
    image[top : top + back.shape[0], left : left + back.shape[1]] = back
    assert (image == rle_decode({"size": [2, 3], "counts": counts})).all()


def test_geojson_features_are_valid_and_cover_the_library_pixels(maps):
    document = json.loads(json.dumps(geojson.to_geojson(maps), allow_nan=False))
    regions = [region for result in maps for region in result.regions]
    kinds = set()
    for feature, region in zip(document["features"], regions, strict=True):
        shape = shapely.shape(feature["geometry"])
        kinds.add(feature["geometry"]["type"])
        assert shape.is_valid
        assert shape.area == region.area
        polygons = [shape] if shape.geom_type == "Polygon" else list(shape.geoms)
        rings = [[p.exterior.coords] + [h.coords for h in p.interiors] for p in polygons]
        for polygon in polygons:
            assert polygon.exterior.is_ccw
        assert (centre_rasterise(rings, WIDTH, HEIGHT) == library_pixels(region)).all()
        assert feature["properties"]["area"] == region.area
    assert kinds == {"Polygon", "MultiPolygon"}


@pytest.mark.parametrize("name", ["coco", "coco-rle", "geojson"])
@pytest.mark.parametrize("through_json", [True, False])
def test_files_read_back_to_the_library_contours(maps, name, through_json):
    if name == "geojson":
        document, read = geojson.to_geojson(maps), geojson.from_geojson
    else:
        document, read = coco.to_coco(maps, rle=name == "coco-rle"), coco.from_coco
    # The documents read back as written, or as JSON makes them (lists for tuples).
    read = read(json.loads(json.dumps(document)) if through_json else document)
    for back, result in zip(read, maps, strict=True):
        image = (back.image_id, back.path, back.image_width, back.image_height)
        assert image == (result.image_id, result.path, WIDTH, HEIGHT)
        read_regions = [
            (r.points, r.score, r.area, r.category_id, r.category_name) for r in back.regions
        ]
        assert read_regions == [
            (r.points, r.score, r.area, r.category_id, "class 1") for r in result.regions
        ]


PENTAGRAM = np.array([[20, 2], [9, 35], [37, 14], [3, 14], [31, 35]])


def test_a_fill_with_holes_is_cut_for_coco_and_keeps_its_hole_in_geojson():
    region = region_of(PENTAGRAM, 0.5, 2, category_name="star", image_width=40, image_height=40)
    result = MapResult(1, "star.npy", 40, 40, (region,))
    mask, left, top = outline.contour_mask(PENTAGRAM)
    pixels = np.zeros((40, 40), dtype=bool)
    pixels[top : top + mask.shape[0], left : left + mask.shape[1]] = mask
    document = coco.to_coco([result])
    assert document["categories"] == [{"id": 2, "name": "star"}]
    segmentation = document["annotations"][0]["segmentation"]
    assert len(segmentation) == 2
    assert (centre_rasterise(segmentation, 40, 40) == pixels).all()
    feature = geojson.to_geojson([result])["features"][0]
    assert feature["geometry"]["type"] == "Polygon"
    assert len(feature["geometry"]["coordinates"]) == 2
    assert shapely.shape(feature["geometry"]).is_valid
    assert feature["properties"]["category"] == "star"


def test_a_nan_score_is_written_as_null_and_read_back_as_nan():
    region = region_of(np.array([[1, 1]]), math.nan, 1, image_width=4, image_height=4)
    result = MapResult(1, "nan.npy", 4, 4, (region,))
    for write, read, score_of in (
        (coco.to_coco, coco.from_coco, lambda d: d["annotations"][0]["score"]),
        (
            geojson.to_geojson,
            geojson.from_geojson,
            lambda d: d["features"][0]["properties"]["score"],
        ),
    ):
        text = json.dumps(write([result]), allow_nan=False)
        assert score_of(json.loads(text)) is None
        assert math.isnan(read(json.loads(text))[0].regions[0].score)


def coco_document(**annotation):
    base = {
        "id": 1,
        "image_id": 1,
        "category_id": 1,
        "segmentation": [[0, 0, 2, 0, 2, 2, 0, 2]],
        "score": 0.5,
    }
    base.update(annotation)
    return {
        "images": [{"id": 1, "file_name": "a.npy", "width": 4, "height": 3}],
        "annotations": [base],
    }


@pytest.mark.parametrize(
    "annotation, reason",
    [
        ({"segmentation": []}, "annotations[0] must be a non-empty list of polygons"),
        ({"segmentation": [[]]}, "annotations[0][0] must be a flat list of at least three"),
        ({"segmentation": [[0, 0, 2, 0]]}, "at least three x, y points"),
        ({"segmentation": [[0, 0, 2, 0, 2]]}, "at least three x, y points"),
        ({"segmentation": [[0, 0, 2**32 + 10, 0, 2, 2]]}, "not a finite number within int32"),
        ({"segmentation": [[0, 0, "2", 0, 2, 2]]}, "not a number"),
        ({"segmentation": [[0, 0, 0.1, 0, 0, 0.1]]}, "covers no pixel"),
        ({"segmentation": {"size": [3, 4], "counts": [5, 2]}}, "add up to 7, not the image's 12"),
        ({"segmentation": {"size": [3, 4], "counts": [5, -2, 9]}}, "counts[1] must be a run length, got -2"),
        ({"segmentation": {"size": [4, 3], "counts": [12]}}, "[height, width], got [4, 3]"),
        ({"segmentation": {"size": [3, 4], "counts": "PPYo0"}}, "compressed RLE counts"),
        ({"segmentation": {"size": [3, 4], "counts": [12]}}, "covers no pixel"),
        ({"image_id": 7}, "image_id 7 names no image"),
        ({"category_id": 1.5}, "category_id must be an integer"),
        ({"score": "high"}, "score must be a number or null"),
    ],
)
def test_the_coco_reader_names_what_it_refuses(annotation, reason):
    with pytest.raises(ValueError, match=None) as refused:
        coco.from_coco(coco_document(**annotation))
    assert reason in str(refused.value)


def test_the_coco_reader_reads_rle_and_foreign_polygons():
    # Pixel centres inside COCO-style real points, as another tool writes them.
    points = [0.2, 0.2, 2.9, 0.2, 2.9, 1.9, 0.2, 1.9]
    (result,) = coco.from_coco(coco_document(segmentation=[points]))
    assert [(r.points, r.area, r.score) for r in result.regions] == [
        (((0, 0), (0, 1), (1, 1), (2, 1), (2, 0), (1, 0)), 6, 0.5)
    ]
    # Pieces of one entry give a region each, in the library's order; the first run goes on from
    # the foot of column 0 to the head of column 1.
    rle = {"size": [3, 4], "counts": [2, 2, 7, 1]}
    (result,) = coco.from_coco(coco_document(segmentation=rle))
    assert [(r.points, r.area) for r in result.regions] == [
        (((3, 2),), 1),
        (((0, 2),), 1),
        (((1, 0),), 1),
    ]


def geojson_document(geometry, **properties):
    base = {"image_id": 1, "category_id": 1, "score": 0.5}
    base.update(properties)
    return {
        "type": "FeatureCollection",
        "images": [{"id": 1, "file_name": "a.npy", "width": 4, "height": 3}],
        "features": [{"type": "Feature", "geometry": geometry, "properties": base}],
    }


SQUARE = [[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]


@pytest.mark.parametrize(
    "geometry, reason",
    [
        ({"type": "Polygon", "coordinates": []}, "must be a non-empty list of rings"),
        ({"type": "Polygon", "coordinates": [[]]}, "closed ring of at least four positions"),
        ({"type": "Polygon", "coordinates": [SQUARE[:4]]}, "closed ring of at least four"),
        ({"type": "Polygon", "coordinates": [[[0, 0], [2, 0], [0, 0]]]}, "at least four"),
        ({"type": "Polygon", "coordinates": [[[0, 0, 0]] * 4]}, "list of [x, y] positions"),
        (
            {"type": "Polygon", "coordinates": [[[0, 0], [2**32 + 10, 0], [2, 2], [0, 0]]]},
            "within int32",
        ),
        ({"type": "MultiPolygon", "coordinates": []}, "non-empty list of polygons"),
        ({"type": "Point", "coordinates": [0, 0]}, "must be a Polygon or a MultiPolygon"),
        (None, "must be a Polygon or a MultiPolygon"),
    ],
)
def test_the_geojson_reader_names_what_it_refuses(geometry, reason):
    with pytest.raises(ValueError) as refused:
        geojson.from_geojson(geojson_document(geometry))
    assert reason in str(refused.value)


@pytest.mark.parametrize(
    "document, reason",
    [
        ({"images": {}}, "no images list"),
        ({"images": [{"id": 1, "file_name": "a", "width": 0, "height": 3}]}, "width must lie"),
        ({"images": [{"id": "1", "file_name": "a", "width": 2, "height": 3}]}, "id must be an"),
        ({"images": [{"id": 1, "width": 2, "height": 3}]}, "file_name must be a string"),
        ({"images": [{"id": 1, "file_name": "a", "width": 2, "height": 3}] * 2}, "comes twice"),
        ({"images": []}, "no annotations list"),
    ],
)
def test_the_images_list_is_checked(document, reason):
    with pytest.raises(ValueError) as refused:
        coco.from_coco(document)
    assert reason in str(refused.value)


def test_region_of_counts_outlines_and_encodes_one_fill():
    diamond = np.array([[1, 0], [2, 1], [1, 2], [0, 1]])
    region = region_of(diamond, 0.25, 3, image_width=3, image_height=3, rle=True)
    assert region.area == 5
    assert region.points == point_tuple([[1, 0], [2, 1], [1, 2], [0, 1]])
    corners = [1, 0, 2, 0, 2, 1, 3, 1, 3, 2, 2, 2, 2, 3, 1, 3, 1, 2, 0, 2, 0, 1, 1, 1]
    assert region.outline == ((tuple(corners),),)
    assert region.rle == (1, 1, 1, 3, 1, 1, 1)
    assert Region(region.points, 0.25, 5, 3).rle == ()


@pytest.mark.parametrize(
    "document, argv, reason",
    [
        (
            coco_document(segmentation=[]),
            ["merge", "--kernel-size", "3"],
            "annotations[0] must be a non-empty list of polygons or an RLE object",
        ),
        (
            geojson_document({"type": "Polygon", "coordinates": [[]]}),
            ["measure"],
            "features[0].geometry.coordinates[0] must be a closed ring of at least four positions",
        ),
        (
            coco_document(segmentation=[[0, 0, 2**32 + 10, 0, 2, 2]]),
            ["draw", "-o", "out"],
            "annotations[0][0] holds a coordinate that is not a finite number within int32",
        ),
    ],
)
def test_the_command_line_reports_a_refused_file_in_one_line(
    tmp_path, capsys, document, argv, reason
):
    from quorbel import cli

    path = tmp_path / "results.json"
    path.write_text(json.dumps(document))
    command, *options = argv
    options = [str(tmp_path / o) if o == "out" else o for o in options]
    status = cli.main([command, str(path), *options])
    captured = capsys.readouterr()
    assert (status, captured.out) == (1, "")
    assert captured.err == f"quorbel {command}: {path}: cannot read it: {reason}\n"



@pytest.mark.parametrize(
    "module, document",
    [
        (coco, coco_document(segmentation=[[0, 0, 4, 0, 4, 3, 0, 3]])),
        (coco, coco_document(segmentation={"size": [3, 4], "counts": [0, 12]})),
        (geojson, geojson_document({"type": "Polygon", "coordinates": [SQUARE]})),
    ],
)
def test_an_entry_the_memory_free_cannot_hold_is_refused_before_the_work(
    monkeypatch, module, document
):
    monkeypatch.setattr(module, "free_memory", lambda: 2**30)
    read = coco.from_coco if module is coco else geojson.from_geojson
    assert read(document)[0].regions
    monkeypatch.setattr(module, "free_memory", lambda: 100)
    with pytest.raises(ValueError) as refused:
        read(document)
    entry = "annotations[0]" if module is coco else "features[0]"
    assert str(refused.value).startswith(f"{entry}: too many pixels to hold: it needs")


def test_entries_the_memory_free_cannot_hold_together_are_refused(monkeypatch):
    from quorbel import _exchange

    monkeypatch.setattr(_exchange, "free_memory", lambda: 100)
    with pytest.raises(ValueError) as refused:
        coco.from_coco(coco_document())
    assert str(refused.value).startswith("the entries of image 1: too many pixels to hold:")
