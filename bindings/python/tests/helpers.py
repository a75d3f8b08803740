"""Shapes, expected outlines and a command-line runner shared by the tests."""

import numpy as np

from quorbel import cli


def square(x0, y0, x1, y1):
    """The four corners of the axis-aligned rectangle from (x0, y0) to (x1, y1)."""
    return np.array([[x0, y0], [x1, y0], [x1, y1], [x0, y1]], dtype=np.int32)


def rectangle_outline(x0, y0, x1, y1):
    """Every boundary pixel of a filled rectangle in the order border following traces it: from
    the top-left corner down the left side, along the bottom, up the right side, back along the
    top."""
    left = [(x0, y) for y in range(y0, y1 + 1)]
    bottom = [(x, y1) for x in range(x0 + 1, x1 + 1)]
    right = [(x1, y) for y in range(y1 - 1, y0 - 1, -1)]
    top = [(x, y0) for x in range(x1 - 1, x0, -1)]
    return np.array(left + bottom + right + top, dtype=np.int32)


def rectangle_corners(x0, y0, x1, y1):
    """The corners of a filled rectangle as a traced outline that keeps only the ends of
    straight runs: top-left, bottom-left, bottom-right, top-right."""
    return np.array([[x0, y0], [x0, y1], [x1, y1], [x1, y0]], dtype=np.int32)


# Binary shapes (height x width, 1 = set) that make border following long.


def comb(height, width):
    """A full top row with a one-pixel tooth down every other column, to the bottom edge."""
    shape = np.zeros((height, width), dtype=np.uint8)
    shape[0, :] = 1
    shape[:, ::2] = 1
    return shape


def zigzag_comb(height, width):
    """Teeth that zigzag between two columns, so that every step of the border turns; three
    columns per tooth keep the teeth apart. The teeth hang from a full bottom row."""
    shape = np.zeros((height, width), dtype=np.uint8)
    rows = np.arange(height)
    for left in range(0, width - 1, 3):
        shape[rows, left + rows % 2] = 1
    shape[-1, :] = 1
    return shape


def spiral(height, width):
    """A rectangular spiral of a one-pixel line with one-pixel gaps, from the edge inwards:
    nested rings two apart, each cut just below its top-left corner and tied to the next ring
    there."""
    shape = np.zeros((height, width), dtype=np.uint8)
    for k in range(0, min(height, width), 2):
        top, left, bottom, right = k, k, height - 1 - k, width - 1 - k
        if top > bottom or left > right:
            break
        shape[top, left : right + 1] = 1
        shape[bottom, left : right + 1] = 1
        shape[top : bottom + 1, left] = 1
        shape[top : bottom + 1, right] = 1
        if bottom - top >= 2 and right - left >= 2:
            shape[top + 1, left] = 0  # the cut
            shape[top + 2, left + 1] = 1  # the tie to the next ring
    return shape


def maze(height, width, seed=1):
    """A perfect maze of one-pixel passages (the set pixels) and walls: every cell joins the
    cell above or the cell to its left at random, so the passages form one tree."""
    rng = np.random.default_rng(seed)
    shape = np.zeros((height, width), dtype=np.uint8)
    shape[::2, ::2] = 1
    cy, cx = np.mgrid[0:height:2, 0:width:2]
    north = rng.random(cy.shape) < 0.5
    north[0, :] = False
    north[:, 0] = True
    up = north & (cy > 0)
    shape[cy[up] - 1, cx[up]] = 1
    left = ~north & (cx > 0)
    shape[cy[left], cx[left] - 1] = 1
    return shape


def diagonal_lattice(height, width):
    """Diagonal one-pixel lines three apart (x - y divisible by 3), tied together by the top
    row and the left column: every pixel of a line has all four sides on the background."""
    y, x = np.mgrid[0:height, 0:width]
    shape = ((x - y) % 3 == 0).astype(np.uint8)
    shape[0, :] = 1
    shape[:, 0] = 1
    return shape


def checkerboard(height, width):
    """Every other pixel: one region joined only at corners, with a hole at every other pixel."""
    y, x = np.mgrid[0:height, 0:width]
    return ((x + y) % 2 == 0).astype(np.uint8)


def fishbone(height, width):
    """A tree: a vertical spine, ribs on every fourth row reaching both side edges, and barbs two
    pixels long hanging from each rib on every other column."""
    shape = np.zeros((height, width), dtype=np.uint8)
    shape[:, width // 2] = 1
    shape[::4, :] = 1
    for row in range(0, height, 4):
        shape[row + 1 : row + 3, ::2] = 1
    return shape


def run_cli(capsys, *argv):
    """Runs the command line on argv; its exit status and what it printed on stdout and stderr."""
    try:
        status = cli.main([str(a) for a in argv])
    except SystemExit as usage_error:
        status = usage_error.code
    captured = capsys.readouterr()
    return status, captured.out, captured.err
