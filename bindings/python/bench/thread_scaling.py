"""Throughput of the semantic-segmentation call through the package, on 1 and on N threads.

Synthesises a batch of 512 x 512 probability maps that look like a network's output on
photographs (smoothed noise at two scales plus soft blobs, squashed to [0, 1]), then runs the
batch through ``quorbel.post_process_one_mask_for_semantic_seg`` on a thread pool of each size,
several times with the sizes taking turns, and prints the median maps per second and the ratio
to one thread; then the same for the bare companion export through ``quorbel.raw`` on
per-thread buffers, the ceiling that the package's own Python work is measured against. The
machine is shared and noisy: read the ratios of one run, from medians.

    QUORBEL_LIBRARY=build/release/src/libQuorbel.so PYTHONPATH=bindings/python \\
        /usr/bin/python3 bindings/python/bench/thread_scaling.py [--maps 128] [--threads 1 4]
"""

import argparse
import ctypes
import os
import statistics
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import quorbel  # noqa: E402
from synthetic_maps import synthetic_map  # noqa: E402


def segment(probabilities):
    return quorbel.post_process_one_mask_for_semantic_seg(
        probabilities, threshold=0.5, min_mask_area=20
    )


_buffers = threading.local()
_GEOMETRY = quorbel.MaskGeometry.identity(width=512, height=512).record()
_FILTER = quorbel.raw.ContourAreaFilter(
    20, -1, -1, -1, quorbel.default_max_contours(width=512, height=512)
)


def segment_raw(probabilities):
    """The bare call on buffers the thread allocated once, with room to spare."""
    if not hasattr(_buffers, "points"):
        _buffers.counts = np.empty(_FILTER.maxContours, dtype=np.int32)
        _buffers.scores = np.empty(_FILTER.maxContours, dtype=np.float32)
        _buffers.points = np.empty((1 << 20, 2), dtype=np.int32)
    needed = ctypes.c_int32()
    assert quorbel.raw.PostProcessOneMaskForSemanticSegWithCapacity(
        probabilities,
        ctypes.byref(_GEOMETRY),
        0.5,
        ctypes.byref(_FILTER),
        _buffers.counts,
        _buffers.points,
        len(_buffers.points),
        _buffers.scores,
        ctypes.byref(needed),
    )
    return range(int(np.count_nonzero(_buffers.counts)))


def maps_per_second(pool, maps, route):
    start = time.perf_counter()
    contours = sum(len(result) for result in pool.map(route, maps))
    return len(maps) / (time.perf_counter() - start), contours


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--maps", type=int, default=128, help="maps in the batch")
    parser.add_argument("--repeats", type=int, default=7, help="runs of the batch per size")
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4])
    arguments = parser.parse_args()

    rng = np.random.default_rng(2026)
    maps = [synthetic_map(rng) for _ in range(arguments.maps)]
    print(f"library: {quorbel.library()._name}")
    print(f"{arguments.maps} maps of 512 x 512, {arguments.repeats} runs per pool size (medians)")
    for name, route in (("the package", segment), ("bare calls (quorbel.raw)", segment_raw)):
        print(name)
        pools = {threads: ThreadPoolExecutor(threads) for threads in arguments.threads}
        runs = {threads: [] for threads in arguments.threads}
        for pool in pools.values():
            maps_per_second(pool, maps[: pool._max_workers], route)  # start threads and room
        # The sizes take turns, so that a change in the machine's load hits each of them alike.
        for _ in range(arguments.repeats):
            for threads, pool in pools.items():
                runs[threads].append(maps_per_second(pool, maps, route))
        baseline = None
        for threads, pool in pools.items():
            pool.shutdown()
            rate = statistics.median(rate for rate, _ in runs[threads])
            baseline = baseline or rate
            print(
                f"  {threads:2d} thread(s): {rate:8.0f} maps/s  x{rate / baseline:.2f}"
                f"  ({runs[threads][0][1] / len(maps):.1f} contours a map)"
            )

if __name__ == "__main__":
    main()
