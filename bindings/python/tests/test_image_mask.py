import numpy as np
import pytest

import quorbel
from conftest import requires
from helpers import square

pytestmark = requires("GenMaskOnImageAccordingToContours")


def image(height=4, width=4, channels=3):
    shape = (height, width) if channels is None else (height, width, channels)
    return (np.arange(np.prod(shape)) % 251 + 1).astype(np.uint8).reshape(shape)


BLOCK = np.zeros((4, 4), dtype=bool)
BLOCK[1:3, 1:3] = True


@pytest.mark.parametrize(
    "morph_iterations, kept",
    [
        (0, BLOCK),  # the 2 x 2 block at columns and rows 1 to 2
        (1, np.ones((4, 4), dtype=bool)),  # grown by one step it covers the image
        (-1, np.zeros((4, 4), dtype=bool)),  # shrunk by one step it is gone
    ],
)
@pytest.mark.parametrize("channels", [None, 1, 3, 4])
def test_pixels_outside_the_regions_are_blanked_in_place(morph_iterations, kept, channels):
    original = image(channels=channels)
    pixels = original.copy()
    result = quorbel.gen_mask_on_image_according_to_contours(
        pixels, [square(1, 1, 2, 2)], morph_iterations=morph_iterations
    )
    assert result is pixels
    expected = np.where(kept if channels is None else kept[:, :, None], original, 0)
    np.testing.assert_array_equal(pixels, expected)


@pytest.mark.parametrize(
    "contours, morph_iterations, kept_pixels",
    [
        ([square(0, 0, 5, 4)], -1, 30),  # the image edge does not wear a region away
        ([square(0, 0, 5, 4), square(2, 1, 3, 3)], 0, 30),  # an inner contour cuts no hole
        ([[(1, 1), (4, 1)]], 0, 4),  # two points keep the segment between them
        ([[(2, 3)]], 0, 1),
        ([square(10, 10, 12, 12)], 0, 0),  # outside the image: nothing kept, no error
        ([], 2, 0),
    ],
)
def test_kept_pixels(contours, morph_iterations, kept_pixels):
    pixels = image(5, 6)
    quorbel.gen_mask_on_image_according_to_contours(
        pixels, contours, morph_iterations=morph_iterations
    )
    kept = (pixels == image(5, 6)).all(axis=2)
    assert kept.sum() == kept_pixels
    assert (pixels[~kept] == 0).all()
