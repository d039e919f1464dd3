"""read_stars: a star file, and its RV file if any, read straight from their records.

The values are those of ``kestran.convert`` without the round trip through text: the same
rows, columns and missing cells, each number the one that convert's text stands for (the
stored value itself where the text is a rounding of it), and for each star the RV record
that the kestran program's own lookup finds.
"""
import numpy as np

from . import records
from .bisection import find_records
from .reader import COLUMNS, with_ucds

BACKENDS = ("pandas", "astropy", "numpy")

# Stored integer, divisor, and the flag that says a value is there (None: always there).
SCALED = (("mag_G", "g", 1000.0, None), ("mag_BP", "bp", 1000.0, records.IDBP),
          ("mag_RP", "rp", 1000.0, records.IDRP),
          ("parallaxe", "parallax", 10.0, records.IDPARALLAX))
PROPER_MOTIONS = (("PMRA", "pmra", records.IDPMRA), ("PMDec", "pmdec", records.IDPMDEC))
# RV value, and whether it is written only when greater than zero.
RV_VALUES = (("VR", "rv", False), ("Teff", "teff", True), ("Rayon", "radius", True),
             ("Luminosite", "luminosity", True))
RECORDS_PER_BLOCK = 1 << 16
SEARCHES_PER_BLOCK = 1 << 18
REAL_COLUMNS = ("AD", "Declinaison") + tuple(name for name, *_ in SCALED)


def read_stars(star_path, rv_path=None, backend="pandas"):
    """Read a star file, joined with an RV file if given, without running kestran.

    The table is the one ``kestran.convert(star_path, rv_path, backend)`` gives, row for row
    and cell for cell: 13 columns with an RV file, the first 9 without.

    - ``source_id`` is ``uint64``; ``PMRA`` and ``PMDec`` are 16-bit integers (pandas's
      nullable ``Int16``); every other column is ``float64``.
    - ``AD`` and ``Declinaison`` are the stored doubles, NaN, infinities and -0.0 included.
    - The magnitudes are the stored integers divided by 1000 and the parallax by 10, in
      double precision: the numbers that convert's texts stand for, bit for bit.
    - ``VR``, ``Teff``, ``Rayon`` and ``Luminosite`` are the stored single-precision values
      widened exactly to ``float64`` (convert's texts are roundings of them).
    - Missing, where convert's CSV has an empty field: an optional field whose flag is clear;
      the four RV values of a star without the RV flag or whose record the lookup does not
      find; ``Teff``, ``Rayon`` and ``Luminosite`` that are not greater than zero (NaN, both
      zeros and negatives). pandas shows them as NaN (``<NA>`` in ``Int16``), astropy and
      numpy mask them.
    - Each star's RV record is the one that kestran's bisection over the RV file finds,
      probe for probe: with several records of one id, or a file out of order, the same
      record or the same miss as kestran's own output.

    ``backend`` is ``"pandas"`` (a ``DataFrame``), ``"astropy"`` (a masked ``Table`` with the
    UCDs of ``AD`` and ``Declinaison`` in their ``meta``) or ``"numpy"`` (a ``dict`` of column
    name to ``numpy.ma.MaskedArray``, in column order).

    Both files are memory-mapped: the star records are read once, into the columns, and the
    RV file only where the lookup probes it. Bytes after the last whole record are ignored;
    a star file of 0 to 38 bytes gives an empty table.

    >>> stars = kestran.read_stars("catalogue.stbk", rv_path="TESKAR_RV.data")
    >>> table = kestran.read_stars("catalogue.stbk", backend="astropy")

    Raises ``FileNotFoundError`` for a path that names nothing and ``IsADirectoryError`` for a
    directory.
    """
    return read_record_range(star_path, rv_path, backend)


def read_record_range(star_path, rv_path=None, backend="pandas", start=0, stop=None):
    """read_stars on the star records ``start`` to ``stop`` - 1 alone; in pandas their index
    is their record numbers. ``EOFError`` when the file holds fewer records."""
    check_backend(backend)
    stars = records.RecordMap(star_path, records.STAR_RECORD, start, stop)
    rv_file = None if rv_path is None else records.RecordMap(rv_path, records.RV_RECORD)
    return table_of_records(stars, rv_file, backend, start)


def empty_table(with_rv, backend="pandas"):
    """The table of no star, with or without the RV columns, without any file."""
    return table_of_records(EmptyMap(records.STAR_RECORD),
                            EmptyMap(records.RV_RECORD) if with_rv else None, backend)


class EmptyMap:
    def __init__(self, dtype):
        self.records = np.empty(0, dtype)

    def release(self, stop):
        pass


def table_of_records(stars, rv_file, backend, start=0):
    columns, reals = _decode(stars, rv_file)
    if backend == "pandas":
        return _pandas(columns, reals, start)
    if backend == "astropy":
        return _astropy(columns)
    return {name: np.ma.MaskedArray(values, mask=np.ma.nomask if mask is None else mask)
            for name, (values, mask) in columns.items()}


def check_backend(backend):
    if backend not in BACKENDS:
        raise ValueError(f"backend must be one of {', '.join(BACKENDS)}, not {backend!r}")
    module = {"pandas": "pandas", "astropy": "astropy.table"}.get(backend)
    if module is not None:
        try:
            __import__(module)
        except ImportError as missing:
            raise ImportError(f"backend={backend!r} needs {backend}: install Debian's "
                              f"python3-{backend}") from missing


def _decode(stars, rv_file):
    """Column name to (values, mask of the missing cells or None), in column order, and the
    real columns as the rows of one 2-D array, so that pandas can hold them as they are."""
    count = len(stars.records)
    reals = REAL_COLUMNS + (() if rv_file is None else tuple(name for name, *_ in RV_VALUES))
    block = np.empty((len(reals), count), dtype=np.float64)
    row = dict(zip(reals, block))
    flags = np.empty(count, dtype=np.uint8)
    integers = {"source_id": np.empty(count, dtype=np.uint64),
                "PMRA": np.empty(count, dtype=np.int16), "PMDec": np.empty(count, dtype=np.int16)}
    # A block of records at a time, each given back once read: the star file is read once,
    # and no more than a block of it stays resident.
    for first in range(0, count, RECORDS_PER_BLOCK):
        last = min(first + RECORDS_PER_BLOCK, count)
        part = stars.records[first:last]
        flags[first:last] = part["flags"]
        integers["source_id"][first:last] = part["source_id"]
        row["AD"][first:last] = part["ra"]
        row["Declinaison"][first:last] = part["dec"]
        for name, field, divisor, flag in SCALED:
            # Double precision, whatever the casting rules of the numpy in use.
            np.divide(part[field], divisor, out=row[name][first:last], dtype=np.float64)
        for name, field, flag in PROPER_MOTIONS:
            integers[name][first:last] = part[field]
        stars.release(last)
    masks = {}
    for name, field, divisor, flag in SCALED:
        if flag is not None:
            masks[name] = flags & flag == 0
            row[name][masks[name]] = np.nan
    integers = {"source_id": (integers["source_id"], None),
                **{name: (integers[name], flags & flag == 0)
                   for name, field, flag in PROPER_MOTIONS}}
    if rv_file is not None:
        _join(integers["source_id"][0], flags, rv_file.records, row, masks)
    columns = {name: integers[name] if name in integers else (row[name], masks.get(name))
               for name in COLUMNS if name in integers or name in row}
    return columns, (reals, block)


def _join(source_ids, flags, rv_file, row, masks):
    flagged = np.flatnonzero(flags & records.HASRV)
    # The lookup's working arrays, five or so per star searched, for a block at a time.
    found = np.concatenate([np.empty(0, dtype=np.int64)] + [
        find_records(rv_file["source_id"], source_ids[flagged[first:first + SEARCHES_PER_BLOCK]])
        for first in range(0, len(flagged), SEARCHES_PER_BLOCK)])
    with_record = flagged[found >= 0]
    positions = found[found >= 0]
    del flagged, found
    for name, field, only_positive in RV_VALUES:
        values = rv_file[field][positions]  # read again by number, as kestran does
        rows = with_record[values > 0] if only_positive else with_record
        row[name][:] = np.nan
        row[name][rows] = values[values > 0] if only_positive else values
        masks[name] = np.ones(len(source_ids), dtype=bool)
        masks[name][rows] = False


def _pandas(columns, reals, start):
    import pandas as pd
    names, block = reals
    frame = pd.DataFrame(block.T, columns=list(names), copy=False,
                         index=pd.RangeIndex(start, start + block.shape[1]))
    for position, name in enumerate(list(columns)):
        if name in names:
            continue
        # The frame takes a copy: the column goes at once, so that one at a time is copied.
        values, mask = columns.pop(name)
        column = values if mask is None else pd.arrays.IntegerArray(values, mask)
        del values, mask
        frame.insert(position, name, column)
        del column
    return frame


def _astropy(columns):
    from astropy.table import MaskedColumn, Table
    table = Table([MaskedColumn(values, name=name, mask=False if mask is None else mask,
                                copy=False)
                   for name, (values, mask) in columns.items()], masked=True, copy=False)
    return with_ucds(table)
