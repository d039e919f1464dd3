"""read_stars on files that are not plain regular files at rest: a FIFO, a pipe and
/dev/stdin read to their end; a file that gets shorter while it is read; a signalling NaN."""
import os
import struct
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import kestran
from conftest import PYTHON_DIR, need
from star_records import RV, Star

PARTIAL = b"\x01" * 5  # the start of a record that never ends: ignored


def same_tables(got, expected):
    assert list(got) == list(expected)
    for name in expected:
        assert np.array_equal(np.ma.getmaskarray(got[name]), np.ma.getmaskarray(expected[name]))
        assert np.array_equal(np.ma.getdata(got[name]), np.ma.getdata(expected[name]),
                              equal_nan=True), name


def fifo_of(path, directory, name):
    """A FIFO that a thread fills with the file's bytes, then a partial record."""
    fifo = os.path.join(str(directory), name)
    os.mkfifo(fifo)
    with open(path, "rb") as source:
        data = source.read() + PARTIAL

    def feed():
        with open(fifo, "wb") as out:
            out.write(data)
    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    return fifo, writer


@pytest.mark.parametrize("streams", [["star"], ["rv"], ["star", "rv"]])
def test_a_fifo_is_read_to_its_end(streams, edges, tmp_path):
    expected = kestran.read_stars(edges.star_path, rv_path=edges.rv_path, backend="numpy")
    paths = {"star": edges.star_path, "rv": edges.rv_path}
    writers = []
    for kind in streams:
        paths[kind], writer = fifo_of(paths[kind], tmp_path, f"{kind} fifo")
        writers.append(writer)
    with warnings.catch_warnings():
        # The partial record that ends each stream is warned of; that is tested elsewhere.
        warnings.simplefilter("ignore", kestran.KestranWarning)
        got = kestran.read_stars(paths["star"], rv_path=paths["rv"], backend="numpy")
    for writer in writers:
        writer.join(timeout=10)
    same_tables(got, expected)


def test_a_pipe_as_dev_stdin_is_read_to_its_end(edges):
    """Another interpreter reads /dev/stdin, a pipe from this one; as <(...) gives /dev/fd/N."""
    with open(edges.star_path, "rb") as stars:
        data = stars.read()
    for path in ("/dev/stdin", "/dev/fd/0"):
        done = subprocess.run(
            [sys.executable, "-B", "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
             "import kestran; stars = kestran.read_stars(sys.argv[2], backend='numpy'); "
             "print(len(stars['source_id']), int(stars['source_id'].sum()))", PYTHON_DIR, path],
            input=data + PARTIAL, capture_output=True, check=True)
        ids = np.frombuffer(data, dtype=kestran.records.STAR_RECORD)["source_id"]
        assert done.stdout.decode().split() == [str(len(ids)), str(int(ids.sum()))]


def test_dask_refuses_a_stream(edges, tmp_path):
    need("dask")
    import kestran.dask as kestran_dask
    fifo = str(tmp_path / "fifo")
    os.mkfifo(fifo)
    with pytest.raises(ValueError, match="stream"):
        kestran_dask.read_stars(fifo)
    with pytest.raises(ValueError, match="stream"):
        kestran_dask.read_stars(edges.star_path, rv_path=fifo)


def test_a_star_file_that_shrinks_while_read_raises_read_past_end_of_file(edges, tmp_path,
                                                                         monkeypatch):
    """The file is cut to half its records after the first read from it: the next read
    comes back short, where a memory map would have died of SIGBUS."""
    star_copy = str(tmp_path / "star copy")
    with open(edges.star_path, "rb") as source, open(star_copy, "wb") as out:
        out.write(source.read())
    size = kestran.records.STAR_RECORD.itemsize
    count = os.path.getsize(star_copy) // size
    monkeypatch.setattr(kestran.stars, "RECORDS_PER_BLOCK", 2)
    monkeypatch.setattr(kestran.records, "READ_BYTES", 2 * size)
    reads = []
    real_fill = kestran.records.fill

    def fill_then_shrink(opened, buffer):
        delivered = real_fill(opened, buffer)
        if opened.name == star_copy:
            if not reads:
                os.truncate(star_copy, count // 2 * size)
            reads.append(delivered)
        return delivered
    monkeypatch.setattr(kestran.records, "fill", fill_then_shrink)
    with pytest.raises(kestran.ReadPastEndOfFileError) as raised:
        kestran.read_stars(star_copy, rv_path=edges.rv_path, backend="numpy")
    assert isinstance(raised.value, EOFError)
    assert raised.value.filename == star_copy
    assert (raised.value.expected, raised.value.read) == (count, count // 2)
    assert "Read past end of file" in str(raised.value)


# In a child, where a SIGBUS would end that process alone: the RV file, mapped, is cut short
# before the first round of probes, which would reach past its new end.
CUT_SHORT_WHILE_PROBED = """
import os, sys
sys.path.insert(0, sys.argv[1])
import kestran
star_path, rv_path, kept = sys.argv[2], sys.argv[3], int(sys.argv[4])
real_check = kestran.records.RecordFile.check_not_shorter
def cut_then_check(record_file):
    if record_file.path == rv_path and os.path.getsize(rv_path) > kept:
        os.truncate(rv_path, kept)
    real_check(record_file)
kestran.records.RecordFile.check_not_shorter = cut_then_check
try:
    kestran.read_stars(star_path, rv_path=rv_path, backend="numpy")
except kestran.ReadPastEndOfFileError as error:
    print(type(error).__name__, error.expected, error.read, "Read past end of file" in str(error))
"""


@pytest.mark.parametrize("kept", [0, 24 * 10 + 5, -1], ids=["to nothing", "to 10 records and 5 "
                                                             "bytes", "by one byte"])
def test_an_rv_file_cut_short_while_probed_raises_read_past_end_of_file(kept, edges, tmp_path):
    rv_copy = str(tmp_path / "rv copy")
    with open(edges.rv_path, "rb") as source, open(rv_copy, "wb") as out:
        out.write(source.read())
    count = os.path.getsize(rv_copy) // RV.size
    kept = kept if kept >= 0 else count * RV.size - 1
    done = subprocess.run([sys.executable, "-B", "-c", CUT_SHORT_WHILE_PROBED, PYTHON_DIR,
                           edges.star_path, rv_copy, str(kept)],
                          capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout) == (
        0, f"ReadPastEndOfFileError {count} {kept // RV.size} True\n"), done.stderr


def test_a_signalling_nan_is_read_without_a_warning(tmp_path):
    """0x7f800001, a single, and 0x7ff0000000000001, a double: NaN, and no RuntimeWarning
    from the invalid-operation flag that widening or comparing them raises. A star that
    holds a position follows: a file of no position at all is judged no star records."""
    star = bytearray(Star(5).pack())
    star[8:16] = struct.pack("<Q", 0x7FF0000000000001)  # AD
    signalling = struct.pack("<I", 0x7F800001)
    star_path, rv_path = tmp_path / "stars.stbk", tmp_path / "TESKAR_RV.data"
    star_path.write_bytes(bytes(star) + Star(7).pack())
    rv_path.write_bytes(struct.pack("<Q", 5) + signalling * 4)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        table = kestran.read_stars(star_path, rv_path=rv_path, backend="numpy")
    assert np.isnan(table["AD"][0]) and np.isnan(table["VR"][0])
    assert not table["VR"].mask[0]
    assert all(table[name].mask[0] for name in ("Teff", "Rayon", "Luminosite"))
