"""kestran.write_fits read back by cfitsio (Debian's python3-fitsio), which knows nothing of
astropy's masks: every missing cell is the column's TNULL or a NaN, every value exact, and no
column more than the table's."""
import numpy as np
import pytest

import kestran
from conftest import need

NULL = -2**31


def table(edges, backend, with_rv):
    if backend != "numpy":
        need(backend)
    return kestran.read_stars(edges.star_path, rv_path=edges.rv_path if with_rv else None,
                              backend=backend)


@pytest.mark.parametrize("with_rv", [True, False], ids=["with RV file", "without RV file"])
def test_every_reader_finds_the_missing_cells_and_the_values(with_rv, edges, tmp_path):
    fitsio = need("fitsio")
    expected = table(edges, "astropy", with_rv)
    path = str(tmp_path / "stars.fits")
    kestran.write_fits(expected, path)
    with fitsio.FITS(path) as opened:
        header = opened[1].read_header()
        names = opened[1].get_colnames()
        # This cfitsio binding has no unsigned 64-bit type: the other columns through it,
        # the ids from the bytes, as FITS stores them (big-endian, less 2**63).
        columns = opened[1].read(columns=names[1:])
        data_start = opened[1].get_offsets()["data_start"]
    assert names == expected.colnames  # no mask columns
    assert header["TFORM1"] == "K" and int(header["TZERO1"]) == 2**63
    with open(path, "rb") as stored:
        raw = np.frombuffer(stored.read()[data_start:], dtype=np.uint8)
    rows = raw[:header["NAXIS1"] * header["NAXIS2"]].reshape(header["NAXIS2"], -1)
    ids = rows[:, :8].copy().view(">u8")[:, 0] ^ np.uint64(2**63)
    assert np.array_equal(ids, expected["source_id"].data)
    assert (header["TUCD2"], header["TUCD3"]) == ("pos.eq.ra;meta.main", "pos.eq.dec;meta.main")
    for number, name in enumerate(names[1:], start=2):
        got, want = columns[name], expected[name]
        missing = np.ma.getmaskarray(want)
        if name in ("PMRA", "PMDec"):
            assert header[f"TFORM{number}"] == "J" and header[f"TNULL{number}"] == NULL
            assert np.array_equal(got[missing], np.full(missing.sum(), NULL)), name
            assert np.array_equal(got[~missing], want.data[~missing]), name
            assert -32768 in got and NULL not in got[~missing]
        else:
            assert header[f"TFORM{number}"] == "D" and f"TNULL{number}" not in header
            assert np.isnan(got[missing]).all(), name
            # Bit for bit: -0.0, infinities and a stored NaN included.
            assert np.array_equal(got[~missing].view(np.int64),
                                  want.data[~missing].astype(">f8").view(np.int64)), name
    if with_rv:
        assert any(np.ma.getmaskarray(expected["PMRA"])), "the catalogue lacks missing cells"
        assert (header["NWRITTEN"], header["NFLAGRV"], header["NFOUNDRV"]) == tuple(
            expected.meta.values())


def test_every_backend_writes_the_same_file(edges, tmp_path):
    written = {}
    for backend in ("numpy", "pandas", "astropy"):
        path = tmp_path / f"{backend}.fits"
        kestran.write_fits(table(edges, backend, True), path)
        written[backend] = path.read_bytes()
    assert len(written["numpy"]) % 2880 == 0
    # numpy's dict carries no counts: its header lacks their three cards.
    assert written["pandas"] == written["astropy"]
    assert written["numpy"].replace(b" ", b"") == b"".join(
        card for card in split_cards(written["pandas"])
        if not card.startswith((b"NWRITTEN", b"NFLAGRV", b"NFOUNDRV"))).replace(b" ", b"")


def split_cards(data):
    return [data[start:start + 80] for start in range(0, len(data), 80)]


def test_an_existing_file_is_kept_unless_overwrite(edges, tmp_path):
    path = tmp_path / "stars.fits"
    path.write_bytes(b"keep")
    with pytest.raises(FileExistsError):
        kestran.write_fits(table(edges, "numpy", False), path)
    assert path.read_bytes() == b"keep"
    kestran.write_fits(table(edges, "numpy", False), path, overwrite=True)
    assert path.read_bytes().startswith(b"SIMPLE  =")
