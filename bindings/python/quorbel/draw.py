"""Pictures of results: each image with its contours, categories and scores drawn over it."""

import math
from typing import Optional

import numpy as np

from .inputs import find_picture, read_map
from .results import MapResult, Region

__all__ = ["PALETTE", "LABEL_COLOUR", "category_colour", "background", "draw_result"]

#: The outline colours, by category id (id k takes entry k modulo its length).
PALETTE = (
    (230, 25, 75),
    (60, 180, 75),
    (255, 225, 25),
    (0, 130, 200),
    (245, 130, 48),
    (145, 30, 180),
    (70, 240, 240),
    (240, 50, 230),
)
#: The colour of the labels, which no outline takes.
LABEL_COLOUR = (255, 255, 255)


def category_colour(category_id: int):
    return PALETTE[category_id % len(PALETTE)]


def background(result: MapResult, pictures: Optional[str] = None) -> np.ndarray:
    """What a result is drawn over, as an RGB uint8 array of the image's size: the picture named
    like the image in ``pictures``, or else the map the image was segmented from in gray (0 to 1
    as black to white; a multi-class map's largest channel), stretched to the image's size when
    it was letterboxed. Raises ``ValueError`` or ``OSError`` with the reason."""
    from PIL import Image

    size = (result.image_width, result.image_height)
    if pictures is not None:
        picture = find_picture(pictures, result.path)
        if picture is None:
            raise ValueError(f"no picture named like it in {pictures}")
        with Image.open(picture) as opened:
            image = opened.convert("RGB")
        if image.size != size:
            raise ValueError(
                f"{picture} is {image.size[0]} x {image.size[1]}, the contours' image "
                f"{size[0]} x {size[1]}"
            )
        return np.array(image)
    values = np.asarray(read_map(result.path), dtype=np.float64)
    if values.ndim == 3:
        values = values.max(axis=int(np.argmin(values.shape)))
    gray = np.clip(np.nan_to_num(values), 0, 1) * 255
    image = Image.fromarray(np.round(gray).astype(np.uint8)).convert("RGB")
    if image.size != size:
        image = image.resize(size, Image.NEAREST)
    return np.array(image)


def _label(region: Region) -> str:
    name = region.category_name or f"class {region.category_id}"
    score = "-" if math.isnan(region.score) else f"{region.score:.2f}"
    return f"{name} {score}"


def draw_result(result: MapResult, image: np.ndarray):
    """A PIL image of ``image`` (RGB, the result's image size) with each region's contour drawn
    through its points in its category's colour (``category_colour``), one pixel wide, and its
    category and score written above its top-left corner (below it at the top edge) in
    ``LABEL_COLOUR``."""
    from PIL import Image, ImageDraw

    picture = Image.fromarray(np.ascontiguousarray(image, dtype=np.uint8))
    pen = ImageDraw.Draw(picture)
    for region in result.regions:
        points = [tuple(point) for point in region.points]
        pen.line(points + points[:1], fill=category_colour(region.category_id), width=1)
    for region in result.regions:
        left = min(x for x, _ in region.points)
        top = min(y for _, y in region.points)
        bottom = max(y for _, y in region.points)
        _, text_top, _, text_bottom = pen.textbbox((0, 0), _label(region))
        height = text_bottom - text_top + 1
        y = top - height - 1 - text_top if top >= height + 1 else bottom + 2 - text_top
        pen.text((left, y), _label(region), fill=LABEL_COLOUR)
    return picture

