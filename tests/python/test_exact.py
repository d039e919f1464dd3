"""Every cell of the edge catalogue, through convert and through read_csv from each kind of
source, equals the number its text stands for, bit for bit (-0.0 included)."""
import math
import os

import pytest

import catalogues
import kestran

DTYPES = {"pandas": {"source_id": "uint64", "PMRA": "Int16", "PMDec": "Int16"},
          "astropy": {"source_id": "uint64", "PMRA": "int16", "PMDec": "int16"}}


def same_number(expected, got):
    if isinstance(expected, int):
        return int(got) == expected
    got = float(got)
    return math.isnan(got) if math.isnan(expected) else got.hex() == expected.hex()


def cells(table, backend):
    """Each column as a list of Python numbers, None for a missing value."""
    import numpy as np
    columns = []
    for name in table.columns:
        column = table[name]
        if backend == "pandas":
            missing = column.isna().tolist()
        else:
            missing = np.ma.getmaskarray(column).tolist()
        values = column.tolist()
        columns.append([None if gone else value for gone, value in zip(missing, values)])
    return [list(row) for row in zip(*columns)]


def load(how, converted, with_rv, backend, kestran_binary, tmp_path):
    data = converted.csv[with_rv]
    if how == "convert":
        return kestran.convert(converted.star_path,
                               rv_path=converted.rv_path if with_rv else None,
                               backend=backend, executable=kestran_binary)
    if how == "read_csv bytes":
        return kestran.read_csv(data, backend=backend)
    path = tmp_path / "edges.csv"
    path.write_bytes(data)
    if how == "read_csv path":
        return kestran.read_csv(path, backend=backend)
    with open(path, newline="", encoding="ascii") as text_file:
        return kestran.read_csv(text_file, backend=backend)


@pytest.mark.parametrize("with_rv", [True, False], ids=["with RV file", "without RV file"])
@pytest.mark.parametrize("how", ["convert", "read_csv path", "read_csv bytes",
                                 "read_csv text file"])
def test_every_cell_is_the_number_its_text_stands_for(how, with_rv, backend, catalogue,
                                                      kestran_binary, tmp_path):
    table = load(how, catalogue, with_rv, backend, kestran_binary, tmp_path)
    names = kestran.COLUMNS if with_rv else kestran.COLUMNS[:9]
    assert list(table.columns) == list(names)
    for name in names:
        assert str(table[name].dtype) == DTYPES[backend].get(name, "float64"), name
    # Without the RV file every row still ends in four empty fields; no column holds them.
    expected = [row[:len(names)] for row in catalogues.expected_rows(catalogue.csv[with_rv])]
    got = cells(table, backend)
    assert len(got) == len(expected) == os.path.getsize(catalogue.star_path) // 39
    differ = []
    for number, (want_row, got_row) in enumerate(zip(expected, got), start=1):
        for name, want, value in zip(kestran.COLUMNS, want_row, got_row):
            # pandas has one missing value for reals, NaN; astropy keeps Nan apart (masked).
            nan_is_missing = backend == "pandas" and name not in catalogues.INTEGER_COLUMNS
            if want is None:
                ok = value is None or (nan_is_missing and math.isnan(value))
            elif value is None:
                ok = nan_is_missing and math.isnan(want)
            else:
                ok = same_number(want, value)
            if not ok:
                differ.append(f"row {number} {name}: expected {want!r}, read {value!r}")
    assert differ[:8] == [], f"{len(differ)} cells differ"
    if backend == "astropy":
        assert table["AD"].meta["ucd"] == "pos.eq.ra;meta.main"
        assert table["Declinaison"].meta["ucd"] == "pos.eq.dec;meta.main"


def test_the_edge_catalogue_holds_the_texts_that_matter(edges):
    rows = edges.csv[True].decode("ascii").split("\r\n")
    fields = {text for row in rows for text in row.split(",")}
    for text in ("0", "9223372036854775807", "9223372036854775808", "18446744073709551615",
                 "Nan", "+Inf", "-Inf", "-0.0000", "-3276.8", "-32768", "32767", ""):
        assert text in fields, text
    integer_digits = {len(text.split(".")[0]) for text in fields if "." in text}
    assert {21, 39} <= integer_digits, "fixed texts of 10**20 and of 10**38"
    assert "-0.0000000000000000E+000" in fields


@pytest.mark.parametrize("source, options, columns", [
    (b"", {}, 13),
    (b"", {"with_rv": False}, 9),
    ((",".join(kestran.COLUMNS[:9]) + "\r\n").encode(), {}, 9),
    ((",".join(kestran.COLUMNS) + "\r\n").encode(), {"with_rv": False}, 13),
], ids=["no output", "no output without RV file", "header only", "header of 13 names"])
def test_no_rows_give_an_empty_table_of_the_columns_of_the_header(source, options, columns,
                                                                   backend):
    table = kestran.read_csv(source, backend=backend, **options)
    assert len(table) == 0
    assert list(table.columns) == list(kestran.COLUMNS[:columns])
    assert str(table["source_id"].dtype) == "uint64"


@pytest.mark.parametrize("with_rv", [True, False], ids=["with RV file", "without RV file"])
def test_an_empty_star_file_converts_to_an_empty_table(with_rv, backend, kestran_binary,
                                                       edges, tmp_path):
    star_path = tmp_path / "short.stbk"
    star_path.write_bytes(b"\0" * 38)  # less than one record: kestran writes nothing
    table = kestran.convert(star_path, rv_path=edges.rv_path if with_rv else None,
                            backend=backend, executable=kestran_binary)
    assert len(table) == 0
    assert list(table.columns) == list(kestran.COLUMNS[:13 if with_rv else 9])


@pytest.mark.parametrize("source", [b"a,b\r\n1,2\r\n", b"Fichier non trouve/File not found\r\n"])
def test_text_that_kestran_did_not_write_is_refused(source, backend):
    with pytest.raises(ValueError, match="not kestran's CSV"):
        kestran.read_csv(source, backend=backend)


def test_the_package_version_is_the_projects(tmp_path):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "CMakeLists.txt")) as cmake:
        project = next(line for line in cmake if line.startswith("project(kestran VERSION "))
    # pyproject.toml takes it from kestran.__version__.
    assert kestran.__version__ == project.split()[2]
