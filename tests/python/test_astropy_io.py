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


def same_table(got, expected, values=True):
    assert got.colnames == expected.colnames
    for name in got.colnames:
        assert got[name].dtype == expected[name].dtype, name
        assert np.array_equal(np.ma.getmaskarray(got[name]), np.ma.getmaskarray(expected[name]))
        if values:
            assert np.array_equal(np.ma.getdata(got[name]), np.ma.getdata(expected[name]),
                                  equal_nan=got[name].dtype.kind == "f"), name
    assert got["AD"].meta["ucd"] == "pos.eq.ra;meta.main"


def test_a_star_file_reads_by_format_and_by_its_suffix_without_the_program(Table, edges,
                                                                           monkeypatch):
    expected = kestran.read_stars(edges.star_path, rv_path=edges.rv_path, backend="astropy")
    # The program's CSV holds the same cells (its RV texts are roundings of the values).
    same_table(expected, kestran.read_csv(edges.csv[True], backend="astropy"), values=False)
    monkeypatch.setenv("PATH", "/nonexistent")
    for options in ({"format": "kestran"}, {}):
        table = Table.read(edges.star_path, rv_path=edges.rv_path, **options)
        same_table(table, expected)
        assert table.meta["stars_found_rv"] == expected.meta["stars_found_rv"]
    same_table(Table.read(edges.star_path, format="kestran"),
               kestran.read_stars(edges.star_path, backend="astropy"))


def test_a_converted_csv_reads_with_format_kestran_csv(Table, edges, tmp_path):
    path = tmp_path / "edges.csv"
    path.write_bytes(edges.csv[False])
    same_table(Table.read(str(path), format="kestran.csv"),
               kestran.read_csv(edges.csv[False], backend="astropy"))
