"""Table.read knows kestran's formats once kestran is imported."""
import numpy as np
import pytest

import kestran
from conftest import need


@pytest.fixture
def Table():
    need("astropy")
    from astropy.table import Table
    return Table


def same_table(got, expected):
    assert got.colnames == expected.colnames
    for name in got.colnames:
        assert got[name].dtype == expected[name].dtype, name
        assert np.array_equal(np.ma.getmaskarray(got[name]), np.ma.getmaskarray(expected[name]))
        assert np.array_equal(np.ma.getdata(got[name]), np.ma.getdata(expected[name]),
                              equal_nan=got[name].dtype.kind == "f"), name
    assert got["AD"].meta["ucd"] == "pos.eq.ra;meta.main"


def test_a_star_file_reads_by_format_and_by_its_suffix(Table, edges, kestran_binary,
                                                       monkeypatch):
    expected = kestran.read_csv(edges.csv[True], backend="astropy")
    same_table(Table.read(edges.star_path, format="kestran", rv_path=edges.rv_path,
                          executable=kestran_binary), expected)
    monkeypatch.setenv("PATH", kestran_binary.rsplit("/", 1)[0])
    same_table(Table.read(edges.star_path, rv_path=edges.rv_path), expected)


def test_a_converted_csv_reads_with_format_kestran_csv(Table, edges, tmp_path):
    path = tmp_path / "edges.csv"
    path.write_bytes(edges.csv[False])
    same_table(Table.read(str(path), format="kestran.csv"),
               kestran.read_csv(edges.csv[False], backend="astropy"))
