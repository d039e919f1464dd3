"""check_rv against kestran --check-rv, and what read_stars and kestran.dask.read_stars say
of the RV file they join: RVFileWarning for an unsound file or one that holds none of the
flagged stars, and the counts that ride with the table."""
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import kestran
from conftest import REPOSITORY, need
from star_records import HASRV, RV, Star

SAMPLE_RV = os.path.join(REPOSITORY, "sample", "TESKAR_RV.data")
COUNT_KEYS = ("stars_written", "stars_flagged_rv", "stars_found_rv")


def rv_file(directory, ids, partial_bytes=0, name="TESKAR_RV.data"):
    path = os.path.join(str(directory), name)
    with open(path, "wb") as out:
        out.write(b"".join(RV.pack(source_id, 1.5, 5000.0, 1.0, 1.0) for source_id in ids))
        out.write(b"\x07" * partial_bytes)
    return path


# ids in file order, partial bytes, and the report: out of order and duplicates as
# (count, first record numbers), sound.
CHECKS = {
    "empty": ([], 0, (0, ()), (0, ()), True),
    "in order": ([1, 3, 7, 9], 0, (0, ()), (0, ()), True),
    "as the manual shows": ([1, 3, 2, 4, 6, 5], 0, (2, (2, 5)), (0, ()), False),
    "duplicates alone are sound": ([1, 2, 2, 2, 5, 5], 0, (0, ()), (3, (2, 3, 5)), True),
    "a partial last record": ([1, 2], 23, (0, ()), (0, ()), False),
    "unsigned order": ([2**63 - 1, 2**63, 2**64 - 1, 0], 0, (1, (3,)), (0, ()), False),
    "ten listed of twelve": ([20 - n for n in range(13)], 0,
                             (12, tuple(range(1, 11))), (0, ()), False),
    "twins apart are out of order": ([1, 4, 2, 4], 1, (1, (2,)), (0, ()), False),
}


@pytest.mark.parametrize("read_bytes", [None, 48], ids=["one read", "two records a read"])
@pytest.mark.parametrize("case", list(CHECKS))
def test_check_rv_reports_what_kestran_reports(case, read_bytes, kestran_binary, tmp_path,
                                               monkeypatch):
    if read_bytes is not None:  # faults on the boundary of two reads
        monkeypatch.setattr(kestran.records, "READ_BYTES", read_bytes)
    ids, partial, late, twins, sound = CHECKS[case]
    path = rv_file(tmp_path, ids, partial)
    report = kestran.check_rv(path)
    assert (report.records, (report.out_of_order, report.out_of_order_first),
            (report.duplicates, report.duplicates_first), report.partial_bytes,
            report.sound) == (len(ids), late, twins, partial, sound)
    # The program's report, line for line but the last: whether duplicate ids alone make a
    # file unsound is the Python side's own rule here.
    done = subprocess.run([kestran_binary, "--check-rv", path], capture_output=True)
    lines = done.stdout.decode("ascii").split("\r\n")

    def faults(count, first):
        return f"{count}" + (f", first at records {', '.join(map(str, first))}" if count
                             else "")
    assert lines[:4] == [f"records: {len(ids)}", f"out of order: {faults(*late)}",
                         f"duplicate ids: {faults(*twins)}",
                         f"partial last record: {partial} byte{'' if partial == 1 else 's'}"]


@pytest.mark.parametrize("path, error", [("no-such-file", FileNotFoundError),
                                         (".", IsADirectoryError)])
def test_check_rv_on_no_file(path, error):
    with pytest.raises(error):
        kestran.check_rv(path)


def star_file(directory, stars, name="stars.stbk"):
    path = os.path.join(str(directory), name)
    with open(path, "wb") as out:
        out.write(b"".join(star.pack() for star in stars))
    return path


STARS = [Star(1), Star(4, flags=0), Star(9), Star(12)]  # 1, 9 and 12 flagged


def read(star_path, rv_path, how):
    if how == "dask":
        need("dask")
        import kestran.dask as kestran_dask
        return kestran_dask.read_stars(star_path, rv_path=rv_path, stars_per_partition=2)
    need("pandas" if how == "pandas" else "astropy")
    return kestran.read_stars(star_path, rv_path=rv_path, backend=how)


def counts(table, how):
    held = table.attrs if how == "pandas" else table.meta
    return tuple(held[key] for key in COUNT_KEYS)


# RV ids, partial bytes, what the warnings say (a part of each), whether the RV file is read
# whole for its order, and the counts. The order is read only when a flagged star was missed:
# a record found holds the id sought whatever the order; a partial record is seen from the size.
JOINS = {
    "sound": ([1, 9, 12], 0, [], False, (4, 3, 3)),
    "some flagged stars missing": ([1, 2], 0, [], True, (4, 3, 1)),
    "duplicates only": ([1, 1, 9, 12, 12], 0, [], False, (4, 3, 3)),
    "another catalogue's": ([2, 3, 5, 8], 0, ["are flagged with RV data and none of them is "
                                              "in"], True, (4, 3, 0)),
    "out of order, a star missed": ([12, 1, 9], 0, ["unsound RV file, the lookup can miss "
                                                    "records: 1 record out of order, first at "
                                                    "record 1"], True, (4, 3, 1)),
    "out of order, every flagged star found": ([1, 9, 12, 5], 0, [], False, (4, 3, 3)),
    "out of order and a partial record, a star missed": (
        [12, 1, 9], 3, ["1 record out of order, first at record 1; a partial last record of "
                        "3 bytes"], True, (4, 3, 1)),
    "a partial last record": ([1, 9, 12], 5, ["a partial last record of 5 bytes"], False,
                              (4, 3, 3)),
    "empty": ([], 0, ["are flagged with RV data and {rv} is empty"], True, (4, 3, 0)),
    "a partial record alone": ([], 7, ["a partial last record of 7 bytes",
                                       "none of them is in"], True, (4, 3, 0)),
}


@pytest.mark.parametrize("how", ["pandas", "astropy", "dask"])
@pytest.mark.parametrize("case", list(JOINS))
def test_the_rv_file_is_warned_of_and_counted(case, how, tmp_path, monkeypatch):
    ids, partial, warned, read_whole, expected_counts = JOINS[case]
    star_path = star_file(tmp_path, STARS)
    rv_path = rv_file(tmp_path, ids, partial)
    reads = []
    real_scan = kestran.rv_check.scan_open
    monkeypatch.setattr(kestran.rv_check, "scan_open",
                        lambda opened: reads.append(opened.name) or real_scan(opened))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        table = read(star_path, rv_path, how)
    given = [warning for warning in caught if issubclass(warning.category, UserWarning)]
    assert [warning.category for warning in given] == [kestran.RVFileWarning] * len(warned)
    for warning, words in zip(given, warned):
        assert words.format(rv=rv_path) in str(warning.message)
        assert warning.filename == __file__  # it points at the caller
    assert reads == ([rv_path] if read_whole else [])
    if how == "dask":
        assert table.compute().attrs == {}  # partitions' counts would mislead once joined
    else:
        assert counts(table, how) == expected_counts
        found = ~np.ma.getmaskarray(table["VR"]) if how == "astropy" else table["VR"].notna()
        assert int(np.count_nonzero(found)) == expected_counts[2]


def test_counts_and_warning_on_a_real_catalogue_and_a_foreign_rv_file(edges, tmp_path):
    """The edge catalogue joined with the sample's RV file, which holds none of its ids."""
    need("pandas")
    with pytest.warns(kestran.RVFileWarning, match="another catalogue"):
        stars = kestran.read_stars(edges.star_path, rv_path=SAMPLE_RV)
    flagged = sum(1 for star in edges_stars(edges.star_path) if star & HASRV)
    assert stars.attrs == {"stars_written": len(stars), "stars_flagged_rv": flagged,
                           "stars_found_rv": 0}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        stars = kestran.read_stars(edges.star_path, rv_path=edges.rv_path)
        assert kestran.read_stars(edges.star_path).attrs == {}  # no RV file, no counts
    assert 0 < stars.attrs["stars_found_rv"] < flagged


def edges_stars(star_path):
    with open(star_path, "rb") as stars:
        data = stars.read()
    return [data[offset + 24] for offset in range(0, len(data) - 38, 39)]


# In a child whose private memory is held to 2 GiB (RLIMIT_DATA counts what a copy of the RV
# file would take, not the file mapped): the join on an RV file far larger than that.
PROBED_IN_PLACE = """
import resource, sys, warnings
sys.path.insert(0, sys.argv[1])
resource.setrlimit(resource.RLIMIT_DATA, (2 << 30, 2 << 30))
import kestran, kestran.dask
warnings.simplefilter("error")
star_path, rv_path = sys.argv[2], sys.argv[3]
stars = kestran.read_stars(star_path, rv_path=rv_path)
print(stars.attrs, stars["VR"].tolist())
frame = kestran.dask.read_stars(star_path, rv_path=rv_path, stars_per_partition=2)
print(frame.compute(scheduler="synchronous")["VR"].tolist())
"""


def test_the_rv_file_is_probed_in_place_never_read_whole_or_copied(tmp_path):
    """A sparse RV file of 64 GiB: copied, it would not fit the child's memory; read whole, it
    would take minutes. Every flagged star is found, so its order is not read either."""
    need("pandas")
    need("dask")
    count = (1 << 36) // 24
    rv_path = tmp_path / "TESKAR_RV.data"
    with open(rv_path, "wb") as out:
        out.truncate(count * 24)  # records of id 0 and zeros, but the first probed
        out.seek((count // 2 - 1) * 24)
        out.write(RV.pack(7, 1.5, 5000.0, 1.0, 1.0))
    star_path = star_file(tmp_path, [Star(7), Star(3, flags=0), Star(0), Star(7)])
    done = subprocess.run([sys.executable, "-c", PROBED_IN_PLACE,
                           os.path.join(REPOSITORY, "python"), star_path, rv_path],
                          capture_output=True, text=True, timeout=120, check=False)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.splitlines() == [
        "{'stars_written': 4, 'stars_flagged_rv': 3, 'stars_found_rv': 3} "
        "[1.5, nan, 0.0, 1.5]", "[1.5, nan, 0.0, 1.5]"]
