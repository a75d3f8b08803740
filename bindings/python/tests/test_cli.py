"""The command line on a folder of maps: what it writes equals direct calls of the package."""

import json
import os
import pty
import subprocess
import sys

import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import run_cli as run
from quorbel import batch, cli, outline

pytestmark = requires("PostProcessOneMaskForSemanticSegWithCapacity")

PACKAGE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(quorbel.__file__)))
MAPS = 50


def blobs(rng, height=60, width=80):
    """Soft blobs of random sizes over weak noise: a handful of regions of many shapes."""
    y, x = np.mgrid[0:height, 0:width]
    values = 0.3 * rng.random((height, width))
    for _ in range(rng.integers(1, 6)):
        cx, cy, radius = rng.uniform(0, width), rng.uniform(0, height), rng.uniform(2, 14)
        values += 0.8 * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * radius**2))
    return np.clip(values, 0, 1)


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    """50 maps: .npy of float64, float32 and float16, and 16-bit and 8-bit PNG."""
    from PIL import Image

    root = tmp_path_factory.mktemp("maps")
    rng = np.random.default_rng(15)
    for i in range(MAPS):
        values = blobs(rng)
        kind = i % 5
        if kind == 3:
            Image.fromarray(np.round(values * 65535).astype(np.uint16)).save(root / f"{i:02}.png")
        elif kind == 4:
            Image.fromarray(np.round(values * 255).astype(np.uint8)).save(root / f"{i:02}.png")
        else:
            np.save(root / f"{i:02}.npy", values.astype((np.float64, np.float32, np.float16)[kind]))
    return root


SEGMENT = ["--threshold", "0.6", "--min-mask-area", "4", "--image-size", "160x100"]


def direct(path):
    """The package called directly on a map file, as the command line is asked to."""
    values = batch.read_map(str(path))
    geometry = quorbel.MaskGeometry.letterbox(values.shape, (100, 160))
    return quorbel.post_process_one_mask_for_semantic_seg(
        values, geometry, threshold=0.6, min_mask_area=4
    )


@pytest.fixture(scope="module")
def written(folder, tmp_path_factory):
    """The folder segmented once into COCO JSON and once into GeoJSON."""
    out = tmp_path_factory.mktemp("out")
    for name in ("contours.json", "contours.geojson"):
        assert cli.main(["segment", str(folder), *SEGMENT, "-o", str(out / name)]) == 0
    return out


def test_coco_polygons_scores_and_areas_equal_direct_calls(folder, written):
    document = json.loads((written / "contours.json").read_text())
    paths = sorted(folder.iterdir())
    assert [image["file_name"] for image in document["images"]] == [str(p) for p in paths]
    assert {(i["width"], i["height"]) for i in document["images"]} == {(160, 100)}
    annotations = document["annotations"]
    for image, path in zip(document["images"], paths):
        mine = [a for a in annotations if a["image_id"] == image["id"]]
        expected = direct(path)
        assert len(mine) == len(expected)
        for annotation, (contour, score) in zip(mine, expected):
            polygons = outline.contour_outline(contour)
            assert annotation["segmentation"] == [p[0].reshape(-1).tolist() for p in polygons]
            assert annotation["score"] == score
            assert annotation["area"] == batch.pixel_area(contour)
            x, y = contour.min(axis=0)
            assert annotation["bbox"][:2] == [x, y]
    assert len(annotations) > 2 * MAPS  # the maps are not trivial
    assert document["categories"] == [{"id": 1, "name": "class 1"}]


def test_geojson_holds_the_same_polygons_as_closed_rings(written):
    coco = json.loads((written / "contours.json").read_text())
    geojson = json.loads((written / "contours.geojson").read_text())
    assert geojson["type"] == "FeatureCollection"
    assert len(geojson["features"]) == len(coco["annotations"])
    for feature, annotation in zip(geojson["features"], coco["annotations"]):
        geometry = feature["geometry"]
        polygons = annotation["segmentation"]
        if len(polygons) == 1:
            assert geometry["type"] == "Polygon"
            rings = geometry["coordinates"]
        else:
            assert geometry["type"] == "MultiPolygon"
            rings = [ring for polygon in geometry["coordinates"] for ring in polygon]
        for ring, flat in zip(rings, polygons, strict=True):
            assert ring[0] == ring[-1]
            assert sum(ring[:-1], []) == flat
        for key in ("image_id", "score", "area", "category_id"):
            assert feature["properties"][key] == annotation[key]
        assert feature["properties"]["category"] == "class 1"


@pytest.mark.parametrize("name", ["contours.json", "contours.geojson"])
def test_both_formats_load_back_to_the_same_results(written, name):
    results = batch.load_results(str(written / name))
    reference = batch.load_results(str(written / "contours.json"))
    assert results == reference
    # The outlines read back are the library's own contours again.
    for result in results:
        expected = direct(result.path)
        assert [r.contour.tolist() for r in result.regions] == [c.tolist() for c, _ in expected]
        assert [r.area for r in result.regions] == [batch.pixel_area(c) for c, _ in expected]


def test_the_area_is_the_pixel_count_of_the_filled_contour():
    assert batch.pixel_area(np.array([[2, 2], [5, 2], [5, 4], [2, 4]])) == 12
    assert batch.pixel_area(np.array([[0, 0], [4, 0], [0, 4]])) == 15  # a staircase triangle
    assert batch.pixel_area(np.array([[7, 3]])) == 1


def test_workers_write_the_same_file(folder, written, tmp_path, capsys):
    status, _, err = run(
        capsys, "segment", folder, *SEGMENT, "--workers", 3, "-o", tmp_path / "c.json"
    )
    assert status == 0
    assert (tmp_path / "c.json").read_bytes() == (written / "contours.json").read_bytes()
    assert err.startswith(f"quorbel segment: {MAPS} maps, ") and "0 failed" in err


def test_failures_are_reported_with_their_path_and_the_batch_goes_on(folder, tmp_path, capsys):
    (tmp_path / "junk.npy").write_text("not an array")
    np.save(tmp_path / "cube.npy", np.zeros((2, 2, 2, 2)))
    (tmp_path / "rgb.png").write_bytes(b"")
    from PIL import Image

    Image.new("RGB", (4, 4)).save(tmp_path / "rgb.png")
    np.save(tmp_path / "short.npy", np.zeros((30, 40), dtype=np.float32))
    whole = (tmp_path / "short.npy").read_bytes()
    (tmp_path / "short.npy").write_bytes(whole[: len(whole) - 4800 + 1000])
    np.save(tmp_path / "empty.npy", np.zeros((0, 5), dtype=np.float32))
    np.save(tmp_path / "nan.npy", np.full((6, 7), np.nan, dtype=np.float32))
    status, out, err = run(
        capsys,
        "segment",
        folder / "00.npy",
        tmp_path / "junk.npy",
        tmp_path / "missing.npy",
        tmp_path / "cube.npy",
        tmp_path / "rgb.png",
        tmp_path / "*.none",
        tmp_path / "short.npy",
        tmp_path / "empty.npy",
        tmp_path / "nan.npy",
        folder / "01.npy",
    )
    assert status == 1
    lines = err.splitlines()
    assert lines[:-1] == [
        f"quorbel segment: {tmp_path / 'junk.npy'}: not a .npy file (no .npy header)",
        f"quorbel segment: {tmp_path / 'missing.npy'}: missing: no such file",
        f"quorbel segment: {tmp_path / 'cube.npy'}: expected a 2-D real-valued array (or 3-D, "
        "of class channels), got float64 (2, 2, 2, 2)",
        f"quorbel segment: {tmp_path / 'rgb.png'}: expected a grayscale 8-bit or 16-bit PNG, "
        "got mode RGB",
        f"quorbel segment: {tmp_path / '*.none'}: no file matches the pattern",
        f"quorbel segment: {tmp_path / 'short.npy'}: truncated: 1000 of the 4800 bytes of data "
        "its header announces (float32 (30, 40))",
        f"quorbel segment: {tmp_path / 'empty.npy'}: an empty map, 5 x 0 pixels",
        f"quorbel segment: {tmp_path / 'nan.npy'}: every value is NaN",
    ]
    assert lines[-1].startswith("quorbel segment: 10 maps, ")
    assert ", 7 failed, 1 all NaN, " in lines[-1]
    images = json.loads(out)["images"]
    assert [(i["id"], i["file_name"], i["width"]) for i in images] == [
        (1, str(folder / "00.npy"), 80),
        (9, str(tmp_path / "nan.npy"), 7),  # an image with no contour
        (10, str(folder / "01.npy"), 80),  # ids keep the inputs' places
    ]


def test_merge_measure_and_mask_read_what_segment_wrote(folder, written, tmp_path, capsys):
    from PIL import Image

    source = written / "contours.geojson"
    [first] = [r for r in batch.load_results(str(source)) if len(r.regions) >= 3][:1]
    contours = [region.contour for region in first.regions]

    status, _, _ = run(capsys, "merge", source, "--kernel-size", 9, "-o", tmp_path / "m.json")
    assert status == 0
    [merged] = [r for r in batch.load_results(str(tmp_path / "m.json")) if r.path == first.path]
    expected = quorbel.post_process_contour_merge(
        contours,
        labels=[1] * len(contours),
        scores=[region.score for region in first.regions],
        width=160,
        height=100,
        kernel_size=9,
    )
    assert [r.contour.tolist() for r in merged.regions] == [e.contour.tolist() for e in expected]

    status, out, _ = run(capsys, "measure", source)
    assert status == 0
    rows = [row for row in json.loads(out)["measures"] if row["file_name"] == first.path]
    expected = quorbel.post_process_contour_shortest_distance_and_iou_ios(
        contours[1:], contours[0], width=160, height=100
    )
    assert [(row["target"], row["contour"]) for row in rows] == [
        (0, k) for k in range(1, len(contours))
    ]
    assert [ContourRow(row) for row in rows] == [tuple(e) for e in expected]

    status, _, _ = run(capsys, "mask", source, "--out-dir", tmp_path / "masks")
    assert status == 0
    stem = os.path.splitext(os.path.basename(first.path))[0]
    written_mask = np.array(Image.open(tmp_path / "masks" / f"{stem}.png"))
    expected = quorbel.gen_mask_on_image_according_to_contours(
        np.full((100, 160), 255, dtype=np.uint8), contours
    )
    np.testing.assert_array_equal(written_mask, expected)


def ContourRow(row):  # noqa: N802 - reads like the tuple it builds
    return tuple(row[key] for key in quorbel.ContourMeasure._fields)


def command_line(*argv, **kwargs):
    environment = {**os.environ, "PYTHONPATH": PACKAGE_DIR}
    return subprocess.run(
        [sys.executable, "-m", "quorbel", *map(str, argv)], env=environment, **kwargs
    )


def test_python_m_quorbel_runs_the_command_line(folder, written):
    done = command_line(
        "segment", folder, *SEGMENT, capture_output=True, check=False, timeout=120
    )
    assert done.returncode == 0
    assert done.stdout == (written / "contours.json").read_bytes()
    assert done.stderr.decode().startswith(f"quorbel segment: {MAPS} maps")
    usage = command_line("segment", capture_output=True, check=False, timeout=60)
    assert usage.returncode == 2
    assert usage.stderr == (
        b"quorbel segment: the following arguments are required: INPUT "
        b"(see quorbel segment --help)\n"
    )


@pytest.mark.parametrize("quiet", [False, True])
def test_a_progress_bar_is_drawn_only_on_a_terminal(folder, tmp_path, quiet):
    controller, terminal = pty.openpty()
    with os.fdopen(controller, "rb", buffering=0) as screen:
        done = command_line(
            "segment",
            folder,
            "-o",
            tmp_path / "c.json",
            *(["--quiet"] if quiet else []),
            stderr=terminal,
            timeout=120,
        )
        os.close(terminal)
        shown = b""
        try:
            while chunk := screen.read(4096):
                shown += chunk
        except OSError:  # the terminal's other end is closed
            pass
    assert done.returncode == 0
    if quiet:
        assert shown == b""
    else:
        assert b"map/s" in shown or b"s/map" in shown  # tqdm's rate
        assert f"quorbel segment: {MAPS} maps, ".encode() in shown


@pytest.fixture(scope="module")
def cluster():
    """A Dask cluster of 2 worker processes, every server on loopback; the workers import the
    package from where the tests do."""
    distributed = pytest.importorskip("distributed")
    path = os.pathsep.join(filter(None, [PACKAGE_DIR, os.environ.get("PYTHONPATH")]))
    saved = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = path  # the worker processes inherit it
    try:
        with distributed.LocalCluster(
            n_workers=2,
            threads_per_worker=2,
            processes=True,
            host="127.0.0.1",
            dashboard_address="127.0.0.1:0",
            worker_dashboard_address="127.0.0.1:0",
        ) as local, distributed.Client(local) as client:
            yield client
    finally:
        if saved is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = saved


def test_the_dask_run_writes_the_files_of_the_local_run(cluster, folder, written, tmp_path, capsys):
    address = cluster.scheduler.address
    for name in ("contours.json", "contours.geojson"):
        status, _, err = run(
            capsys, "segment", folder, *SEGMENT, "--scheduler", address, "-o", tmp_path / name
        )
        assert status == 0, err
        assert (tmp_path / name).read_bytes() == (written / name).read_bytes()
    # The documented function, on a client of its caller; the maps were read by the workers.
    jobs = batch.make_jobs(batch.expand_inputs([str(folder)]), batch.SegmentSettings())
    from quorbel.cluster import segment_on_dask

    assert segment_on_dask(jobs, cluster) == batch.segment_batch(jobs)
    workers = set(cluster.run(os.getpid).values())
    assert len(workers) == 2 and os.getpid() not in workers


@pytest.fixture(scope="module")
def pictures(folder, tmp_path_factory):
    """A 160 x 100 picture named like each of the first maps, and those maps alone."""
    from PIL import Image

    root = tmp_path_factory.mktemp("pictures")
    maps = sorted(folder.iterdir())[:4]
    for k, path in enumerate(maps):
        colour = (40 * k, 200, 90)
        Image.new("RGB", (160, 100), colour).save(root / (path.stem + ".png"))
    return root, maps


def test_every_way_of_giving_the_geometry_gives_the_same_file(pictures, tmp_path, capsys):
    root, maps = pictures
    geometry = json.dumps(quorbel.MaskGeometry.letterbox((60, 80), (100, 160)).as_dict())
    ways = [
        ["--image-size", "160x100"],
        ["--pictures", root],
        ["--geometry", geometry],
    ]
    (tmp_path / "geometry.json").write_text(geometry)
    ways.append(["--geometry", tmp_path / "geometry.json"])
    outputs = []
    for way in ways:
        status, out, _ = run(capsys, "segment", *maps, "--threshold", "0.6", *way)
        assert status == 0
        outputs.append(json.loads(out))
    # With pictures, the images are named by them, as a COCO file of the pictures names them.
    assert [image["file_name"] for image in outputs[1]["images"]] == [
        path.stem + ".png" for path in maps
    ]
    for image, path in zip(outputs[1]["images"], maps):
        image["file_name"] = str(path)
    assert all(output == outputs[0] for output in outputs)
    assert outputs[0]["images"][0]["width"] == 160
    status, _, err = run(capsys, "segment", maps[0], "--geometry", '{"mask_width": 80}')
    assert status == 2 and "--geometry: expected a JSON object" in err


def test_measure_against_targets_and_mask_pictures(pictures, written, tmp_path, capsys):
    from PIL import Image

    root, maps = pictures
    source = written / "contours.json"
    status, out, _ = run(capsys, "measure", source, "--target", source)
    assert status == 0
    rows = json.loads(out)["measures"]
    results = batch.load_results(str(source))
    assert len(rows) == sum(len(r.regions) ** 2 for r in results)
    assert all(row["iou"] == 1.0 for row in rows if row["target"] == row["contour"])
    status, out, _ = run(capsys, "measure", source, "--target", source, "--whole-set")
    assert status == 0
    whole = json.loads(out)["measures"]
    assert all(row["contour"] is None and row["ios_target"] == 1.0 for row in whole)

    status, _, err = run(capsys, "mask", source, "--out-dir", tmp_path, "--pictures", root)
    assert status == 1  # only the first maps have pictures
    assert f"quorbel mask: {maps[-1].parent / '04.png'}: no picture named like it in {root}" in err
    first = results[0]
    drawn = np.array(Image.open(tmp_path / (maps[0].stem + ".png")))
    expected = quorbel.gen_mask_on_image_according_to_contours(
        np.array(Image.open(root / (maps[0].stem + ".png"))),
        [region.contour for region in first.regions],
    )
    np.testing.assert_array_equal(drawn, expected)
    assert 0 < np.count_nonzero(drawn.any(axis=2)) < 160 * 100


def results_file(path, *names, width=4, height=4):
    """A results file of images with no contours, named ``names``."""
    images = [
        {"id": i, "file_name": name, "width": width, "height": height}
        for i, name in enumerate(names, start=1)
    ]
    path.write_text(json.dumps({"images": images, "annotations": [], "categories": []}))
    return path


@pytest.fixture
def hostile(tmp_path, monkeypatch):
    """A folder holding a map, a PNG map, a picture, a file, and results files: of one image,
    of the PNG map, of two images of one stem that would write one mask, of one stem in two
    folders, of no images list, cut short."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(cli, "SCHEDULER_TIMEOUT", 1)
    np.save("a.npy", np.eye(4, dtype=np.float32))
    (tmp_path / "b.png").write_bytes(b"")
    (tmp_path / "pictures").mkdir()
    (tmp_path / "pictures" / "a.png").write_bytes(b"")
    results_file(tmp_path / "one.json", "maps/a.npy")
    results_file(tmp_path / "png.json", "b.png")
    results_file(tmp_path / "same_folder.json", "maps/a.npy", "maps/a.png")
    results_file(tmp_path / "two_folders.json", "one/a.npy", "two/a.npy")
    (tmp_path / "file").write_text("")
    (tmp_path / "list.json").write_text("[]")
    (tmp_path / "broken.json").write_text('{"images": [')
    return tmp_path


HELP = " (see quorbel {} --help)"
# Usage errors: exit status 2 before any work.
USAGE = [
    (
        ["segment", "a.npy", "--workers", "0"],
        "argument --workers: expected an integer from 1 to 2147483647, got 0" + HELP,
    ),
    (
        ["segment", "a.npy", "--max-contours", "-1"],
        "argument --max-contours: expected an integer from 0 to 2147483647, got -1" + HELP,
    ),
    (
        ["segment", "a.npy", "--threshold", "half"],
        "argument --threshold: expected a number, got 'half'" + HELP,
    ),
    (
        ["segment", "a.npy", "--threshold", "nan"],
        "argument --threshold: expected a finite number, got 'nan'" + HELP,
    ),
    (
        ["merge", "one.json", "--kernel-size", "0"],
        "argument --kernel-size: expected an integer from 1 to 2147483647, got 0" + HELP,
    ),
    (
        ["measure", "one.json", "--best", "2", "--whole-set"],
        "argument --whole-set: not allowed with argument --best" + HELP,
    ),
    (
        ["mask", "one.json", "--out-dir", "m", "--pictures", "none"],
        "argument --pictures: none: no such folder" + HELP,
    ),
    (
        ["segment", "a.npy", "-o", "none/c.json"],
        "none/c.json: cannot write it: No such file or directory",
    ),
    (["segment", "a.npy", "-o", "."], ".: cannot write it: it is a folder"),
    (
        ["merge", "one.json", "--kernel-size", "3", "-o", "file/m.json"],
        "file/m.json: cannot write it: Not a directory",
    ),
    (["mask", "one.json", "--out-dir", "file"], "file: cannot write into it: it is not a folder"),
    (["mask", "one.json", "--out-dir", "file/m"], "file/m: cannot write into it: Not a directory"),
    (
        ["mask", "same_folder.json", "--out-dir", "m"],
        "maps/a.npy and maps/a.png would both write m/a.png",
    ),
    (
        ["mask", "two_folders.json", "--out-dir", "m"],
        "one/a.npy and two/a.npy would both write m/a.png",
    ),
    (["segment", "a.npy", "-o", "./a.npy"], "./a.npy: cannot write it: it is one of the maps"),
    (["mask", "png.json", "--out-dir", "."], "./b.png: cannot write it: it is the map of b.png"),
    (
        ["draw", "one.json", "-o", "pictures", "--pictures", "pictures"],
        "pictures/a.png: cannot write it: it is the picture of maps/a.npy",
    ),
    (
        ["segment", "a.npy", "--scheduler", "tcp://127.0.0.1:1"],
        "tcp://127.0.0.1:1: no Dask scheduler answered within 1 s",
    ),
]
# Results files that cannot be read: exit status 1.
FAILURES = [
    (
        ["merge", "none.json", "--kernel-size", "3"],
        "none.json: cannot read it: No such file or directory",
    ),
    (
        ["measure", "list.json"],
        "list.json: cannot read it: not a result file of quorbel segment (no images list)",
    ),
    (
        ["mask", "broken.json", "--out-dir", "m"],
        "broken.json: cannot read it: Expecting value: line 1 column 13 (char 12)",
    ),
]


@pytest.mark.parametrize(
    "argv, status, line",
    [(argv, 2, line) for argv, line in USAGE] + [(argv, 1, line) for argv, line in FAILURES],
)
def test_a_user_error_is_one_line_and_nothing_is_written(hostile, capsys, argv, status, line):
    if argv[-1] == "tcp://127.0.0.1:1":
        pytest.importorskip("distributed")
    before = sorted(os.listdir(hostile))
    code, out, err = run(capsys, *argv)
    assert (code, out) == (status, "")
    assert err == f"quorbel {argv[0]}: {line.format(argv[0])}\n"
    assert sorted(os.listdir(hostile)) == before  # no output, no folder, no temporary file


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no device that is always full")
def test_a_write_that_fails_is_one_line(hostile, capsys):
    status, out, err = run(capsys, "segment", "a.npy", "-o", "/dev/full")
    assert (status, out) == (1, "")
    assert err == "quorbel segment: /dev/full: cannot write it: No space left on device\n"


def test_the_output_is_replaced_whole_or_not_at_all(hostile, capsys, monkeypatch):
    umask = os.umask(0o027)
    try:
        assert run(capsys, "segment", "a.npy", "-o", "c.json", "-q") == (0, "", "")
    finally:
        os.umask(umask)
    assert os.stat(hostile / "c.json").st_mode & 0o777 == 0o640  # as open() would make it
    (hostile / "c.json").write_text("the old results")
    os.chmod(hostile / "c.json", 0o600)
    before = sorted(os.listdir(hostile))

    def full(source, destination):
        raise OSError(28, "No space left on device")

    replace = os.replace
    monkeypatch.setattr(os, "replace", full)
    status, _, err = run(capsys, "segment", "a.npy", "-o", "c.json")
    assert status == 1
    assert err == "quorbel segment: c.json: cannot write it: No space left on device\n"
    assert (hostile / "c.json").read_text() == "the old results"
    assert sorted(os.listdir(hostile)) == before
    monkeypatch.setattr(os, "replace", replace)
    assert run(capsys, "segment", "a.npy", "-o", "c.json", "-q")[0] == 0
    assert os.stat(hostile / "c.json").st_mode & 0o777 == 0o600  # the replaced file's


def test_a_picture_too_large_for_memory_is_refused_with_its_size(tmp_path, capsys, monkeypatch):
    monkeypatch.setattr(cli, "_available_memory", lambda: 2**30)
    source = results_file(tmp_path / "r.json", "huge.npy", width=200000, height=200000)
    status, _, err = run(capsys, "mask", source, "--out-dir", tmp_path / "m", "--quiet")
    assert status == 1
    assert err == (
        "quorbel mask: huge.npy: a 200000 x 200000 image needs 37.3 GiB, more than the "
        "1.0 GiB of memory free\n"
    )
    assert os.listdir(tmp_path / "m") == []


def test_version_names_the_package_and_the_library_it_loads(capsys, monkeypatch):
    path = quorbel.library()._name
    monkeypatch.delattr(quorbel, "library_version", raising=False)
    expected = f"quorbel {quorbel.__version__} (Python package)\nlibrary {path}\n"
    assert run(capsys, "--version") == (0, expected, "")
    monkeypatch.setattr(quorbel, "library_version", lambda: (1, 2, 3), raising=False)
    assert run(capsys, "--version")[1].splitlines()[1] == f"library 1.2.3 {path}"

    def missing():
        raise quorbel.QuorbelLibraryError("no libQuorbel.so here")

    monkeypatch.setattr(quorbel._library, "library", missing)
    status, _, err = run(capsys, "--version")
    assert (status, err) == (1, "quorbel: the library cannot be loaded: no libQuorbel.so here\n")


@pytest.mark.parametrize(
    "argv, prefix",
    [
        (["--version"], "quorbel: "),
        (["segment", "a.npy", "-o", "c.json"], "quorbel segment: "),
        (["mask", "one.json", "--out-dir", "m"], "quorbel mask: "),
    ],
)
def test_a_library_that_cannot_be_loaded_is_one_line_before_any_work(
    hostile, capsys, monkeypatch, argv, prefix
):
    def missing():
        raise quorbel.QuorbelLibraryError(
            "cannot load the Quorbel library; tried:\n  next to the package: none\n  system: none"
        )

    monkeypatch.setattr(quorbel._library, "library", missing)
    before = sorted(os.listdir(hostile))
    status, _, err = run(capsys, *argv)
    assert (status, err) == (
        1,
        f"{prefix}the library cannot be loaded: cannot load the Quorbel library; tried: "
        "next to the package: none; system: none\n",
    )
    assert sorted(os.listdir(hostile)) == before


def test_measure_best_keeps_each_targets_best_matches_in_rank(written, capsys):
    source = written / "contours.json"
    _, everything, _ = run(capsys, "measure", source, "--target", source)
    status, out, _ = run(capsys, "measure", source, "--target", source, "--best", 2)
    assert status == 0
    assert out == json.dumps(json.loads(out)) + "\n"  # one JSON document, written in pieces
    best = json.loads(out)["measures"]
    groups = {}
    for row in json.loads(everything)["measures"]:
        groups.setdefault((row["image_id"], row["target"]), []).append(row)
    ranked = [
        sorted(rows, key=lambda r: (-r["iou"], r["shortest_distance"], r["contour"]))[:2]
        for rows in groups.values()
    ]
    assert best == sum(ranked, [])
    assert all(rows[0]["contour"] == rows[0]["target"] for rows in ranked)  # itself first
    assert {len(rows) for rows in ranked} == {1, 2}  # images of one contour among them


def test_a_dask_scheduler_without_workers_is_a_usage_error(hostile, capsys):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(
        n_workers=0, processes=True, host="127.0.0.1", dashboard_address="127.0.0.1:0"
    ) as empty:
        address = empty.scheduler_address
        status, out, err = run(capsys, "segment", "a.npy", "--scheduler", address, "-o", "c.json")
    assert (status, out) == (2, "")
    assert err == (
        f"quorbel segment: {address}: the Dask scheduler has no worker (none joined within 1 s)\n"
    )
    assert not os.path.exists(hostile / "c.json")
