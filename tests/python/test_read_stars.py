"""read_stars against the kestran program: every cell of the edge catalogues compared with
kestran's own CSV, and the RV record that each star gets compared, record for record, with
the one kestran joins, on RV files with duplicate ids, out of order and of every small size.
"""
import math
import os
import random
import struct
import subprocess

import numpy as np
import pytest

import catalogues
import kestran
from conftest import REPOSITORY, need
from kestran.bisection import find_records, probe_step_limit
from kestran.schema import RV_COLUMNS, SCHEMA, backends
from star_records import HASRV, RV, Star

RV_DECIMALS = {column.name: column.decimals for column in SCHEMA if column.name in RV_COLUMNS}
BACKENDS = backends("read_stars")


@pytest.fixture(params=BACKENDS)
def any_backend(request):
    if request.param != "numpy":
        need(request.param)
    return request.param


def run_kestran(kestran_binary, star_path, rv_bytes, directory):
    """kestran's CSV of the star file, run where the RV file (if any) is TESKAR_RV.data."""
    work = os.path.join(directory, "with-rv" if rv_bytes is not None else "without-rv")
    os.makedirs(work, exist_ok=True)
    if rv_bytes is not None:
        with open(os.path.join(work, "TESKAR_RV.data"), "wb") as out:
            out.write(rv_bytes)
    done = subprocess.run([kestran_binary, os.path.abspath(star_path)], cwd=work,
                          capture_output=True, check=True)
    assert done.stderr == b""
    return done.stdout, (os.path.join(work, "TESKAR_RV.data") if rv_bytes is not None else None)


def text_rows(csv_bytes):
    lines = csv_bytes.decode("ascii").split("\r\n")
    assert lines[-1] == ""
    return lines[0].split(","), [line.split(",") for line in lines[1:-1]]


def cells(table, backend):
    """Column name to a list of Python numbers, None where a cell is missing."""
    columns = {}
    for name in (table.columns if backend == "pandas" else table.keys() if backend == "numpy"
                 else table.colnames):
        column = table[name]
        if backend == "pandas":
            missing = column.isna().to_numpy()
            values = column.to_numpy(dtype=object, na_value=None)
        else:
            missing = np.ma.getmaskarray(column)
            values = np.ma.getdata(column).tolist()
        columns[name] = [None if gone else value for gone, value in zip(missing, values)]
    return columns


def disagreement(name, text, value, nan_is_missing):
    """Why a cell of read_stars does not match kestran's text, or None when it does: the
    integers and the texts that are exact give the same number, bit for bit; an RV text is a
    rounding of the single that read_stars holds; empty fields are missing cells."""
    if value is None or text == "":
        if text == "" and value is None:
            return None
        # pandas holds a missing real as NaN: there a Nan text and an empty field look alike.
        if nan_is_missing and text in ("", "Nan") and (value is None or math.isnan(value)):
            return None
        return f"text {text!r}, value {value!r}"
    if name in catalogues.INTEGER_COLUMNS:
        return None if int(text) == value else f"text {text}, value {value}"
    want = float(text)
    if math.isnan(want) or math.isinf(want) or name not in RV_COLUMNS:
        same = math.isnan(value) if math.isnan(want) else want.hex() == float(value).hex()
        return None if same else f"text {text}, value {float(value).hex()}"
    if value != float(np.float32(value)):
        return f"{value!r} is no single"
    # The text of a single, rounded twice (docs/python.md): within 0.502 units of its last
    # decimal, or half a unit of its tenth significant digit where that unit is the larger.
    tenth_digit = 10.0 ** (math.floor(math.log10(abs(value))) - 9) if value else 0.0
    allowed = max(0.502 * 10.0 ** -RV_DECIMALS[name], 0.5 * tenth_digit)
    if abs(want - value) > allowed * (1 + 1e-9) or math.copysign(1, want) != math.copysign(
            1, value) and want != 0:
        return f"text {text}, value {value!r}"
    return None


def compare_with_kestran(star_path, rv_path, csv_bytes, backend):
    table = kestran.read_stars(star_path, rv_path=rv_path, backend=backend)
    header, rows = text_rows(csv_bytes) if csv_bytes else (
        list(kestran.COLUMNS[:13 if rv_path else 9]), [])
    got = cells(table, backend)
    assert list(got) == header
    assert all(len(values) == len(rows) for values in got.values())
    differ = []
    for number, row in enumerate(rows):
        assert len(row) == 13
        for name, text in zip(header, row):
            why = disagreement(name, text, got[name][number],
                               backend == "pandas" and name not in catalogues.INTEGER_COLUMNS)
            if why:
                differ.append(f"row {number + 1} {name}: {why}")
    assert differ[:8] == [], f"{len(differ)} cells differ"
    return table


def written(catalogue, directory):
    star_path, rv_path = catalogue.write(directory)
    with open(rv_path, "rb") as rv_file:
        return star_path, rv_file.read()


# The two roundings at their widest: Teff's dropped digits 4 9 8 0 round up, 0.00502 away;
# VR has its tenth significant digit in the third decimal, 0.0005 away.
TWO_ROUNDINGS = catalogues.Catalogue(
    stars=[catalogues.Star(5, flags=catalogues.HASRV)],
    rv_records=[catalogues.RvRecord(5, rv=1000000.0625, teff=1000.10498046875)])

EDGE_CATALOGUES = {
    "special values": lambda directory: written(catalogues.SPECIAL_VALUES, directory),
    "two roundings": lambda directory: written(TWO_ROUNDINGS, directory),
    "high ids": lambda directory: written(catalogues.HIGH_IDS, directory),
    "package edges": lambda directory: written(catalogues.EDGES, directory),
    "sample": lambda directory: (os.path.join(REPOSITORY, "sample", "catalogue.stbk"),
                                 open(os.path.join(REPOSITORY, "sample", "TESKAR_RV.data"),
                                      "rb").read()),
}


@pytest.mark.parametrize("with_rv", [True, False], ids=["with RV file", "without RV file"])
@pytest.mark.parametrize("catalogue", list(EDGE_CATALOGUES))
def test_every_cell_agrees_with_kestran(catalogue, with_rv, any_backend, kestran_binary,
                                        tmp_path):
    star_path, rv_bytes = EDGE_CATALOGUES[catalogue](str(tmp_path))
    csv_bytes, rv_path = run_kestran(kestran_binary, star_path, rv_bytes if with_rv else None,
                                     str(tmp_path))
    compare_with_kestran(star_path, rv_path, csv_bytes, any_backend)


@pytest.mark.parametrize("with_rv", [True, False], ids=["with RV file", "without RV file"])
def test_the_same_table_as_convert_where_the_text_is_exact(with_rv, backend, edges,
                                                           kestran_binary):
    """Same columns, dtypes, masks and rows; the first nine columns equal."""
    rv_path = edges.rv_path if with_rv else None
    read = kestran.read_stars(edges.star_path, rv_path=rv_path, backend=backend)
    converted = kestran.convert(edges.star_path, rv_path=rv_path, backend=backend,
                                executable=kestran_binary)
    names = list(kestran.COLUMNS[:13 if with_rv else 9])
    if backend == "pandas":
        assert list(read.columns) == names
        assert (read.dtypes == converted.dtypes).all()
        assert read.index.equals(converted.index)
        assert read[names[:9]].equals(converted[names[:9]])
        assert (read.isna() == converted.isna()).all().all()
        # Tables of both readers go together without a change of type.
        import pandas as pd
        assert (pd.concat([read, converted]).dtypes == read.dtypes).all()
    else:
        assert read.colnames == names
        for name in names:
            assert read[name].dtype == converted[name].dtype, name
            assert np.array_equal(read[name].mask, converted[name].mask), name
            if name in names[:9]:
                assert np.array_equal(read[name].filled(0), converted[name].filled(0),
                                      equal_nan=True), name
        assert read["AD"].meta["ucd"] == converted["AD"].meta["ucd"]
        assert read["Declinaison"].meta["ucd"] == converted["Declinaison"].meta["ucd"]


# ---- The join ------------------------------------------------------------------------------

# Teff, radius and luminosity that leave a field empty or not: zeros of both signs, NaN,
# negatives, subnormals, infinities.
RV_SPECIALS = [float("nan"), float("inf"), -float("inf"), 0.0, -0.0, 1e-45, -1e-45, 1e-40,
               -1.0, 5778.0, 3.4e38]


def rv_file_bytes(ids, randomness):
    """RV records of the given ids in file order; record n's RV is n + 0.25, so that the
    text kestran writes names the record it joined."""
    return b"".join(RV.pack(source_id, number + 0.25, randomness.choice(RV_SPECIALS),
                                    randomness.choice(RV_SPECIALS),
                                    randomness.choice(RV_SPECIALS))
                    for number, source_id in enumerate(ids))


def rv_orders(count, randomness):
    """Ids with duplicates, in ascending order and out of it, some of 2**63 and more."""
    pool = [randomness.choice([1, 2, 3, 5, 8, 2**63 - 1, 2**63, 2**64 - 1])
            if randomness.random() < 0.3 else randomness.randrange(2**64)
            for _ in range(max(1, count // 2))]
    ids = [randomness.choice(pool) for _ in range(count)]
    ordered = sorted(ids)
    shuffled = ids[:]
    randomness.shuffle(shuffled)
    # Ascending, descending, shuffled, signed order (2**63 and more first), nearly sorted.
    signed = sorted(ids, key=lambda source_id: source_id - 2**64 if source_id >= 2**63
                    else source_id)
    nearly = ordered[:]
    if count > 1:
        first, second = randomness.sample(range(count), 2)
        nearly[first], nearly[second] = nearly[second], nearly[first]
    return {"sorted": ordered, "reversed": ordered[::-1], "shuffled": shuffled,
            "signed order": signed, "two swapped": nearly}


def star_file_bytes(ids, randomness):
    return b"".join(Star(source_id, flags=randomness.choice(
        [HASRV, HASRV | 0x37, 0x37, 0])).pack() for source_id in ids)


def joined_records(csv_bytes):
    """The RV record that kestran joined to each row, from its RV text, or -1."""
    return [int(float(row[9]) - 0.25) if row[9] else -1 for row in text_rows(csv_bytes)[1]]


# 1 to 3 records, powers of two and one less, and a few larger sizes.
RV_SIZES = [1, 2, 3, 4, 7, 8, 15, 16, 17, 100, 1000]


# Files out of order and partial records on purpose: the warning is tested on its own.
@pytest.mark.filterwarnings("ignore::kestran.RVFileWarning")
@pytest.mark.parametrize("count", RV_SIZES)
def test_the_join_finds_the_record_kestran_finds(count, kestran_binary, tmp_path):
    randomness = random.Random(count)
    for order, ids in rv_orders(count, randomness).items():
        directory = str(tmp_path / order)
        os.makedirs(directory)
        rv_bytes = rv_file_bytes(ids, randomness)
        # Every id of the file, twice, and ids that it lacks; a partial record at the end.
        wanted = ids + ids + [randomness.randrange(2**64) for _ in range(count)] + [0, 2**64 - 1]
        star_path = os.path.join(directory, "stars.stbk")
        with open(star_path, "wb") as out:
            out.write(star_file_bytes(wanted, randomness) + b"\x01" * 20)
        # A trailing partial RV record is no record.
        csv_bytes, rv_path = run_kestran(kestran_binary, star_path, rv_bytes + b"\x02" * 23,
                                         directory)
        table = compare_with_kestran(star_path, rv_path, csv_bytes, "numpy")
        got = [int(value - 0.25) if not masked else -1
               for value, masked in zip(table["VR"].data, np.ma.getmaskarray(table["VR"]))]
        assert got == joined_records(csv_bytes), order


@pytest.mark.filterwarnings("ignore::kestran.RVFileWarning")
@pytest.mark.parametrize("star_bytes", [0, 1, 38, 39, 40, 77, 78])
@pytest.mark.parametrize("rv_bytes", [0, 23, 24, 47])
def test_files_of_few_bytes(star_bytes, rv_bytes, kestran_binary, tmp_path):
    """Only whole records count: a star file of 0 to 38 bytes is an empty table."""
    randomness = random.Random(star_bytes * 100 + rv_bytes)
    star_path = str(tmp_path / "stars.stbk")
    with open(star_path, "wb") as out:
        out.write(star_file_bytes([5, 5], randomness)[:star_bytes])
    rv = rv_file_bytes([5, 5], randomness)[:rv_bytes]
    csv_bytes, rv_path = run_kestran(kestran_binary, star_path, rv, str(tmp_path))
    for backend in BACKENDS if rv_bytes == 24 else ["numpy"]:
        compare_with_kestran(star_path, rv_path, csv_bytes, backend)


PROBE_RESULTS = [  # ids of the records, id sought, record found
    ([10], 10, 0), ([10], 11, -1), ([10, 20], 20, 1), ([10, 20], 15, -1),
    ([10, 12, 14, 16, 18, 20, 22, 24], 24, 7), ([10, 12, 14, 16, 18, 20, 22, 24], 9, -1),
    ([10, 12, 14, 16, 18, 20, 22, 24], 25, -1), ([10, 12, 14, 16, 18, 20, 22], 22, 6),
    ([7, 7, 7, 7], 7, 1), ([9, 1], 1, -1), ([2**63 - 1, 2**63], 2**63, 1),
    ([2**63, 2**63 - 1], 2**63 - 1, -1), ([], 5, -1),
]


class CountingRecords:
    """RV ids that count the array reads made of them."""

    def __init__(self, ids):
        self.ids, self.reads = np.array(ids, dtype=np.uint64), 0

    def __len__(self):
        return len(self.ids)

    def __getitem__(self, positions):
        self.reads += 1
        return self.ids[positions]


def test_the_lookup_results_and_a_fixed_number_of_array_reads():
    for ids, wanted, expected in PROBE_RESULTS:
        assert find_records(np.array(ids, dtype=np.uint64), [wanted]).tolist() == [expected]
    # A million searches, none of which finds its id, cost LIM + 3 array reads in all.
    records = CountingRecords(np.arange(0, 2000, 2))
    found = find_records(records, np.arange(1, 2_000_001, 2, dtype=np.uint64))
    assert (found == -1).all() and records.reads == probe_step_limit(1000) + 3 == 12


def test_the_step_limit_is_floor_log2():
    for count in [1, 2, 3, 4, 7, 8, 1_000_000, 2**20 - 1, 2**20, 2**31 - 2]:
        assert probe_step_limit(count) == count.bit_length() - 1, count


def test_the_star_file_is_mapped_and_its_values_are_copies(edges, tmp_path):
    """The table outlives its files: nothing in it points into the memory maps."""
    star_path = tmp_path / "copy.stbk"
    star_path.write_bytes(open(edges.star_path, "rb").read())
    table = kestran.read_stars(star_path, rv_path=edges.rv_path, backend="numpy")
    before = {name: column.copy() for name, column in table.items()}
    star_path.write_bytes(b"\xff" * os.path.getsize(star_path))
    os.remove(star_path)
    for name, column in table.items():
        assert not isinstance(np.ma.getdata(column), np.memmap), name
        assert np.array_equal(np.ma.getmaskarray(column), np.ma.getmaskarray(before[name]))
        assert np.array_equal(column.filled(0), before[name].filled(0),
                              equal_nan=column.dtype.kind == "f"), name


def test_help_names_every_rule():
    doc = kestran.read_stars.__doc__
    for words in ("uint64", "Int16", "float64", "FileNotFoundError", "IsADirectoryError",
                  "probe for probe"):
        assert words in doc, words


def test_the_stored_singles_widened_exactly(tmp_path):
    """RV values are the singles as stored, not the doubles nearest their texts."""
    need("pandas")
    star_path = tmp_path / "one.stbk"
    star_path.write_bytes(Star(3, flags=HASRV).pack())
    rv_path = tmp_path / "rv.data"
    rv_path.write_bytes(RV.pack(3, 0.1, 5778.123, 1e-45, 2.5))
    row = kestran.read_stars(star_path, rv_path=rv_path).iloc[0]
    assert [row["VR"], row["Teff"], row["Rayon"], row["Luminosite"]] == [
        struct.unpack("<f", struct.pack("<f", value))[0] for value in (0.1, 5778.123, 1e-45, 2.5)]
