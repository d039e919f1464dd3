"""read_csv: kestran's CSV into a pandas DataFrame or an astropy Table, every cell exact.

What the text holds, and what each reader must be told about it:
- a header of 9 names (converted without the RV file) or 13, but always 13 fields a row;
- source ids up to 2**64 - 1, beyond a signed 64-bit integer;
- reals of up to 17 significant digits and fixed texts of 10**20 and more, which only a
  correctly rounding parser turns into the right double;
- ``Nan``, ``+Inf`` and ``-Inf`` for NaN and the infinities, and empty fields for missing
  values;
- CR LF line ends.
"""
import io
import os

from .schema import COLUMNS, DTYPES, PANDAS_DTYPES, UCDS, check_backend, columns

HEADER_WITHOUT_RV = ",".join(columns(with_rv=False))
HEADER_WITH_RV = ",".join(COLUMNS)


def read_csv(source, backend="pandas", with_rv=True):
    """Read kestran's CSV into a table of the columns its header names: 13 when kestran was
    run with an RV file, 9 without (the four empty fields that end every row then go).

    ``source`` is a path, a file object (binary or text) or the bytes of the CSV. kestran
    writes nothing at all for a star file without a whole record: that empty input gives an
    empty table of 13 columns, or of 9 with ``with_rv=False``.

    With ``backend="pandas"`` the result is a ``pandas.DataFrame``: ``source_id`` is
    ``uint64``, ``PMRA`` and ``PMDec`` are nullable ``Int16``, the other columns ``float64``
    holding exactly the number each text stands for (``Nan``, empty fields and missing values
    are NaN, ``pd.NA`` in the integer columns).

    With ``backend="astropy"`` it is an ``astropy.table.Table`` with the same columns and
    types (``PMRA`` and ``PMDec`` as ``int16``), empty fields masked, and the UCDs
    ``pos.eq.ra;meta.main`` and ``pos.eq.dec;meta.main`` in ``table["AD"].meta["ucd"]`` and
    ``table["Declinaison"].meta["ucd"]``.

    >>> stars = kestran.read_csv("stars.csv")
    >>> int(stars["source_id"].max())
    18446744073709551615
    >>> with open("stars.csv", "rb") as csv_file:
    ...     table = kestran.read_csv(csv_file, backend="astropy")
    >>> table["AD"].meta["ucd"]
    'pos.eq.ra;meta.main'

    Raises ``ValueError`` when the text does not begin with kestran's header.
    """
    check_backend(backend, "read_csv")
    if isinstance(source, (bytes, bytearray, memoryview)):
        return _read_stream(io.BytesIO(source), backend, with_rv)
    if isinstance(source, (str, os.PathLike)):
        with open(source, "rb") as stream:
            return _read_stream(stream, backend, with_rv)
    return _read_stream(source, backend, with_rv)


def _read_stream(stream, backend, with_rv):
    """Reads the header line itself, so that the readers see only rows, of 13 fields
    whatever the header says."""
    header = stream.readline()
    if isinstance(header, bytes):
        header = header.decode("ascii", errors="replace")
    header = header.rstrip("\r\n")
    if header == "":
        return _empty_table(backend, columns(with_rv))
    if header not in (HEADER_WITHOUT_RV, HEADER_WITH_RV):
        raise ValueError(f"not kestran's CSV: its first line is {header[:100]!r}, "
                         f"not kestran's header")
    names = columns(with_rv=header == HEADER_WITH_RV)
    table = _read_pandas(stream) if backend == "pandas" else _read_astropy(stream)
    if len(names) < len(COLUMNS):
        if backend == "pandas":
            table = table[list(names)]
        else:
            table.remove_columns(COLUMNS[len(names):])
    return table


def _read_pandas(stream):
    import pandas as pd
    try:
        return pd.read_csv(stream, header=None, names=list(COLUMNS), dtype=PANDAS_DTYPES,
                           # Nothing but "Nan" and the empty field is missing; pandas's
                           # default list ("NA", "null", ...) would hide other texts.
                           na_values=["", "Nan"], keep_default_na=False,
                           # The default parser is off by one unit in the last place for
                           # some 17-digit texts: this one rounds correctly.
                           float_precision="round_trip", engine="c")
    except pd.errors.EmptyDataError:
        return _empty_table("pandas", COLUMNS)


def _read_astropy(stream):
    import warnings

    from astropy.io import ascii
    from astropy.table import MaskedColumn, Table
    from astropy.utils.exceptions import AstropyWarning

    text = stream.read()
    if isinstance(text, bytes):
        text = text.decode("ascii")
    if text == "":
        return _empty_table("astropy", COLUMNS)
    # The fast C reader, with its default number parser (the C library's, which rounds
    # correctly; "Nan", "+Inf" and "-Inf" included). It has no unsigned 64-bit integers: ids
    # of 2**63 and more come back as strings, and every column is then cast to its type,
    # exactly, like the proper motions and a real column that held only empty fields.
    with warnings.catch_warnings():
        # The fallbacks it announces (an id beyond int64 read as text, a subnormal or the
        # largest double read by the slower path) keep the exact value.
        warnings.simplefilter("ignore", AstropyWarning)
        table = ascii.read(text, format="no_header", delimiter=",", names=COLUMNS,
                           guess=False, fast_reader=True)
    table = Table(table, masked=True, copy=False)
    for name in COLUMNS:
        dtype = DTYPES[name]
        if table[name].dtype != dtype:
            table[name] = MaskedColumn(table[name].filled(0).astype(dtype),
                                       mask=table[name].mask, name=name)
    return with_ucds(table)


def _empty_table(backend, names):
    if backend == "pandas":
        import pandas as pd
        return pd.DataFrame({name: pd.Series([], dtype=PANDAS_DTYPES[name])
                             for name in names})
    from astropy.table import MaskedColumn, Table
    return with_ucds(Table([MaskedColumn([], name=name, dtype=DTYPES[name]) for name in names]))


def with_ucds(table):
    """The UCDs of the position columns, and FITS files that keep every missing cell apart
    from every value: a column with missing cells is written as its data and a mask column,
    where a null value would stand for a real one (any int16 can be a proper motion, any
    uint64 an id, and a NaN a stored value)."""
    for name, ucd in UCDS.items():
        table[name].meta["ucd"] = ucd
    for column in table.itercols():
        column.info.serialize_method["fits"] = "data_mask"
    return table
