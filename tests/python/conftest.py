"""Shared fixtures: the kestran program under test, the edge catalogue, and the rule that a
check which cannot run fails under CI (CI=true) and is skipped with its reason elsewhere."""
import os
import subprocess
import sys

import pytest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PYTHON_DIR = os.path.join(REPOSITORY, "python")
# The package from its sources; the helpers beside this file are found by pytest itself.
sys.path.insert(0, PYTHON_DIR)

import catalogues  # noqa: E402


def cannot_run(reason):
    if os.environ.get("CI") == "true":
        pytest.fail(f"cannot run under CI: {reason}")
    pytest.skip(reason)


def need(module):
    try:
        return __import__(module)
    except ImportError:
        cannot_run(f"{module} is missing: tools/install-build-deps python installs it "
                   f"(Debian package python3-{module})")


@pytest.fixture(params=["pandas", "astropy"])
def backend(request):
    need(request.param)
    return request.param


@pytest.fixture(scope="session")
def kestran_binary():
    path = os.environ.get("KESTRAN_BINARY", os.path.join(REPOSITORY, "build/release/kestran"))
    if not os.access(path, os.X_OK):
        cannot_run(f"no kestran program at {path}: build it (cmake --build --preset release "
                   f"--target kestran) or set KESTRAN_BINARY")
    return os.path.abspath(path)


class Converted:
    """A catalogue's files and kestran's own CSV of it, with and without RV file."""

    def __init__(self, star_path, rv_path, directory, kestran):
        self.star_path, self.rv_path = star_path, rv_path
        self.csv = {}
        without_rv = os.path.join(directory, "no-rv-file-here")
        os.makedirs(without_rv)
        for with_rv, cwd in ((True, os.path.dirname(rv_path)), (False, without_rv)):
            done = subprocess.run([kestran, self.star_path], cwd=cwd, capture_output=True,
                                  check=True)
            assert done.stderr == b""
            self.csv[with_rv] = done.stdout


@pytest.fixture(scope="session")
def edges(tmp_path_factory, kestran_binary):
    directory = str(tmp_path_factory.mktemp("edges"))
    return Converted(*catalogues.EDGES.write(directory), directory, kestran_binary)


@pytest.fixture(scope="session")
def sample(tmp_path_factory, kestran_binary):
    """The shipped sample: realistic 17-digit positions, which a parser that does not round
    correctly gets wrong one time in four."""
    sample = os.path.join(REPOSITORY, "sample")
    return Converted(os.path.join(sample, "catalogue.stbk"),
                     os.path.join(sample, "TESKAR_RV.data"),
                     str(tmp_path_factory.mktemp("sample")), kestran_binary)


@pytest.fixture(params=["edges", "sample"])
def catalogue(request):
    return request.getfixturevalue(request.param)
