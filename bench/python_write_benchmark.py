#!/usr/bin/python3
"""The typed files of a star table, and what reading the files costs: time and peak memory.

    /usr/bin/python3 bench/python_write_benchmark.py [--stars 1000000] [--rv-records 1000000]
        [--steps memmap,reads,read,fits,ecsv,votable] [--package python] [--repeat 3]
        [--build build/release] [--work /tmp/kestran-bench-write]

Writes: the astropy table of kestran.read_stars on a catalogue of tools/make_catalogue, as
FITS (kestran.write_fits), ECSV and VOTable (Table.write, ids as text for VOTable, as
docs/python.md shows). Reads: kestran.read_stars (pandas), and the ordinary reads that it
makes of both files alone (the star file a block at a time, the RV file whole), against a
bare copy of both files through a memory map (numpy.memmap, then .copy()).
Each measurement runs in a fresh interpreter, after the table is made: "seconds" is the best
of --repeat runs, "adds" the resident peak that the call adds to the process's. --package
names the directory of the kestran package to measure (another version's, to compare).
"""
import argparse
import json
import os
import subprocess
import sys

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PROBE = """
import json, os, resource, sys, time
sys.path.insert(0, sys.argv[1])
import numpy as np
import kestran
from astropy.table import Table
settings = json.loads(sys.argv[2])
star, rv, out, how = settings["star"], settings["rv"], settings["out"], settings["how"]
if how.startswith("write"):
    table = kestran.read_stars(star, rv_path=rv, backend="astropy")
    if how == "write votable":
        table["source_id"] = table["source_id"].astype(str)


def run():
    if how == "write fits":
        kestran.write_fits(table, out, overwrite=True)
    elif how == "write ecsv":
        table.write(out, format="ascii.ecsv", overwrite=True)
    elif how == "write votable":
        table.write(out, format="votable", overwrite=True)
    elif how == "read_stars":
        return kestran.read_stars(star, rv_path=rv)
    elif how == "record reads":
        from kestran import records
        with records.RecordFile(star, records.STAR_RECORD) as stars:
            for block in stars.blocks(1 << 16):
                pass
        with records.RecordFile(rv, records.RV_RECORD) as rv_file:
            return rv_file.read_all()
    else:  # memmap copy
        return [np.memmap(path, dtype=np.uint8, mode="r").copy() for path in (star, rv)]


before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = None
for _ in range(settings["repeat"]):
    started = time.perf_counter()
    result = run()
    took = time.perf_counter() - started
    del result
    best = took if best is None else min(best, took)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": best, "adds_kib": after - before, "process_kib": after,
                  "bytes": os.path.getsize(out) if how.startswith("write") else 0}))
"""

SUFFIXES = {"write fits": "fits", "write ecsv": "ecsv", "write votable": "xml"}
STEPS = {"memmap": "memmap copy", "reads": "record reads", "read": "read_stars",
         "fits": "write fits", "ecsv": "write ecsv", "votable": "write votable"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--stars", type=int, default=1_000_000)
    parser.add_argument("--rv-records", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--steps", default=",".join(STEPS))
    parser.add_argument("--package", default=os.path.join(REPOSITORY, "python"))
    parser.add_argument("--build", default=os.path.join(REPOSITORY, "build", "release"))
    parser.add_argument("--work", default="/tmp/kestran-bench-write")
    arguments = parser.parse_args()
    directory = os.path.join(arguments.work, f"{arguments.stars}-{arguments.rv_records}")
    star, rv = os.path.join(directory, "stars.stbk"), os.path.join(directory, "TESKAR_RV.data")
    if not (os.path.exists(star) and os.path.exists(rv)):
        os.makedirs(directory, exist_ok=True)
        subprocess.run([os.path.join(arguments.build, "tools", "make_catalogue"), "--stars",
                        str(arguments.stars), "--rv-records", str(arguments.rv_records),
                        "--star-file", star, "--rv-file", rv], check=True)
    print(f"{arguments.stars} stars, {arguments.rv_records} RV records")
    for how in (STEPS[step] for step in arguments.steps.split(",")):
        out = os.path.join(directory, "stars." + SUFFIXES.get(how, "none"))
        settings = {"star": star, "rv": rv, "out": out, "how": how,
                    "repeat": 1 if how.startswith("write") else arguments.repeat}
        done = subprocess.run([sys.executable, "-B", "-c", PROBE,
                               arguments.package, json.dumps(settings)],
                              capture_output=True, text=True, check=True)
        figures = json.loads(done.stdout)
        size = f", file {figures['bytes'] / 2**20:.0f} MiB" if figures["bytes"] else ""
        print(f"{how:14} {figures['seconds']:7.3f} s, adds {figures['adds_kib'] / 1024:6.0f} MiB"
              f" (process {figures['process_kib'] / 1024:.0f} MiB){size}")


if __name__ == "__main__":
    main()
