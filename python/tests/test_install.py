"""The package installs offline with Debian's own tools, as README.md says, and the
README's example loads the sample with the installed copy."""
import os
import pickle
import shutil
import subprocess

import numpy as np

import kestran
from conftest import PYTHON_DIR, REPOSITORY, cannot_run, need

EXAMPLE = """
import kestran
stars = kestran.convert("sample/catalogue.stbk", rv_path="sample/TESKAR_RV.data")
table = kestran.convert("sample/catalogue.stbk", rv_path="sample/TESKAR_RV.data", backend="astropy")
"""

DUMP = """
import pickle, sys
with open(sys.argv[1], "wb") as out:
    pickle.dump((kestran.__file__, stars, table), out)
"""


def test_offline_install_into_a_venv_and_the_readme_example(kestran_binary, sample, tmp_path):
    need("pandas")
    need("astropy")
    # A copy, so that the build leaves nothing in the source tree.
    source = tmp_path / "python"
    shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    venv = tmp_path / "venv"
    made = subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    if made.returncode != 0:
        cannot_run(f"python3 -m venv failed ({made.stderr.strip()}): tools/install-build-deps "
                   f"python installs python3-venv")
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", str(source)],
                   check=True, capture_output=True)
    dump = tmp_path / "loaded.pickle"
    environment = dict(os.environ, PATH=os.path.dirname(kestran_binary) + os.pathsep
                       + os.environ["PATH"])
    environment.pop("PYTHONPATH", None)
    subprocess.run([python, "-B", "-c", EXAMPLE + DUMP, str(dump)], cwd=REPOSITORY,
                   env=environment, check=True)
    with open(dump, "rb") as loaded:
        installed_at, stars, table = pickle.load(loaded)
    assert installed_at.startswith(str(venv))
    assert stars.equals(kestran.read_csv(sample.csv[True]))
    expected = kestran.read_csv(sample.csv[True], backend="astropy")
    for name in kestran.COLUMNS:
        assert np.array_equal(np.ma.getmaskarray(table[name]),
                              np.ma.getmaskarray(expected[name]))
        assert np.array_equal(np.ma.getdata(table[name]), np.ma.getdata(expected[name]),
                              equal_nan=table[name].dtype.kind == "f"), name
