"""Wall time of the command line on a folder of maps, at several worker counts, and of
``measure --target`` on the file it wrote.

Writes a folder of synthetic probability maps (``.npy``, float32: smoothed noise and soft blobs
squashed by a sigmoid, a few dozen regions each), then runs ``python -m quorbel segment`` on it
at each ``--workers`` count, and ``measure --target`` of the written file against itself, the
runs taking turns, and prints each command's median seconds. Given several ``--package``
folders (two checkouts' ``bindings/python``), their runs alternate too. The machine is shared
and noisy: compare medians of one run.

    QUORBEL_LIBRARY=build/release/src/libQuorbel.so \\
        /usr/bin/python3 bindings/python/bench/cli_batch.py [--maps 230] [--size 1024] \\
        [--workers 1 4 8] [--package OLD/bindings/python bindings/python]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

from synthetic_maps import synthetic_map


def timed(command, environment):
    started = time.perf_counter()
    subprocess.run(command, env=environment, check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--maps", type=int, default=230)
    parser.add_argument("--size", type=int, default=1024)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 4, 8])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument(
        "--package",
        nargs="+",
        default=[os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")],
        help="the folders holding the quorbel packages to run",
    )
    parser.add_argument("--folder", help="keep the maps here (made once, reused)")
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        folder = arguments.folder or os.path.join(scratch, "maps")
        os.makedirs(folder, exist_ok=True)
        rng = np.random.default_rng(24)
        for i in range(arguments.maps):
            path = os.path.join(folder, f"{i:04}.npy")
            if not os.path.exists(path):
                probabilities = synthetic_map(
                    rng,
                    arguments.size,
                    coarse_scale=arguments.size / 12,
                    fine_weight=0.08,
                    radii=(arguments.size / 64, arguments.size / 7),
                )
                np.save(path, probabilities)
        output = os.path.join(scratch, "contours.json")
        measures = os.path.join(scratch, "measures.json")
        cli = [sys.executable, "-m", "quorbel"]
        commands = {
            f"segment --workers {w}": [*cli, "segment", folder, "--workers", str(w), "-o", output]
            for w in arguments.workers
        }
        commands["measure --target"] = [*cli, "measure", output, "--target", output, "-o", measures]
        times = {(package, name): [] for package in arguments.package for name in commands}
        for _ in range(arguments.repeats):
            for package in arguments.package:
                environment = {**os.environ, "PYTHONPATH": os.path.abspath(package)}
                for name, command in commands.items():
                    times[package, name].append(timed(command, environment))
        for (package, name), samples in times.items():
            print(f"{package}: {name:24} {statistics.median(samples):7.2f} s")
        print(f"measures written: {os.path.getsize(measures) / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
