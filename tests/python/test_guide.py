"""docs/python.md as printed: its install on a fresh home where the python3 that comes first
on PATH is not Debian's, then each of its Python blocks run by the installed package, and
what they load compared with read_stars here."""
import os
import pickle
import shutil
import signal
import socket
import subprocess
import textwrap
import time

import numpy as np
import pytest

import catalogues
import kestran
from conftest import PYTHON_DIR, REPOSITORY, cannot_run, need

GUIDE = os.path.join(REPOSITORY, "docs", "python.md")
SAMPLE_STARS, SAMPLE_RV = "sample/catalogue.stbk", "sample/TESKAR_RV.data"  # as printed
SAMPLE = {"star_path": os.path.join(REPOSITORY, SAMPLE_STARS),
          "rv_path": os.path.join(REPOSITORY, SAMPLE_RV)}
SCHEDULER_PORT = 8786


def guide_blocks():
    """Section heading to its fenced blocks, as (language, text), in order."""
    sections, heading, language, block = {}, None, None, None
    with open(GUIDE, encoding="utf-8") as guide:
        for line in guide.read().split("\n"):
            if block is not None:
                if line == "```":
                    sections[heading].append((language, "\n".join(block) + "\n"))
                    block = None
                else:
                    block.append(line)
            elif line.startswith("```"):
                language, block = line[3:], []
            elif line.startswith("## "):
                heading = line[3:]
                sections[heading] = []
    return sections


def section(heading, language):
    return "".join(text for kind, text in guide_blocks()[heading] if kind == language)


class Machine:
    """A fresh home and a copy of the sources, with a python3, python and pip first on PATH
    that are not Debian's (they fail), sudo as the root that tests run as, and apt-get
    simulating, so that the printed install checks its package names and changes nothing."""

    def __init__(self, directory, kestran_binary):
        self.home = os.path.join(directory, "home")
        self.checkout = os.path.join(directory, "kestran sources")
        stubs = os.path.join(directory, "first on PATH")
        for path in (self.home, stubs):
            os.makedirs(path)
        shutil.copytree(PYTHON_DIR, os.path.join(self.checkout, "python"),
                        ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info",
                                                      "build"))
        os.symlink(os.path.join(REPOSITORY, "sample"), os.path.join(self.checkout, "sample"))
        for name in ("python3", "python", "pip", "pip3"):
            self._script(stubs, name, "#!/bin/sh\necho \"$0 is not Debian's\" >&2\nexit 97\n")
        self._script(stubs, "sudo", "#!/bin/sh\nexec \"$@\"\n")
        apt_config = os.path.join(directory, "apt.conf")
        with open(apt_config, "w") as config:
            config.write('APT::Get::Simulate "true";\n')
        self.environment = {
            "HOME": self.home, "APT_CONFIG": apt_config, "LANG": "C.UTF-8",
            "PATH": os.pathsep.join([stubs, os.path.dirname(kestran_binary),
                                     os.environ["PATH"]])}
        self.python = os.path.join(self.home, "kestran-env", "bin", "python")

    @staticmethod
    def _script(directory, name, text):
        path = os.path.join(directory, name)
        with open(path, "w") as script:
            script.write(text)
        os.chmod(path, 0o755)

    def shell(self, text, **options):
        return subprocess.run(["bash", "-euo", "pipefail", "-c", text], cwd=self.checkout,
                               env=self.environment, capture_output=True, text=True, **options)

    def run_python(self, code, names, tmp_path):
        """Runs the code with the installed package; the values of the names it made."""
        dump = os.path.join(str(tmp_path), "dump.pickle")
        done = subprocess.run([self.python, "-B", "-c", code + textwrap.dedent(f"""
            import pickle, sys
            with open(sys.argv[1], "wb") as out:
                pickle.dump({{name: globals()[name] for name in {names!r}}}, out)
            """), dump], cwd=self.checkout, env=self.environment, capture_output=True,
                              text=True)
        assert done.returncode == 0, done.stderr
        with open(dump, "rb") as loaded:
            return done.stdout, pickle.load(loaded)


@pytest.fixture(scope="module")
def machine(tmp_path_factory, kestran_binary):
    for module in ("pandas", "astropy", "dask", "distributed"):
        need(module)
    if shutil.which("apt-get") is None:
        cannot_run("the guide installs with apt-get, which this system lacks")
    machine = Machine(str(tmp_path_factory.mktemp("guide")), kestran_binary)
    done = machine.shell(section("Install", "sh"))
    assert done.returncode == 0, done.stdout + done.stderr
    return machine


def test_the_install_uses_debians_python_and_needs_no_network(machine):
    install = section("Install", "sh")
    assert "/usr/bin/python3 -m venv" in install and "--no-index" in install
    done = subprocess.run([machine.python, "-c", "import kestran, sys; "
                           "print(kestran.__file__, kestran.__version__, sys.version_info[:2])"],
                          env=machine.environment, cwd="/", capture_output=True, text=True,
                          check=True)
    installed_at, version, _ = done.stdout.split(" ", 2)
    assert installed_at.startswith(os.path.join(machine.home, "kestran-env"))
    left = os.listdir(os.path.join(machine.checkout, "python"))
    assert not [name for name in left if name == "build" or name.endswith(".egg-info")], left
    assert version == kestran.__version__
    debian = subprocess.run(["/usr/bin/python3", "-c", "import sys; print(sys.version_info[:2])"],
                            capture_output=True, text=True, check=True)
    assert done.stdout.split(" ", 2)[2] == debian.stdout


def same_astropy_table(got, expected, nan_is_missing=False, widened=(), ucds="column meta",
                       signed_ids=False):
    """``widened``: integer columns that come back wider; ``ucds``: where the UCDs are, in
    each column's meta or in the table's TUCDn keywords; ``signed_ids``: ids that come back
    ``int64``, as a FITS file whose ids are all below 2**63 gives them."""
    assert got.colnames == expected.colnames
    for name in got.colnames:
        dtype = np.dtype(np.int32) if name in widened else expected[name].dtype
        if name == "source_id" and signed_ids:
            dtype = np.dtype(np.int64)
        assert got[name].dtype.newbyteorder("=") == dtype, name
        mask = np.ma.getmaskarray(expected[name])
        if nan_is_missing and expected[name].dtype.kind == "f":
            mask = mask | np.isnan(np.ma.getdata(expected[name]))
        assert np.array_equal(np.ma.getmaskarray(got[name]), mask), name
        if expected[name].dtype.kind == "f":
            assert np.array_equal(np.ma.getdata(got[name])[~mask],
                                  np.ma.getdata(expected[name])[~mask], equal_nan=True), name
        else:  # as Python integers: numpy compares int64 with uint64 as doubles
            assert (np.ma.getdata(got[name])[~mask].tolist()
                    == np.ma.getdata(expected[name])[~mask].tolist()), name
    for name, ucd in (("AD", "pos.eq.ra;meta.main"), ("Declinaison", "pos.eq.dec;meta.main")):
        if ucds == "column meta":
            assert got[name].meta["ucd"] == ucd
        else:
            assert got.meta[f"TUCD{got.colnames.index(name) + 1}"] == ucd


def test_read_stars(machine, tmp_path):
    output, made = machine.run_python(section("Reading a catalogue: `read_stars`", "python"),
                                      ["stars", "table", "columns", "report"], tmp_path)
    assert output == "uint64 Int16 13 9\n300 24 20\n22 0 0 True\n"
    assert made["stars"].equals(kestran.read_stars(**SAMPLE))
    assert made["stars"].attrs == kestran.read_stars(**SAMPLE).attrs
    assert made["report"] == kestran.check_rv(SAMPLE["rv_path"])
    same_astropy_table(made["table"], kestran.read_stars(**SAMPLE, backend="astropy"))
    expected = kestran.read_stars(SAMPLE["star_path"], backend="numpy")
    assert list(made["columns"]) == list(expected)
    for name, column in expected.items():
        assert np.array_equal(np.ma.getmaskarray(made["columns"][name]),
                              np.ma.getmaskarray(column))


def test_convert(machine, tmp_path):
    output, made = machine.run_python(section("Through the program: `convert`", "python"),
                                      ["stars", "table", "checked"], tmp_path)
    read = kestran.read_stars(**SAMPLE)
    assert list(made["stars"].columns) == list(read.columns)
    assert made["stars"].iloc[:, :9].equals(read.iloc[:, :9])
    assert made["table"].colnames == list(kestran.COLUMNS[:9])
    # The sample is honest: strict=True gives the same table, and the counts of read_stars.
    assert made["checked"].equals(made["stars"])
    assert made["stars"].attrs == made["checked"].attrs == read.attrs
    assert output == f"{read.attrs['stars_found_rv']}\n"


@pytest.mark.parametrize("catalogue", ["sample", "edges"])
def test_typed_files(catalogue, machine, tmp_path):
    code = section("Typed files: FITS, VOTable, ECSV", "python")
    star_path, rv_path = SAMPLE["star_path"], SAMPLE["rv_path"]
    if catalogue == "edges":
        # The same code on NaN, infinities, -32768 and ids of 2**63 and more.
        star_path, rv_path = catalogues.EDGES.write(str(tmp_path))
        code = code.replace(f'"{SAMPLE_STARS}"', repr(star_path)).replace(f'"{SAMPLE_RV}"',
                                                                            repr(rv_path))
    shutil.rmtree(os.path.join(machine.checkout, "stars-fits"), ignore_errors=True)
    output, made = machine.run_python(code, ["fits_back", "ecsv_back", "votable_back"],
                                      tmp_path)
    assert output == "pos.eq.ra;meta.main pos.eq.dec;meta.main\n"
    expected = kestran.read_stars(star_path, rv_path=rv_path, backend="astropy")
    # The sample's ids are all below 2**63: its FITS file has signed ids.
    signed_ids = catalogue == "sample"
    same_astropy_table(made["fits_back"], expected, nan_is_missing=True,
                       widened=("PMRA", "PMDec"), ucds="TUCDn", signed_ids=signed_ids)
    same_astropy_table(made["ecsv_back"], expected)
    same_astropy_table(made["votable_back"], expected, nan_is_missing=True)
    # The FITS files of the partitions hold the catalogue, part after part.
    from astropy.table import Table, vstack
    parts = sorted(os.listdir(os.path.join(machine.checkout, "stars-fits")),
                   key=lambda name: int(name[5:-5]))
    assert parts == [f"part-{number}.fits" for number in range(len(parts))]
    together = vstack([Table.read(os.path.join(machine.checkout, "stars-fits", part))
                       for part in parts], metadata_conflicts="silent")
    same_astropy_table(together, expected, nan_is_missing=True, widened=("PMRA", "PMDec"),
                       ucds="TUCDn", signed_ids=signed_ids)


def test_a_dask_cluster_and_its_output_in_parts(machine, tmp_path):
    with socket.socket() as probe:
        if probe.connect_ex(("127.0.0.1", SCHEDULER_PORT)) == 0:
            pytest.fail(f"port {SCHEDULER_PORT} is taken: the guide's scheduler cannot start")
    cluster = subprocess.Popen(["bash", "-c", section("A catalogue on a Dask cluster", "sh")],
                               cwd=machine.checkout, env=machine.environment,
                               start_new_session=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while True:
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", SCHEDULER_PORT)) == 0:
                    break
            assert time.monotonic() < deadline, "the scheduler did not start"
            time.sleep(0.2)
        output, made = machine.run_python(section("A catalogue on a Dask cluster", "python"),
                                          ["bright", "mean_rv"], tmp_path)
    finally:
        os.killpg(cluster.pid, signal.SIGTERM)
        cluster.wait(timeout=30)
    read = kestran.read_stars(**SAMPLE)
    assert output == "3 (0, 100, 200, 299)\n"
    assert made["bright"].equals(read[read["mag_G"] < 12])
    assert made["mean_rv"] == read["VR"].mean()
    import pandas as pd
    parts = sorted(os.listdir(os.path.join(machine.checkout, "stars-csv")))
    assert parts == ["part-0.csv", "part-1.csv", "part-2.csv"]
    written = pd.concat([pd.read_csv(os.path.join(machine.checkout, "stars-csv", part),
                                     dtype={"source_id": "uint64", "PMRA": "Int16",
                                            "PMDec": "Int16"}, float_precision="round_trip")
                         for part in parts], ignore_index=True)
    assert written.equals(read)
