"""read_stars and kestran.dask.read_stars warn of the inputs that give a plainly wrong
catalogue, each once, as the kestran program does after its rows; clean inputs and the normal
absences stay silent. convert gives the program's warnings, of the classes their kinds name,
and its counts; with strict=True it raises the first. A star or RV file written while
read_stars reads it raises, as the program warns of it; Dask refuses a star or RV file replaced
after its frame was made; an endless stream ends in an error."""
import io
import lzma
import os
import random
import shutil
import subprocess
import tarfile
import threading
import warnings

import pytest

import kestran
import kestran.foreign_input
import kestran.records
import kestran.stars
from conftest import cannot_run, need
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


def whole_records(data):
    return data + bytes(-len(data) % 39)


def tar_of(name, content):
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w") as tar:
        member = tarfile.TarInfo(name)
        member.size = len(content)
        tar.addfile(member, io.BytesIO(content))
    return archive.getvalue()


def with_first_id(stars, first_bytes):
    return first_bytes.ljust(8, b"\0") + stars[8:]


OURS = rv_of(FLAGGED)
CSV = b"source_id,AD,Declinaison\r\n" + b"100,4.5E+001,-1.25E+001\r\n" * 9
NOT_STARS = ("{} does not look like star records (the positions in its first records are no "
             "angles in any unit)")
TEXT = "{} looks like text (a CSV?), not star records of 39 bytes"
FITS = b"".join(card.ljust(80).encode() for card in (
    "SIMPLE  =                    T", "BITPIX  =                    8",
    "NAXIS   =                    0", "END")).ljust(2880)
# The first id's bytes spell a magic number or a byte order mark: an honest star all the same.
MAGIC_IDS = [b"\x1f\x8b\x08", b"BZh9", b"\xfd7zXZ\x00", b"\x28\xb5\x2f\xfd", b"PK\x03\x04",
             b"PK\x05\x06", b"7z\xbc\xaf\x27\x1c", b"\x5d\x00\x00\x80\x00\x10\x27\x00",
             b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff"]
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
    ("a CSV", CSV, None, kestran.StarFileWarning, TEXT),
    ("a CSV behind a byte order mark", b"\xef\xbb\xbf" + CSV, None, kestran.StarFileWarning,
     TEXT),
    ("a CSV in UTF-16, little-endian", CSV.decode().encode("utf-16-le"), None,
     kestran.StarFileWarning, TEXT),
    ("a CSV in UTF-16, big-endian, with its mark", b"\xfe\xff" + CSV.decode().encode("utf-16-be"),
     None, kestran.StarFileWarning, TEXT),
    ("a CSV in UTF-8 beyond ASCII", CSV.replace(b"Declinaison", "Déclinaison".encode()), None,
     kestran.StarFileWarning, TEXT),
    ("an RV file of 1300 records, a multiple of 24 and 39 bytes", rv_of(range(1, 2601, 2)), None,
     kestran.StarFileWarning, NOT_STARS),
    ("a tar archive of a multiple of 39 bytes", whole_records(tar_of("catalogue.csv", CSV)), None,
     kestran.StarFileWarning, "{0} looks like a tar archive: tar -xOf {0} | kestran -"),
    ("an lzma file of a multiple of 39 bytes",
     whole_records(lzma.compress(STARS, format=lzma.FORMAT_ALONE)), None,
     kestran.StarFileWarning, "{0} looks lzma-compressed: lzcat {0} | kestran -"),
    ("a 7z archive", b"7z\xbc\xaf\x27\x1c" + NOISE, None, kestran.StarFileWarning,
     "{0} looks like a 7z archive: 7z x -so {0} | kestran -"),
    ("random bytes of a multiple of 39", random.Random(1).randbytes(39 * 100), None,
     kestran.StarFileWarning, NOT_STARS),
    ("a star file cut short by 24 bytes", STARS[:-24], None, kestran.StarFileWarning,
     "15 bytes after the last whole record ignored: the star file may be cut short"),
    ("only zero bytes", bytes(39 * 1000), OURS, kestran.StarFileWarning,
     "{} holds only zero bytes"),
    ("a FITS file", FITS, None, kestran.StarFileWarning,
     "{} looks like a FITS file, not star records of 39 bytes"),
    ("a CSV of 13 bytes", b"a,b,c\n1,2,3\n4", None, kestran.StarFileWarning, TEXT),
    ("UTF-16 text of 14 bytes, no line end", b"\xff\xfe" + "hello!".encode("utf-16-le"), OURS,
     kestran.StarFileWarning, TEXT),
] + [(f"a first id that begins {magic!r}", with_first_id(STARS, magic), None, None, None)
     for magic in MAGIC_IDS]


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
    # a warning there alone, said last (the honest records of STARS hold flagged stars).
    flagged_without_rv_file = rv_bytes is None and star_bytes[39:195] == STARS[39:195]
    strict_category = category or (kestran.RVFileWarning if flagged_without_rv_file else None)
    strict = subprocess.run([kestran_binary, "--strict", name], capture_output=True, check=False)
    assert strict.stdout == run.stdout
    assert strict.stderr.startswith(run.stderr)
    assert len(strict.stderr[len(run.stderr):].splitlines()) == int(flagged_without_rv_file)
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


ONE_FLAGGED = Star(100, flags=HASRV).pack() + b"".join(Star(101 + i, flags=0).pack()
                                                     for i in range(3))
# What Python says in its own words: the call, the star file, the RV file (None: no rv_path),
# strict=True, and what is raised or given, each message whole ({0}: the star file's path,
# {1}: the RV file's, as given). None of them names an option of the command line.
PYTHONS_WORDS = [
    ("convert", STARS, None, True,
     ("20 stars flagged with RV data, but no RV file: rv_path= names one",)),
    ("convert", ONE_FLAGGED, None, True,
     ("1 star flagged with RV data, but no RV file: rv_path= names one",)),
    ("convert", STARS, rv_of(reversed(FLAGGED)), False,
     ("TESKAR_RV.data is unsound (19 records out of order): the lookup may have missed "
      "flagged stars; kestran.check_rv(rv_path) says more",)),
    ("convert", STARS, b"", False, ("TESKAR_RV.data is empty",)),
    ("read_stars", STARS, b"", False,
     ("{0}: 20 stars are flagged with RV data and {1} is empty",)),
    ("read_stars", ONE_FLAGGED, b"", False,
     ("{0}: 1 star is flagged with RV data and {1} is empty",)),
    # Not empty: a partial record, and none found, as the program says it.
    ("read_stars", ONE_FLAGGED, b"\1" * 10, False,
     ("{1}: unsound RV file, the lookup can miss records: a partial last record of 10 bytes",
      "{0}: 1 star is flagged with RV data and it is not in {1}: is it the RV file of "
      "another catalogue?")),
    ("dask", STARS, b"", False,
     ("{0}: 20 stars of the first 40 are flagged with RV data and {1} is empty",)),
]


@pytest.mark.parametrize("call, star_bytes, rv_bytes, strict, said", PYTHONS_WORDS,
                         ids=[f"{case[0]}-{index}" for index, case in enumerate(PYTHONS_WORDS)])
def test_python_says_it_in_its_own_words(call, star_bytes, rv_bytes, strict, said, tmp_path,
                                          kestran_binary):
    star_path, rv_path = tmp_path / "stars.stbk", tmp_path / "rv.data"
    star_path.write_bytes(star_bytes)
    if rv_bytes is not None:
        rv_path.write_bytes(rv_bytes)
    arguments = dict(rv_path=None if rv_bytes is None else rv_path)
    if call == "convert":
        function = kestran.convert
        arguments.update(executable=kestran_binary, strict=strict, backend="astropy")
    elif call == "dask":
        need("pandas")
        need("dask")
        import kestran.dask as kestran_dask
        function = kestran_dask.read_stars
    else:
        function = kestran.read_stars
        arguments.update(backend="numpy")
    if strict:
        with pytest.raises(kestran.RVFileWarning) as raised:
            function(star_path, **arguments)
        messages = [str(raised.value)]
    else:
        messages = [str(warning.message) for warning in heard(
            lambda: function(star_path, **arguments))]
    assert messages == [text.format(star_path, rv_path) for text in said]
    assert not any("--" in message for message in messages)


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


OTHER_STARS = b"".join(Star(900 + i).pack() for i in range(40))  # the size of STARS
LONG_AGO = (1_000_000_000, 1_000_000_000)  # in seconds: a rewrite now moves the times


def rewrite_in_place(path, data):
    """As ``cp other path`` does: the same file truncated and written again."""
    with open(path, "r+b") as rewritten:
        rewritten.truncate(0)
        rewritten.write(data)


def rewrite_keeping_its_times(path, data):
    """Written, then its modification time put back (``cp -p``, rsync --inplace -t)."""
    before = os.stat(path)
    rewrite_in_place(path, data)
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def rename_over(path, data):
    """As ``cp other path.new && mv path.new path`` does: another file takes the name."""
    with open(f"{path}.new", "wb") as other:
        other.write(data)
    os.replace(f"{path}.new", path)


# What happens to the file while it is read, what takes its place, and whether read_stars
# raises: the open file is stamped when opened and again after its last record.
WHILE_READ = [
    ("rewritten in place, the same size", rewrite_in_place, True),
    ("rewritten keeping its modification time", rewrite_keeping_its_times, True),
    ("grown", lambda path, data: open(path, "ab").write(b"\0" * 39), True),
    ("renamed over: the open file is read whole", rename_over, False),
    ("left alone", lambda path, data: None, False),
]


def change_once_while_read(monkeypatch, path, change):
    """``change(path)`` once, while read_stars reads the file: the star file between two reads
    of the same open file, at once after the first (blocks of 7 stars), the RV file, mapped,
    before its first round of probes; as nothing but the test touches it."""
    monkeypatch.setattr(kestran.stars, "RECORDS_PER_BLOCK", 7)
    changed = []
    real_fill, real_check = kestran.records.fill, kestran.records.RecordFile.check_not_shorter

    def fill_then_change(opened, buffer):
        done = real_fill(opened, buffer)
        if opened.name == os.fspath(path) and not changed:
            changed.append(change(path))
        return done

    def change_then_check(record_file):
        if record_file.path == os.fspath(path) and not changed:
            changed.append(change(path))
        return real_check(record_file)

    monkeypatch.setattr(kestran.records, "fill", fill_then_change)
    monkeypatch.setattr(kestran.records.RecordFile, "check_not_shorter", change_then_check)
    return changed


@pytest.mark.parametrize("which", ["star file", "RV file"])
@pytest.mark.parametrize("what, change, raises", WHILE_READ, ids=[case[0] for case in WHILE_READ])
def test_read_stars_raises_on_a_file_written_while_it_is_read(which, what, change, raises,
                                                              tmp_path, monkeypatch):
    star_path, rv_path = tmp_path / "stars.stbk", tmp_path / "TESKAR_RV.data"
    path, other = (star_path, OTHER_STARS) if which == "star file" else (rv_path, rv_of(
        range(100, 140)))
    for _ in range(20 if raises and what.startswith("rewritten in place") else 1):
        star_path.write_bytes(STARS)
        rv_path.write_bytes(OURS)
        os.utime(path, LONG_AGO)
        expected = kestran.read_stars(star_path, rv_path=rv_path, backend="numpy")
        with monkeypatch.context() as patches:
            changed = change_once_while_read(patches, path, lambda path: change(path, other))
            if raises:
                with pytest.raises(kestran.StarFileChangedError,
                                   match="changed while it was read: the rows may mix two "
                                         "versions") as raised:
                    kestran.read_stars(star_path, rv_path=rv_path, backend="numpy")
                assert raised.value.path == os.fspath(path)
            else:
                table = kestran.read_stars(star_path, rv_path=rv_path, backend="numpy")
                assert {name: column.tolist() for name, column in table.items()} == \
                    {name: column.tolist() for name, column in expected.items()}
        assert len(changed) == 1


@pytest.mark.parametrize("which", ["star file", "RV file"])
@pytest.mark.parametrize("change", [
    lambda path, other: os.replace(other, path),
    lambda path, other: os.utime(path, ns=(0, 0)),
    lambda path, other: open(path, "ab").write(b"\0" * 39),
    lambda path, other: rewrite_in_place(path, open(other, "rb").read()),
], ids=["renamed over", "touched", "grown", "rewritten in place"])
@pytest.mark.parametrize("when", ["before compute", "after the first partition"])
def test_dask_raises_on_a_file_replaced_or_changed_after_the_frame_was_made(
        which, change, when, tmp_path):
    need("pandas")
    need("dask")
    import kestran.dask
    star_path, rv_path = tmp_path / "stars.stbk", tmp_path / "TESKAR_RV.data"
    star_path.write_bytes(STARS)
    rv_path.write_bytes(OURS)
    path, other = (star_path, tmp_path / "other") if which == "star file" else (rv_path,
                                                                                tmp_path / "other")
    other.write_bytes(OTHER_STARS if which == "star file" else rv_of(range(100, 140, 2)))
    frame = kestran.dask.read_stars(star_path, rv_path=rv_path, stars_per_partition=7)
    assert len(frame.compute(scheduler="synchronous")) == 40
    if when == "after the first partition":
        first = frame.get_partition(0).compute(scheduler="synchronous")
        assert len(first) == 7
    change(path, other)
    with pytest.raises(kestran.StarFileChangedError, match="replaced or changed") as raised:
        frame.get_partition(1).compute(scheduler="synchronous")
    assert raised.value.path == os.fspath(path)


@pytest.mark.parametrize("data, text", [
    (b"a,b,c\n1,2,3\n4", TEXT),
    (STARS[:39] + b"\0" * 20, "{}: 20 bytes after the last whole record ignored: the star file "
                            "may be cut short"),
    (tar_of("a", STARS), "{0} looks like a tar archive: tar -xOf {0} | kestran -"),
], ids=["13 bytes of text", "a record and 20 bytes", "a tar archive"])
def test_a_fifo_is_judged_from_all_of_its_first_bytes(data, text, tmp_path):
    """A stream is held whole: its first bytes are judged, a partial record among them, as
    the same bytes in a regular file are."""
    fifo = tmp_path / "stars.fifo"
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: fifo.write_bytes(data), daemon=True)
    writer.start()
    got = heard(lambda: kestran.read_stars(fifo, backend="numpy"))
    writer.join(timeout=10)
    assert [str(warning.message) for warning in got] == [text.format(fifo)]


TAR_MEMBERS = [("a", "a"), ("abcdefgh", "abcdefgh"), ("abcdefghi", "abcdefghi"),
               ("n" * 100, "n" * 100), (".", "stars.stbk"), ("stars", "stars/stars.stbk")]


@pytest.mark.parametrize("tar_format", ["v7", "ustar", "gnu", "oldgnu", "pax"])
@pytest.mark.parametrize("member, star_file", TAR_MEMBERS,
                         ids=["1 byte", "8 bytes", "9 bytes", "100 bytes", "dot", "a folder"])
def test_tar_archives_of_each_format_and_first_member_are_named(tar_format, member, star_file,
                                                                tmp_path, kestran_binary):
    """The system's tar, in blocks of 39 * 512 bytes: an archive of whole records, whose
    first record a short name leaves at a position of zeros."""
    if shutil.which("tar") is None:
        cannot_run("tar is not on PATH")
    folder = tmp_path / "folder"
    (folder / star_file).parent.mkdir(parents=True, exist_ok=True)
    (folder / star_file).write_bytes(STARS)
    archive = tmp_path / "cat.tar"
    subprocess.run(["tar", f"--format={tar_format}", "--blocking-factor=39", "-cf", archive,
                    "-C", folder, member], check=True)
    assert archive.stat().st_size % 39 == 0
    expected = f"{archive} looks like a tar archive: tar -xOf {archive} | kestran -"
    got = heard(lambda: kestran.read_stars(archive, backend="numpy"))
    assert [(warning.category, str(warning.message)) for warning in got] == [
        (kestran.StarFileWarning, expected)]
    run = subprocess.run([kestran_binary, "--strict", archive], capture_output=True, check=False)
    assert run.stderr.decode() == f"kestran: warning: {expected}\r\n"
    assert run.returncode == kestran.conversion.WARNED


def tar_headers():
    """The first 546 bytes of tar archives in the formats Python writes, first names of 1, 8,
    9 and 100 bytes (bytes above 127 among them)."""
    for tar_format in (tarfile.USTAR_FORMAT, tarfile.GNU_FORMAT, tarfile.PAX_FORMAT):
        for length in (1, 8, 9, 100):
            archive = io.BytesIO()
            with tarfile.open(fileobj=archive, mode="w", format=tar_format) as tar:
                accents = length // 8
                member = tarfile.TarInfo("é" * accents + "n" * (length - 2 * accents))
                member.size = len(STARS)
                tar.addfile(member, io.BytesIO(STARS))
            yield archive.getvalue()[:39 * 14]


def with_checksum(header, signed, form=b"%06o\0 "):
    """The header with its checksum written again in ``form`` (NULs after it up to 8 bytes),
    from the sum of its bytes as unsigned or, as old tars summed them, as signed chars."""
    counted = header[:148] + b" " * 8 + header[156:512]
    total = sum(byte - 256 if signed and byte >= 128 else byte for byte in counted)
    field = (form % total).ljust(8, b"\0")
    assert len(field) == 8
    return header[:148] + field + header[156:]


def test_a_tar_header_is_named_by_its_checksum_summed_either_way():
    for header in tar_headers():
        for signed, form in ((False, b"%06o\0 "), (True, b"%06o\0 "), (False, b"  %05o "),
                             (False, b"%o")):
            data = with_checksum(header, signed, form)
            assert kestran.foreign_input.judge(data, 39 * 512, "x.tar") == (
                "x.tar looks like a tar archive: tar -xOf x.tar | kestran -")
            one_off = data[:100] + bytes([data[100] + 1]) + data[101:]
            assert kestran.foreign_input.tar_checksum_verifies(data)
            assert not kestran.foreign_input.tar_checksum_verifies(one_off)
            assert not kestran.foreign_input.tar_checksum_verifies(data[:511])


def edge_files():
    """Files near the rules that come before the values: tar headers, zero bytes, FITS, and
    files of less than a record, of text, magic numbers, zeros and random bytes."""
    for header in tar_headers():
        yield from (header, with_checksum(header, True), with_checksum(header, False, b" %06o"),
                    with_checksum(header, False, b"%07o\0"), header[:511],
                    header[:100] + bytes([header[100] + 1]) + header[101:])
    star = Star(100, ra=45.0, dec=-12.5).pack()
    yield from (bytes(39), bytes(39 * 14), bytes(39 * 14) + star, bytes(39 * 13) + star,
                bytes(40) + b"x", FITS, FITS[:39], b"SIMPLE =" + FITS[9:80])
    draw = random.Random(14)
    shorts = [CSV, b"\xff\xfe" + CSV.decode().encode("utf-16-le"),
              CSV.decode().replace("e", "é").encode(), FITS, b"\x1f\x8b\x08\x00" + NOISE,
              b"\x28\xb5\x2f\xfd" + NOISE, bytes(38)]
    for length in range(1, 39):
        yield from (short[:length] for short in shorts)
        yield draw.randbytes(length)


def varied_files(count):
    """Star files of whole records that come near each rule of the judge: random bytes, a
    magic number or a byte order mark before them, text, RV records, honest stars with the
    extreme positions of each unit, of 1 to 16 records (sizes of 24 and of 39 bytes among)."""
    draw = random.Random(38)
    starts = [b"", b"\x1f\x8b\x08", b"BZh9", b"PK\x03\x04", b"7z\xbc\xaf\x27\x1c",
              b"\x5d\x00\x00\x80\x00" + b"\xff" * 8, b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff"]
    positions = [0.0, 360.0, 24.0, 6.283185307179586, 90.0, -90.0, 1e10, 1.1e10, 1e-30, 9e-31,
                 float("nan"), float("inf"), 1.2e-16]
    for index in range(count):
        records = draw.choice([1, 2, 3, 4, 8, 16])
        kind = index % 4
        if kind == 0:
            data = draw.choice(starts) + draw.randbytes(39 * records)
        elif kind == 1:
            text = "".join(draw.choice("ab,;.0123456789é\n\t ") for _ in range(39 * records))
            data = draw.choice([b"", b"\xef\xbb\xbf"]) + text.encode(draw.choice(
                ["utf-8", "utf-16", "utf-16-le", "utf-16-be", "latin-1"]))
        elif kind == 2:
            data = rv_of(sorted(draw.randrange(1 << 63) for _ in range(13 * records // 8 + 1)))
        else:
            data = b"".join(Star(draw.randrange(1 << 64), ra=draw.choice(positions),
                                 dec=draw.choice(positions), flags=draw.randrange(256)).pack()
                            for _ in range(records))
        yield data[:39 * max(1, len(data) // 39)].ljust(39, b"\0")


def test_the_judge_of_python_is_the_programs(tmp_path, kestran_binary):
    """Over 400 varied files and files at the edges of the rules, read_stars and the program
    warn alike, word for word."""
    path = tmp_path / "stars.stbk"
    said = set()
    for data in [*varied_files(400), *edge_files()]:
        path.write_bytes(data)
        run = subprocess.run([kestran_binary, path], capture_output=True, check=False)
        expected = kestran.foreign_input.judge(data, len(data), str(path))
        read = [str(warning.message)
                for warning in heard(lambda: kestran.read_stars(path, backend="numpy"))]
        if expected is not None:
            assert run.stderr.decode() == f"kestran: warning: {expected}\r\n", data[:16]
            assert read == [expected]
        else:
            # Not named: bytes after the last whole record are said as cut short, by both.
            lines = run.stderr.decode().splitlines()
            assert len(lines) == len(read) <= 1, data[:16]
            assert all(message.endswith(line.removeprefix("kestran: warning: "))
                       for line, message in zip(lines, read))
        said.add(None if expected is None else expected.removeprefix(f"{path} ").split(" ")[1])
    # Silence and each way of being named came up.
    assert said >= {None, "gzip-compressed:", "bzip2-compressed:", "like", "lzma-compressed:",
                    "not", "only", "zstd-compressed:"}
