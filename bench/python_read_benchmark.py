#!/usr/bin/python3
"""kestran.read_stars against kestran.convert: time and peak memory of each, per backend, on
one catalogue.

    /usr/bin/python3 bench/python_read_benchmark.py [--stars 1000000] [--rv-records 1000000]
        [--rv-fraction 0.02] [--backends pandas,astropy,numpy] [--no-convert]
        [--build build/release] [--work /tmp/kestran-bench-python]

The catalogue comes from tools/make_catalogue (built in the given build directory with the
kestran program), once per size, in the work directory. Each measurement runs in a fresh
interpreter: after the imports it notes its resident peak (the baseline), makes the call once
and notes the peak again. "adds" is the difference, what the call costs; "process" the
whole interpreter's peak, baseline included. Times are wall-clock, the best of --repeat runs
for read_stars and one run for convert. convert's figures leave out the kestran program's
own peak, under 3 MiB whatever the size (docs/performance.md).
"""
import argparse
import json
import os
import subprocess
import sys

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROBE = """
import json, resource, sys, time
sys.path.insert(0, sys.argv[1])
import kestran
import {module}
settings = json.loads(sys.argv[2])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = None
for _ in range(settings["repeat"]):
    started = time.perf_counter()
    if settings["how"] == "convert":
        table = kestran.convert(settings["star"], rv_path=settings["rv"],
                                backend=settings["backend"], executable=settings["kestran"])
    else:
        table = kestran.read_stars(settings["star"], rv_path=settings["rv"],
                                   backend=settings["backend"])
    took = time.perf_counter() - started
    best = took if best is None else min(best, took)
    rows = len(table["source_id"])
    del table
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({{"rows": rows, "seconds": best, "adds_kib": after - before,
                   "process_kib": after}}))
"""

MODULES = {"pandas": "pandas", "astropy": "astropy.table", "numpy": "numpy"}


def catalogue(arguments):
    """The star and RV files of this size, made once."""
    name = f"{arguments.stars}-stars-{arguments.rv_records}-rv-{arguments.rv_fraction}"
    directory = os.path.join(arguments.work, name)
    star, rv = os.path.join(directory, "stars.stbk"), os.path.join(directory, "TESKAR_RV.data")
    if not (os.path.exists(star) and os.path.exists(rv)):
        os.makedirs(directory, exist_ok=True)
        subprocess.run([os.path.join(arguments.build, "tools", "make_catalogue"),
                        "--stars", str(arguments.stars), "--rv-records",
                        str(arguments.rv_records), "--rv-fraction", str(arguments.rv_fraction),
                        "--star-file", star, "--rv-file", rv], check=True)
    return star, rv


def measure(how, backend, star, rv, arguments):
    settings = {"how": how, "backend": backend, "star": star, "rv": rv,
                "kestran": os.path.join(arguments.build, "kestran"),
                "repeat": 1 if how == "convert" else arguments.repeat}
    done = subprocess.run([sys.executable, "-B", "-c", PROBE.format(module=MODULES[backend]),
                           os.path.join(REPOSITORY, "python"), json.dumps(settings)],
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stars", type=int, default=1_000_000)
    parser.add_argument("--rv-records", type=int, default=1_000_000)
    parser.add_argument("--rv-fraction", type=float, default=0.02)
    parser.add_argument("--backends", default="pandas,astropy,numpy")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--no-convert", action="store_true")
    parser.add_argument("--build", default=os.path.join(REPOSITORY, "build", "release"))
    parser.add_argument("--work", default="/tmp/kestran-bench-python")
    arguments = parser.parse_args()
    star, rv = catalogue(arguments)
    print(f"{arguments.stars:,} stars ({arguments.rv_fraction:.0%} flagged), RV file of "
          f"{arguments.rv_records:,} records")
    print("| backend | call | seconds | adds MiB | process MiB |")
    print("|---|---|---:|---:|---:|")
    for backend in arguments.backends.split(","):
        hows = ["read_stars"] + ([] if arguments.no_convert or backend == "numpy"
                                 else ["convert"])
        results = {how: measure(how, backend, star, rv, arguments) for how in hows}
        for how, result in results.items():
            assert result["rows"] == arguments.stars, result
            print(f"| {backend} | {how} | {result['seconds']:.2f} | "
                  f"{result['adds_kib'] / 1024:.0f} | {result['process_kib'] / 1024:.0f} |")
        if "convert" in results:
            print(f"| {backend} | convert / read_stars | "
                  f"{results['convert']['seconds'] / results['read_stars']['seconds']:.0f}x "
                  f"| | |")


if __name__ == "__main__":
    main()
