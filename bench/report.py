#!/usr/bin/env python3
"""Prints the benchmark table: per workload the median reference and library times, their
ratio, the library against its floor, the caller's view of output sizing against the exact buffer,
and throughput per thread count."""
import json
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            # Options such as UseRealTime and Iterations add /real_time, /iterations:1 to names.
            parts = run["run_name"].split("/")
            kept = [p for p in parts[1:] if p.isdigit() or p.startswith("threads:")]
            medians["/".join([parts[0]] + kept)] = run
    times = {name: run["real_time"] for name, run in medians.items()}
    unit = {name: run["time_unit"] for name, run in medians.items()}
    workloads = sorted({n[: -len("_library")] for n in times if n.endswith("_library")})
    print(f"{'workload':<28}{'reference':>14}{'library':>14}{'ratio':>10}{'floor':>14}"
          f"{'lib/floor':>11}")
    for w in workloads:
        lib = times[w + "_library"]
        ref = times.get(w + "_reference")
        floor = times.get(w + "_floor")
        u = unit[w + "_library"]
        print(f"{w:<28}{(f'{ref:.3f} {u}' if ref else '-'):>14}{f'{lib:.3f} {u}':>14}"
              f"{(f'{ref / lib:.1f}x' if ref else '-'):>10}"
              f"{(f'{floor:.3f} {u}' if floor else '-'):>14}"
              f"{(f'{lib / floor:.2f}x' if floor else '-'):>11}")
    exact = times.get("callers_view_exact")
    if exact:
        print("caller's view of sizing the semantic-segmentation points (against the exact buffer):")
        for name in ("callers_view_" + n for n in ("exact", "wrapper", "wrapper_reused",
                                                   "bound_malloc", "bound_zeroed")
                     if "callers_view_" + n in times):
            print(f"  {name:<36}{f'{times[name]:.3f} {unit[name]}':>14}"
                  f"{f'{times[name] / exact:.2f}x':>10}")
    threads = {}
    for name, run in medians.items():
        if name.startswith("threads_") and "items_per_second" in run:
            base, _, count = name.partition("/threads:")
            threads.setdefault(base, {})[int(count or 1)] = run["items_per_second"]
    for base, by_count in sorted(threads.items()):
        one = by_count.get(1)
        row = ", ".join(f"{n} threads {ips:.1f}/s ({ips / one:.2f}x)" for n, ips in
                        sorted(by_count.items()))
        print(f"{base}: {row}")


if __name__ == "__main__":
    main(sys.argv[1])
