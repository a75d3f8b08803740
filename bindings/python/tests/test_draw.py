"""quorbel draw: the contours drawn over the pictures, or over the maps."""

import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import run_cli as run
from quorbel import draw

pytestmark = requires("PostProcessOneMaskForSemanticSegWithCapacity")
Image = pytest.importorskip("PIL.Image")


def two_regions():
    """A 40 x 36 map: a disc of class 1 and a square of class 2 on the left and the right, low
    enough for their labels above them."""
    y, x = np.mgrid[0:36, 0:40]
    probabilities = np.zeros((3, 36, 40), dtype=np.float32)
    probabilities[1] = ((x - 10) ** 2 + (y - 26) ** 2 <= 36) * 0.8
    probabilities[2, 22:31, 26:35] = 0.6
    return probabilities


def pixels_of(image, colour):
    return {(int(x), int(y)) for y, x in zip(*np.nonzero((image == colour).all(axis=2)))}


@pytest.mark.parametrize("over", ["pictures", "maps"])
def test_the_outline_pixels_are_the_contours_points(tmp_path, capsys, over):
    maps, pictures = tmp_path / "maps", tmp_path / "pictures"
    maps.mkdir()
    pictures.mkdir()
    np.save(maps / "scene.npy", two_regions())
    Image.fromarray(np.full((36, 40, 3), 40, dtype=np.uint8)).save(pictures / "scene.png")
    where = ["--pictures", pictures] if over == "pictures" else []
    names = ["--class-names", "bg,disc,square", "--skip-class", "0"]
    status, _, err = run(capsys, "segment", maps, *names, *where, "-o", tmp_path / "c.json")
    assert status == 0, err
    status, _, err = run(capsys, "draw", tmp_path / "c.json", "-o", tmp_path / "out", *where)
    assert status == 0, err
    assert err.startswith("quorbel draw: 1 images, 2 contours, 0 failed")
    image = np.array(Image.open(tmp_path / "out" / "scene.png"))
    assert image.shape == (36, 40, 3)

    found = quorbel.segment_classes(two_regions(), skip=[0])
    for region in found:
        points = {tuple(p) for p in region.contour.tolist()}
        assert pixels_of(image, draw.category_colour(region.category_id)) == points
    # The labels are written beside the regions; the rest is the background untouched.
    labels = pixels_of(image, draw.LABEL_COLOUR)
    assert labels and all(y < 20 for _, y in labels)
    drawn = labels | {tuple(p) for region in found for p in region.contour.tolist()}
    background = np.array([[40, 40, 40]]) if over == "pictures" else None
    for y in range(36):
        for x in range(40):
            if (x, y) in drawn:
                continue
            if over == "pictures":
                assert (image[y, x] == background).all()
            else:
                expected = round(float(two_regions()[1:, y, x].max()) * 255)
                assert (image[y, x] == expected).all(), (x, y)


def test_pictures_that_do_not_fit_fail_alone(tmp_path, capsys):
    maps, pictures = tmp_path / "maps", tmp_path / "pictures"
    maps.mkdir()
    pictures.mkdir()
    for name in ("a", "b"):
        np.save(maps / f"{name}.npy", two_regions()[1])
    status, _, _ = run(capsys, "segment", maps, "-o", tmp_path / "c.json")
    assert status == 0
    Image.new("RGB", (41, 36)).save(pictures / "a.png")
    status, _, err = run(
        capsys, "draw", tmp_path / "c.json", "-o", tmp_path / "out", "--pictures", pictures
    )
    assert status == 1
    assert err.splitlines()[:2] == [
        f"quorbel draw: {maps / 'a.npy'}: {pictures / 'a.png'} is 41 x 36, the contours' image "
        "40 x 36",
        f"quorbel draw: {maps / 'b.npy'}: no picture named like it in {pictures}",
    ]
