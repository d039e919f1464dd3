"""How convert ends when the run does not: a path that names no file, a failure report, a
missing program; and that kestran runs in a private directory of its own."""
import os
import socket
import tempfile

import pytest

import kestran

REPORT = ("An unhandled exception occurred at $0000561B2C4A752F:\r\n"
          "EInOutError: Read past end of file\r\n"
          "  $0000561B2C4A752F\r\n"
          "  $00007EFD7E24524A\r\n"
          "\r\n")
HEADER = ",".join(kestran.COLUMNS[:9]) + "\r\n"


def fake_kestran(directory, stdout, stderr, status):
    """A stand-in program that writes the given output and exits with the given status."""
    path = os.path.join(directory, "fake-kestran")
    with open(path, "w") as script:
        script.write("#!/usr/bin/python3\nimport sys\n"
                     f"sys.stdout.buffer.write({stdout.encode()!r})\n"
                     f"sys.stderr.buffer.write({stderr.encode()!r})\n"
                     f"sys.exit({status})\n")
    os.chmod(path, 0o755)
    return path


@pytest.mark.parametrize("stdout", [
    "",                                                   # failed before the header
    HEADER + "1,2.0000000000000000E+000,0,1.0000,,,,,,,,,\r\n7,3.5E+000,",  # mid-row
], ids=["before the header", "in the middle of a row"])
def test_a_failure_report_raises_conversion_error(stdout, backend, tmp_path):
    program = fake_kestran(str(tmp_path), stdout, REPORT, 217)
    with pytest.raises(kestran.ConversionError) as raised:
        kestran.convert(tmp_path / "fake-kestran", backend=backend, executable=program)
    assert str(raised.value) == "EInOutError: Read past end of file"
    assert raised.value.report == REPORT
    assert raised.value.status == 217
    assert raised.value.filename == os.fspath(tmp_path / "fake-kestran")
    assert isinstance(raised.value, OSError)


def test_the_not_found_status_raises_file_not_found(backend, tmp_path):
    program = fake_kestran(str(tmp_path), "", "Fichier non trouve/File not found: x\r\n", 1)
    with pytest.raises(FileNotFoundError) as raised:
        kestran.convert("no-such.stbk", backend=backend, executable=program)
    assert raised.value.filename == "no-such.stbk"
    assert "File not found" in str(raised.value)


@pytest.mark.parametrize("star, error", [("no-such.stbk", FileNotFoundError),
                                         ("", FileNotFoundError), (".", IsADirectoryError)],
                         ids=["missing", "empty", "directory"])
@pytest.mark.parametrize("read", ["convert", "read_stars"])
def test_a_path_that_names_no_file_raises_the_same_error_in_both_readers(star, error, read,
                                                                        kestran_binary,
                                                                        edges):
    """For the star path and for the RV path alike."""
    options = {"executable": kestran_binary} if read == "convert" else {}
    with pytest.raises(error) as raised:
        getattr(kestran, read)(star, **options)
    assert raised.value.filename == star
    with pytest.raises(error) as raised:
        getattr(kestran, read)(edges.star_path, rv_path=star, **options)
    assert raised.value.filename == star


def test_a_missing_rv_file_raises_file_not_found(edges, kestran_binary, tmp_path):
    missing = str(tmp_path / "TESKAR_RV.data")
    with pytest.raises(FileNotFoundError) as raised:
        kestran.convert(edges.star_path, rv_path=missing, executable=kestran_binary)
    assert raised.value.filename == missing


def test_an_rv_file_that_cannot_be_opened_raises_conversion_error(edges, kestran_binary,
                                                                    tmp_path):
    # A socket is an entry that is no directory, and no one can open it for reading.
    rv_path = str(tmp_path / "socket")
    with socket.socket(socket.AF_UNIX) as listener:
        listener.bind(rv_path)
        with pytest.raises(kestran.ConversionError) as raised:
            kestran.convert(edges.star_path, rv_path=rv_path, executable=kestran_binary)
    lines = raised.value.report.split("\r\n")
    assert lines[0].startswith("An unhandled exception occurred at $")
    assert str(raised.value) == lines[1] and lines[1].startswith("EInOutError: ")
    assert raised.value.status == 217


@pytest.mark.parametrize("where", ["executable", "PATH"])
def test_a_missing_program_says_how_to_install_it(where, edges, tmp_path, monkeypatch):
    if where == "PATH":
        monkeypatch.setenv("PATH", str(tmp_path))
        executable = None
    else:
        executable = tmp_path / "kestran"
    with pytest.raises(kestran.ProgramNotFoundError, match="cmake --install"):
        kestran.convert(edges.star_path, executable=executable)


def test_kestran_runs_in_a_private_directory_left_clean(edges, kestran_binary, tmp_path,
                                                        monkeypatch):
    # An RV file in the caller's working directory must not be joined.
    user = tmp_path / "user"
    user.mkdir()
    (user / "TESKAR_RV.data").write_bytes(open(edges.rv_path, "rb").read())
    monkeypatch.chdir(user)
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(temporary))
    stars = kestran.convert(os.path.relpath(edges.star_path), executable=kestran_binary)
    assert "VR" not in stars.columns
    assert list(temporary.iterdir()) == []
