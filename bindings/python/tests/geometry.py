"""Independent checks for the exchange formats: a rasteriser by the COCO rule, an RLE decoder,
and real-looking probability maps."""

import numpy as np


def centre_rasterise(polygons, width, height, left=0, top=0):
    """The pixels of the width x height window at (left, top) whose centre lies inside any of
    the polygons: inside one polygon when a ray to the right crosses its rings an odd number of
    times. Each polygon is a list of rings of x, y points, or a flat COCO list x0, y0, x1, ..."""
    yc, xc = np.mgrid[top : top + height, left : left + width] + 0.5
    union = np.zeros((height, width), dtype=bool)
    for polygon in polygons:
        if np.ndim(polygon[0]) == 0:
            polygon = [np.reshape(polygon, (-1, 2))]
        inside = np.zeros((height, width), dtype=bool)
        for ring in polygon:
            points = np.asarray(ring, dtype=float).reshape(-1, 2)
            for (x0, y0), (x1, y1) in zip(points, np.roll(points, -1, axis=0)):
                if y0 == y1:
                    continue
                across = (y0 > yc) != (y1 > yc)
                inside ^= across & (xc < x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
        union |= inside
    return union


def rle_decode(rle):
    """The (height, width) 0/1 mask of an uncompressed COCO RLE: counts of alternating runs of
    0 and 1 over the pixels in column order (down each column, columns left to right)."""
    height, width = rle["size"]
    values = np.repeat(np.arange(len(rle["counts"])) % 2, rle["counts"])
    assert len(values) == height * width, "the counts must cover the image exactly"
    return values.reshape(width, height).T.astype(np.uint8)


def sigmoid_map(rng, height=120, width=160):
    """A network-like map: a sigmoid of smooth bumps of many sizes over blocky noise, whose
    thresholded regions have one-pixel necks, ragged edges and regions of one or two pixels."""
    y, x = np.mgrid[0:height, 0:width]
    field = np.zeros((height, width))
    for _ in range(rng.integers(3, 12)):
        cx, cy, radius = rng.uniform(0, width), rng.uniform(0, height), rng.uniform(1, 18)
        field += np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * radius * radius))
    blocks = np.kron(rng.standard_normal((height // 4 + 1, width // 4 + 1)), np.ones((4, 4)))
    field += 0.25 * blocks[:height, :width] + 0.04 * rng.standard_normal((height, width))
    return (1 / (1 + np.exp(-8 * (field - 0.5)))).astype(np.float32)
