"""kestran.write_fits read back by the three FITS readers of tests/python, none of which knows
astropy's masks: cfitsio (Debian's python3-fitsio), astropy and STILTS. Every value exact,
every missing cell missing, no column more than the table's, and the id column in the form
each reader takes: signed 64-bit while every id is below 2**63, unsigned (TZERO) otherwise."""
import shutil
import subprocess

import numpy as np
import pytest

import catalogues
import kestran
from conftest import cannot_run, need

NULL = -2**31
UNSIGNED = 2**63
# Every id below 2**63, and ids up to 2**64 - 1, each with and without the RV file.
WRITTEN = [pytest.param((catalogue, with_rv), id=f"{name}-{'with' if with_rv else 'without'}-rv")
           for name, catalogue in (("ids-below-2**63", catalogues.SPECIAL_VALUES),
                                   ("ids-up-to-2**64-1", catalogues.EDGES))
           for with_rv in (True, False)]


def table(edges, backend, with_rv):
    if backend != "numpy":
        need(backend)
    return kestran.read_stars(edges.star_path, rv_path=edges.rv_path if with_rv else None,
                              backend=backend)


@pytest.fixture(params=WRITTEN)
def written(request, tmp_path):
    """The astropy table of a catalogue, and the FITS file write_fits makes of it."""
    need("astropy")
    catalogue, with_rv = request.param
    star_path, rv_path = catalogue.write(str(tmp_path / "files"))
    expected = kestran.read_stars(star_path, rv_path=rv_path if with_rv else None,
                                  backend="astropy")
    assert np.ma.getmaskarray(expected["PMRA"]).any(), "the catalogue lacks missing cells"
    path = str(tmp_path / "stars.fits")
    kestran.write_fits(expected, path)
    return expected, path


def unsigned_ids(expected):
    return int(expected["source_id"].max()) >= UNSIGNED


def missing_cells(values, null):
    """Where a plain column is missing: its TNULL, or NaN in a real column."""
    values = np.asarray(values)
    if values.dtype.kind == "f":
        return np.isnan(values)
    return values == null if null is not None else np.zeros(len(values), dtype=bool)


def read_with_fitsio(path, unsigned):
    fitsio = need("fitsio")
    with fitsio.FITS(path) as opened:
        header = opened[1].read_header()
        names = opened[1].get_colnames()
        if not unsigned:
            data = opened[1].read()
            ids = data["source_id"]
            assert ids.dtype.newbyteorder("=") == np.int64
        else:
            # The guide says so: this binding has no unsigned 64-bit type and refuses the
            # column. The other columns through it, the ids from the bytes as FITS stores
            # them (big-endian, less 2**63).
            with pytest.raises(KeyError, match="unsupported"):
                opened[1].read(columns=["source_id"])
            data = opened[1].read(columns=names[1:])
            start = opened[1].get_offsets()["data_start"]
            with open(path, "rb") as stored:
                raw = np.frombuffer(stored.read()[start:], dtype=np.uint8)
            rows = raw[:header["NAXIS1"] * header["NAXIS2"]].reshape(header["NAXIS2"], -1)
            ids = rows[:, :8].copy().view(">u8")[:, 0] ^ np.uint64(UNSIGNED)
    columns = {"source_id": (ids, missing_cells(ids, None))}
    for number, name in enumerate(names[1:], start=2):
        columns[name] = (data[name], missing_cells(data[name], header.get(f"TNULL{number}")))
    return names, columns


def read_with_astropy(path, unsigned):
    from astropy.table import Table
    read = Table.read(path)
    assert read["source_id"].dtype.newbyteorder("=") == (np.uint64 if unsigned else np.int64)
    return read.colnames, {
        name: (np.ma.getdata(read[name]),
               np.ma.getmaskarray(read[name]) | missing_cells(np.ma.getdata(read[name]), None))
        for name in read.colnames}


def read_with_stilts(path, unsigned):
    """STILTS's own view of the columns' types, then the values as STILTS writes them back
    (its plain FITS form, opened without any mask)."""
    if shutil.which("stilts") is None:
        cannot_run("STILTS is not installed (Debian package stilts; "
                   "tools/install-build-deps python installs it)")
    from astropy.io import fits

    def stilts(*arguments):
        return subprocess.run(["stilts", "tpipe", f"in={path}", "ifmt=fits", *arguments],
                              capture_output=True, text=True, check=True).stdout

    classes = dict(line.split(",") for line in
                   stilts("cmd=meta Name Class", "ofmt=csv-noheader").split())
    back = path + ".stilts.fits"
    stilts(f"out={back}", "ofmt=fits-basic")
    with fits.open(back) as hdus:
        names = [column.name for column in hdus[1].columns]
        columns = {column.name: (hdus[1].data[column.name].copy(),
                                 missing_cells(hdus[1].data[column.name], column.null))
                   for column in hdus[1].columns}
    # STILTS has no unsigned 64-bit type: it takes those ids as text (exact digits).
    assert classes["source_id"] == ("String" if unsigned else "Long")
    assert {classes[name] for name in names[1:]} <= {"Integer", "Double"}
    return names, columns


READERS = {"fitsio": read_with_fitsio, "astropy": read_with_astropy, "stilts": read_with_stilts}


@pytest.mark.parametrize("reader", list(READERS))
def test_every_reader_finds_the_values_and_the_missing_cells(reader, written):
    expected, path = written
    names, columns = READERS[reader](path, unsigned_ids(expected))
    assert names == expected.colnames  # no mask columns
    for name in names:
        got, missing = columns[name]
        want, want_missing = np.ma.getdata(expected[name]), np.ma.getmaskarray(expected[name])
        if want.dtype.kind == "f":
            # FITS has no null for reals but NaN: a stored NaN and a missing cell look alike.
            want_missing = want_missing | np.isnan(want)
            assert missing.tolist() == want_missing.tolist(), name
            # Bit for bit: -0.0, infinities and subnormals included.
            assert (np.asarray(got[~missing], dtype="<f8").view("<i8").tolist()
                    == want[~missing].astype("<f8").view("<i8").tolist()), name
        else:
            assert missing.tolist() == want_missing.tolist(), name
            # As Python integers: numpy would compare int64 with uint64 as doubles.
            assert got[~missing].tolist() == want[~want_missing].tolist(), name


def test_the_header_gives_each_column_its_form(written):
    from astropy.io import fits
    expected, path = written
    with fits.open(path) as hdus:
        header = hdus[1].header
    assert header["TFORM1"] == "K"
    assert header.get("TZERO1") == (UNSIGNED if unsigned_ids(expected) else None)
    for number, name in enumerate(expected.colnames[1:], start=2):
        form = "J" if name in ("PMRA", "PMDec") else "D"
        assert (header[f"TFORM{number}"], header.get(f"TNULL{number}")) == (
            form, NULL if form == "J" else None), name
    assert (header["TUCD2"], header["TUCD3"]) == ("pos.eq.ra;meta.main", "pos.eq.dec;meta.main")
    if "stars_written" in expected.meta:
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
