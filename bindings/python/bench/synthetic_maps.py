"""Probability maps that look like a network's output on photographs, for the benchmarks:
smoothed noise at two scales plus soft blobs, squashed to [0, 1] by a sigmoid."""

import numpy as np


def smoothed_noise(rng, size, scale):
    """White noise low-passed in the frequency domain: features about ``scale`` pixels across."""
    frequencies = np.fft.fftfreq(size)
    fy, fx = np.meshgrid(frequencies, frequencies, indexing="ij")
    spectrum = np.fft.fft2(rng.standard_normal((size, size)))
    field = np.fft.ifft2(spectrum * np.exp(-((fx**2 + fy**2) * (np.pi * scale) ** 2))).real
    return field / field.std()


def synthetic_map(rng, size=512, coarse_scale=40, fine_weight=0.25, radii=(8, 70)):
    """A size x size float32 map of a dozen or so objects of many sizes with ragged edges: noise
    with features ``coarse_scale`` pixels across, fine noise of weight ``fine_weight``, and 4 to
    9 soft blobs of radii drawn from ``radii``."""
    field = 0.8 * smoothed_noise(rng, size, coarse_scale)
    field += fine_weight * smoothed_noise(rng, size, 4)
    y, x = np.mgrid[0:size, 0:size]
    for _ in range(rng.integers(4, 10)):
        cx, cy = rng.uniform(0, size, 2)
        radius = rng.uniform(*radii)
        field += 2.5 * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * radius**2))
    return np.ascontiguousarray(1 / (1 + np.exp(-3 * (field - 1.2))), dtype=np.float32)
