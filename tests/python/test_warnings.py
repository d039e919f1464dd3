"""read_stars and kestran.dask.read_stars warn of the inputs that give a plainly wrong
catalogue, each once, as the kestran program does after its rows; clean inputs and the normal
absences stay silent. convert gives the program's warnings, of the classes their kinds name,
and its counts; with strict=True it raises the first. Dask refuses a star file replaced after
its frame was made; an endless stream ends in an error."""
import os
import subprocess
import warnings

import pytest

import kestran
import kestran.records
from conftest import need
from star_records import HASRV, RV, Star

FLAGGED = [100 + i for i in range(0, 40, 2)]  # 20 of the 40 stars 100 to 139
STARS = b"".join(Star(100 + i, flags=HASRV if i % 2 == 0 else 0).pack() for i in range(40))
NOISE = b"\xb7" * 200  # no magic, not text


def rv_of(ids):
    return b"".join(RV.pack(source_id, 12.5, 5778.0, 1.0, 1e5) for source_id in ids)


def swapped(ids):
    ids = list(ids)
    ids[7], ids[8] = ids[8], ids[7]
    return ids


OURS = rv_of(FLAGGED)
# The input, the star file's bytes, TESKAR_RV.data's (None: no RV file), the warning's class
# (None: silent) and for a star file warning its text after "kestran: warning: ".
CASES = [
    ("a clean run", STARS, OURS, None, None),
    ("no RV file", STARS, None, None, None),
    ("an empty star file", b"", OURS, None, None),
    ("a star file of 38 bytes", b"\x1f" * 38, OURS, None, None),
    ("an RV file with one swapped pair", STARS, rv_of(swapped(FLAGGED)),
     kestran.RVFileWarning, None),
    ("an RV file reversed", STARS, rv_of(reversed(FLAGGED)), kestran.RVFileWarning, None),
    ("an RV file with a partial last record", STARS, OURS + b"\0" * 5,
     kestran.RVFileWarning, None),
    ("an RV file of another catalogue", STARS, rv_of([1, 2, 3]), kestran.RVFileWarning, None),
    ("an empty RV file", STARS, b"", kestran.RVFileWarning, None),
    ("a star file cut short", STARS + b"\0" * 17, OURS, kestran.StarFileWarning,
     "17 bytes after the last whole record ignored: the star file may be cut short"),
    ("the RV file as the star file", OURS, None, kestran.StarFileWarning,
     "{} looks like an RV file: its size is a multiple of 24 bytes, not of 39 (is it the "
     "star file?)"),
    ("gzip, its garbage flagged or not", b"\x1f\x8b\x08\x00" + NOISE, OURS,
     kestran.StarFileWarning, "{0} looks gzip-compressed: zcat {0} | kestran -"),
    ("bzip2", b"BZh9" + NOISE, None, kestran.StarFileWarning,
     "{0} looks bzip2-compressed: bzcat {0} | kestran -"),
    ("xz", b"\xfd7zXZ\x00" + NOISE, None, kestran.StarFileWarning,
     "{0} looks xz-compressed: xzcat {0} | kestran -"),
    ("zstd", b"\x28\xb5\x2f\xfd" + NOISE, None, kestran.StarFileWarning,
     "{0} looks zstd-compressed: zstdcat {0} | kestran -"),
    ("zip", b"PK\x03\x04" + NOISE, None, kestran.StarFileWarning,
     "{0} looks like a zip archive: unzip -p {0} | kestran -"),
    ("a CSV", b"source_id,AD,Declinaison\r\n" + b"100,4.5E+001,-1.25E+001\r\n" * 9, None,
     kestran.StarFileWarning, "{} looks like text (a CSV?), not star records of 39 bytes"),
]


def folder_of(tmp_path, star_bytes, rv_bytes):
    (tmp_path / "stars $(x) 'q'.stbk").write_bytes(star_bytes)
    if rv_bytes is not None:
        (tmp_path / "TESKAR_RV.data").write_bytes(rv_bytes)
    return "stars $(x) 'q'.stbk"


def heard(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    return [warning for warning in caught if issubclass(warning.category, kestran.KestranWarning)]


@pytest.mark.parametrize("input_, star_bytes, rv_bytes, category, text", CASES,
                         ids=[case[0] for case in CASES])
def test_read_stars_and_convert_warn_as_kestran_does(input_, star_bytes, rv_bytes, category, text,
                                          tmp_path, kestran_binary, monkeypatch):
    monkeypatch.chdir(tmp_path)
    name = folder_of(tmp_path, star_bytes, rv_bytes)
    rv_path = None if rv_bytes is None else "TESKAR_RV.data"
    got = heard(lambda: kestran.read_stars(name, rv_path=rv_path, backend="numpy"))
    assert [warning.category for warning in got] == ([] if category is None else [category])
    # The program, in the same folder, with standard error a file.
    run = subprocess.run([kestran_binary, name], capture_output=True, check=False)
    assert run.returncode == 0
    # --strict: the same bytes and a status of its own; flagged stars without an RV file are
    # a warning there alone.
    strict_category = category
    if rv_bytes is None and star_bytes == STARS:
        strict_category = kestran.RVFileWarning
    strict = subprocess.run([kestran_binary, "--strict", name], capture_output=True, check=False)
    assert strict.stdout == run.stdout
    if strict_category is category:
        assert strict.stderr == run.stderr
    assert strict.returncode == (0 if strict_category is None else kestran.conversion.WARNED)
    lines = run.stderr.decode().splitlines()
    assert len(lines) == len(got)
    assert all(line.startswith("kestran: warning: ") for line in lines)
    if text is not None:
        expected = text.format(name)
        assert lines == ["kestran: warning: " + expected]
        assert str(got[0].message).endswith(expected)
    # convert runs the program and passes its warnings on, of the same classes, with the
    # counts that read_stars gives.
    tables = []
    converted = heard(lambda: tables.append(
        kestran.convert(name, rv_path=rv_path, executable=kestran_binary)))
    assert [warning.category for warning in converted] == [warning.category for warning in got]
    need("pandas")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kestran.KestranWarning)
        assert tables[0].attrs == kestran.read_stars(name, rv_path=rv_path).attrs
    # strict=True: the first warning raised, or the same table.
    if strict_category is None:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            strict_table = kestran.convert(name, rv_path=rv_path, executable=kestran_binary,
                                           strict=True)
        assert strict_table.equals(tables[0])
    else:
        with pytest.raises(strict_category) as raised:
            kestran.convert(name, rv_path=rv_path, executable=kestran_binary, strict=True)
        if converted:
            assert str(raised.value) == str(converted[0].message)


def test_strict_convert_raises_for_flagged_stars_without_an_rv_file(tmp_path, kestran_binary,
                                                                    monkeypatch):
    monkeypatch.chdir(tmp_path)
    name = folder_of(tmp_path, STARS, None)
    assert heard(lambda: kestran.convert(name, executable=kestran_binary)) == []
    with pytest.raises(kestran.RVFileWarning, match="^20 stars flagged with RV data, but no "):
        kestran.convert(name, executable=kestran_binary, strict=True)
    unflagged = tmp_path / "unflagged.stbk"
    unflagged.write_bytes(b"".join(Star(7 + i, flags=0).pack() for i in range(3)))
    assert len(kestran.convert(unflagged, executable=kestran_binary, strict=True)) == 3


@pytest.mark.parametrize("kind, category", [
    ("star-file-foreign", kestran.StarFileWarning),
    ("star-file-changed", kestran.StarFileWarning),
    ("rv-file-none-found", kestran.RVFileWarning),
    ("rv-file-changed", kestran.RVFileWarning),
    ("output-something", kestran.KestranWarning),
])
def test_convert_chooses_the_class_by_the_kind_never_by_the_words(kind, category, tmp_path,
                                                                   kestran_binary, monkeypatch):
    # The program, with one more warning of that kind after its own lines, worded against it.
    stand_in = tmp_path / "kestran"
    stand_in.write_text('#!/bin/sh\n"$REAL_KESTRAN" "$@"; status=$?\n'
                        'echo "kestran: warning[$KIND]: TESKAR_RV.data: none of the words" >&2\n'
                        'exit $status\n')
    stand_in.chmod(0o755)
    monkeypatch.setenv("REAL_KESTRAN", kestran_binary)
    monkeypatch.setenv("KIND", kind)
    (tmp_path / "stars.stbk").write_bytes(STARS)
    (tmp_path / "TESKAR_RV.data").write_bytes(OURS)
    got = heard(lambda: kestran.convert(tmp_path / "stars.stbk",
                                        rv_path=tmp_path / "TESKAR_RV.data",
                                        executable=stand_in))
    assert [(warning.category, str(warning.message)) for warning in got] == [
        (category, "TESKAR_RV.data: none of the words")]


def test_convert_fills_attrs_and_meta_as_read_stars_does(tmp_path, backend, kestran_binary):
    (tmp_path / "stars.stbk").write_bytes(STARS)
    (tmp_path / "TESKAR_RV.data").write_bytes(rv_of(FLAGGED[:3]))
    (tmp_path / "empty.stbk").write_bytes(b"")
    for star_path in (tmp_path / "stars.stbk", tmp_path / "empty.stbk"):
        read = kestran.read_stars(star_path, rv_path=tmp_path / "TESKAR_RV.data", backend=backend)
        converted = kestran.convert(star_path, rv_path=tmp_path / "TESKAR_RV.data",
                                    backend=backend, executable=kestran_binary)
        counts = read.attrs if backend == "pandas" else read.meta
        assert (converted.attrs if backend == "pandas" else dict(converted.meta)) == counts
        assert counts["stars_written"] == (40 if star_path.name == "stars.stbk" else 0)
    # Without an RV file there are no counts, as read_stars has none.
    converted = kestran.convert(tmp_path / "stars.stbk", backend=backend,
                                executable=kestran_binary)
    assert (converted.attrs if backend == "pandas" else dict(converted.meta)) == {}


def test_the_warnings_are_one_family_that_one_filter_silences(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    name = folder_of(tmp_path, STARS + b"\0", rv_of([1]))
    assert issubclass(kestran.RVFileWarning, kestran.KestranWarning)
    assert issubclass(kestran.StarFileWarning, kestran.KestranWarning)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("ignore", kestran.KestranWarning)
        kestran.read_stars(name, rv_path="TESKAR_RV.data", backend="numpy")


def test_an_endless_stream_ends_in_an_error_at_the_limit(monkeypatch):
    monkeypatch.setattr(kestran.records, "STREAM_LIMIT", 1 << 22)
    with pytest.raises(kestran.StreamTooLongError, match="/dev/zero: a stream of more than "
                                                         "4194304 bytes") as raised:
        kestran.read_stars("/dev/zero", backend="numpy")
    assert isinstance(raised.value, ValueError)
    with pytest.raises(kestran.StreamTooLongError):
        kestran.read_stars(os.devnull, rv_path="/dev/zero", backend="numpy")


@pytest.mark.parametrize("input_, star_bytes, rv_bytes, category, text",
                         [case for case in CASES if case[3] is kestran.StarFileWarning],
                         ids=[case[0] for case in CASES if case[3] is kestran.StarFileWarning])
def test_dask_gives_the_star_file_warnings_when_the_frame_is_made(
        input_, star_bytes, rv_bytes, category, text, tmp_path, monkeypatch):
    need("pandas")
    need("dask")
    import kestran.dask
    monkeypatch.chdir(tmp_path)
    name = folder_of(tmp_path, star_bytes, rv_bytes)
    rv_path = None if rv_bytes is None else "TESKAR_RV.data"
    got = heard(lambda: kestran.dask.read_stars(name, rv_path=rv_path))
    assert [warning.category for warning in got] == [category]
    assert str(got[0].message).endswith(text.format(os.path.abspath(name)))


@pytest.mark.parametrize("change", [
    lambda path, other: os.replace(other, path),
    lambda path, other: os.utime(path, ns=(0, 0)),
    lambda path, other: open(path, "ab").write(b"\0" * 39),
], ids=["renamed over", "touched", "grown"])
def test_dask_raises_on_a_star_file_replaced_or_changed_after_the_frame_was_made(
        change, tmp_path):
    need("pandas")
    need("dask")
    import kestran.dask
    path, other = tmp_path / "stars.stbk", tmp_path / "other.stbk"
    path.write_bytes(STARS)
    other.write_bytes(b"".join(Star(900 + i).pack() for i in range(40)))
    frame = kestran.dask.read_stars(path, stars_per_partition=7)
    assert len(frame.compute()) == 40
    change(path, other)
    with pytest.raises(kestran.StarFileChangedError, match="replaced or changed"):
        frame.compute(scheduler="synchronous")
