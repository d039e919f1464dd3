"""Peak memory of kestran.convert against the reader alone (kestran.read_csv on the same
catalogue's CSV), for each backend, per million rows.

    python3 bench/measure_memory.py KESTRAN STAR_FILE RV_FILE

Each measurement runs in a fresh interpreter: its peak resident size after the imports is
the baseline, and what the call adds on top is its cost. For convert the kestran process's
own peak is added, since it runs at the same time; it is read from its /proc high-water
mark, because the peak that the system keeps for a child also counts the pages of the
interpreter it was started from.
"""
import os
import subprocess
import sys
import tempfile
import time

PROBE = """
import resource, sys
sys.path.insert(0, {python_dir!r})
import kestran
import {module}
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
if {convert!r}:
    table = kestran.convert({star!r}, rv_path={rv!r}, backend={backend!r}, executable={kestran!r})
else:
    table = kestran.read_csv({csv!r}, backend={backend!r})
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(len(table), after - before)
"""


def measure(**settings):
    done = subprocess.run([sys.executable, "-B", "-c", PROBE.format(**settings)],
                          capture_output=True, text=True, check=True)
    rows, kib = done.stdout.split()
    return int(rows), int(kib)


def kestran_peak(kestran, star, work):
    """KiB: kestran's high-water mark, the last one read before it ends."""
    process = subprocess.Popen([kestran, star], cwd=work, stdout=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        try:
            with open(f"/proc/{process.pid}/status") as status:
                peak = max(peak, next(int(line.split()[1]) for line in status
                                      if line.startswith("VmHWM:")))
        except (OSError, StopIteration):
            pass
        time.sleep(0.01)
    return peak


def main(kestran, star, rv):
    kestran, star, rv = (os.path.abspath(path) for path in (kestran, star, rv))
    python_dir = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "python")
    with tempfile.TemporaryDirectory() as work:
        csv = os.path.join(work, "stars.csv")
        os.symlink(os.path.abspath(rv), os.path.join(work, "TESKAR_RV.data"))
        with open(csv, "wb") as out:
            subprocess.run([kestran, os.path.abspath(star)], cwd=work, stdout=out, check=True)
        child = kestran_peak(kestran, star, work)
        print(f"kestran itself: {child / 1024:.1f} MiB")
        for backend, module in (("pandas", "pandas"), ("astropy", "astropy.io.ascii")):
            results = {}
            for convert in (False, True):
                rows, kib = measure(python_dir=python_dir, module=module, convert=convert,
                                    star=star, rv=rv, backend=backend, kestran=kestran, csv=csv)
                results[convert] = (kib + (child if convert else 0)) / 1024 * 1e6 / rows
            print(f"{backend}: {rows} rows, reader alone {results[False]:.0f} MiB, convert "
                  f"{results[True]:.0f} MiB per million rows, ratio "
                  f"{results[True] / results[False]:.2f}")


if __name__ == "__main__":
    main(*sys.argv[1:])
