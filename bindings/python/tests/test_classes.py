"""Multi-class maps: each class channel segmented with its category, in Python and through the
command line."""

import json

import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import run_cli as run

pytestmark = requires("PostProcessOneMaskForSemanticSegWithCapacity")


def three_classes():
    """(C, H, W): a background channel, a square of class 1, two blobs of class 2."""
    probabilities = np.zeros((3, 12, 16), dtype=np.float32)
    probabilities[1, 2:6, 3:7] = 0.9
    probabilities[2, 8:11, 1:3] = 0.7
    probabilities[2, 1:3, 12:15] = 0.8
    probabilities[0] = 1 - probabilities[1:].max(axis=0)
    return probabilities


def test_each_channel_is_segmented_with_its_index_and_name():
    probabilities = three_classes()
    found = quorbel.segment_classes(
        probabilities, class_names=["background", "square", "blob"], skip=[0]
    )
    expected = []
    for k, name in ((1, "square"), (2, "blob")):
        for contour, score in quorbel.post_process_one_mask_for_semantic_seg(probabilities[k]):
            expected.append((contour.tolist(), score, k, name))
    assert [(c.contour.tolist(), c.score, c.category_id, c.category) for c in found] == expected
    assert [(c.category_id, c.category) for c in found] == [(1, "square"), (2, "blob"), (2, "blob")]
    # The same array with its classes last, and the axis named or found.
    last = np.moveaxis(probabilities, 0, -1)
    for axis in (-1, 2, None):
        again = quorbel.segment_classes(last, channel_axis=axis, skip=[0])
        assert [c.contour.tolist() for c in again] == [e[0] for e in expected]
        assert [c.category for c in again] == ["class 1", "class 2", "class 2"]


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        (dict(class_names=["a", "b"]), ValueError, "2 class names for 3 class channels"),
        (dict(skip=[3]), ValueError, "there is no class channel 3 of 3"),
        (dict(skip=["0"]), TypeError, "skip must hold channel indices"),
        (dict(channel_axis=3), ValueError, "channel_axis must be one of the 3 axes"),
        (dict(channel_axis=1.0), TypeError, "channel_axis must be an integer"),
    ],
)
def test_bad_class_arguments_are_refused(arguments, error, message):
    with pytest.raises(error, match=message):
        quorbel.segment_classes(three_classes(), **arguments)
    with pytest.raises(ValueError, match="must be a 3-D array"):
        quorbel.segment_classes(three_classes()[0])


def test_the_command_line_reads_a_multi_class_npz_with_names_from_a_file(tmp_path, capsys):
    np.savez(tmp_path / "scene.npz", np.moveaxis(three_classes(), 0, -1))
    (tmp_path / "names.txt").write_text("background\nsquare\nblob\n")
    status, out, err = run(
        capsys,
        "segment",
        tmp_path,
        "--class-names",
        f"@{tmp_path / 'names.txt'}",
        "--skip-class",
        0,
        "--channel-axis",
        "last",
        "--rle",
    )
    assert status == 0, err
    document = json.loads(out)
    assert document["categories"] == [{"id": 1, "name": "square"}, {"id": 2, "name": "blob"}]
    assert [(a["category_id"], a["area"]) for a in document["annotations"]] == [
        (1, 16),
        (2, 6),
        (2, 6),
    ]
    assert all(set(a["segmentation"]) == {"size", "counts"} for a in document["annotations"])

    # GeoJSON carries the names; merge keeps them.
    names = ["--class-names", "bg,square,blob", "--skip-class", 0]
    status, out, _ = run(capsys, "segment", tmp_path / "scene.npz", *names, "--format", "geojson")
    assert status == 0
    features = json.loads(out)["features"]
    assert [f["properties"]["category"] for f in features] == ["square", "blob", "blob"]
    (tmp_path / "c.geojson").write_text(out)
    status, out, _ = run(capsys, "merge", tmp_path / "c.geojson", "--kernel-size", 3)
    assert status == 0
    assert json.loads(out)["categories"] == [{"id": 1, "name": "square"}, {"id": 2, "name": "blob"}]


@pytest.mark.parametrize(
    "option, message",
    [
        (["--class-names", "a,,b"], "expected names separated by commas"),
        (["--class-names", "@/nonexistent/names"], "cannot read /nonexistent/names"),
        (["--skip-class", "-1"], "a class channel is 0 or more"),
        (["--channel-axis", "middle"], "expected first, last or -3 to 2, got 'middle'"),
        (["--skip-class", "one"], "expected a channel index, got 'one'"),
        (["--channel-axis", "3"], "expected first, last or -3 to 2"),
        (["--rle", "--format", "geojson"], "--rle is for COCO output"),
    ],
)
def test_class_and_format_options_are_checked(tmp_path, capsys, option, message):
    status, _, err = run(capsys, "segment", tmp_path, *option)
    assert status == 2 and message in err


def test_a_map_whose_names_do_not_fit_fails_alone(tmp_path, capsys):
    np.save(tmp_path / "a.npy", three_classes())
    status, out, err = run(capsys, "segment", tmp_path / "a.npy", "--class-names", "x,y")
    assert status == 1
    assert f"{tmp_path / 'a.npy'}: 2 class names for 3 class channels" in err
