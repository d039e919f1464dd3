"""read_stars: a star file, and its RV file if any, read straight from their records.

The values are those of ``kestran.convert`` without the round trip through text: the same
rows, columns and missing cells, each number the one that convert's text stands for (the
stored value itself where the text is a rounding of it), and for each star the RV record
that the kestran program's own lookup finds.
"""
import contextlib
import warnings

import numpy as np

from . import records
from .bisection import find_records
from .foreign_input import JUDGED_BYTES, judge
from .reader import with_ucds
from .rv_check import join_warnings
from .schema import COLUMNS, SCHEMA, check_backend

# The star record's columns as the rows of one array of doubles (the positions, the scaled
# magnitudes and parallax) and as integer arrays (the id, the proper motions); the RV values.
STAR_REALS = tuple(column for column in SCHEMA
                   if column.record is records.STAR_RECORD and column.dtype.kind == "f")
STAR_INTEGERS = tuple(column for column in SCHEMA
                      if column.record is records.STAR_RECORD and column.dtype.kind != "f")
RV_VALUES = tuple(column for column in SCHEMA if column.record is records.RV_RECORD)
RECORDS_PER_BLOCK = 1 << 16
SEARCHES_PER_BLOCK = 1 << 18
# The RV counts, in DataFrame.attrs and Table.meta of a table read with an RV file.
STARS_WRITTEN, STARS_FLAGGED, STARS_FOUND = "stars_written", "stars_flagged_rv", "stars_found_rv"


def read_stars(star_path, rv_path=None, backend="pandas"):
    """Read a star file, joined with an RV file if given, without running kestran.

    The table is the one ``kestran.convert(star_path, rv_path, backend)`` gives, the same
    rows, columns, types and missing cells, every value the same but those of the RV columns
    (below): 13 columns with an RV file, the first 9 without.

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

    With an RV file, pandas's ``DataFrame.attrs`` and astropy's ``Table.meta`` hold the
    counts of the summary line that kestran shows: ``stars_written`` (the stars read),
    ``stars_flagged_rv`` (those flagged with RV data) and ``stars_found_rv`` (those whose
    record the lookup found). :class:`kestran.RVFileWarning` is given, as kestran gives it,
    when stars are flagged with RV data and the RV file is unsound (records out of order,
    looked for only when a flagged star was not found; a partial last record: see
    :func:`kestran.check_rv`), and when none of them is found (an empty RV file, or one of
    another catalogue).
    :class:`kestran.StarFileWarning` is given when the star file looks like something else
    than star records, judged from its first bytes and its size as the kestran program
    judges it (gzip, bzip2, xz, zstd or zip compressed, a tar archive, text such as a CSV, a
    FITS file, a size of RV records, only zero bytes), and when bytes follow its last whole
    record (it may be cut short); a file that looks like something else gives that warning
    alone. Both are
    :class:`kestran.KestranWarning`: ``warnings.simplefilter("ignore",
    kestran.KestranWarning)`` silences them as ``kestran --quiet`` does.

    The star records are read a block at a time, into the columns. The RV file is mapped
    (``numpy.memmap``) and probed where the lookup probes it: only those pages are read, and
    the memory of the call does not grow with the RV file; it is read whole only for its
    order, when a flagged star was not found. A pipe, a FIFO or ``/dev/stdin`` is read to its
    end, whole records until then, and held in memory: a stream of more than 1 GiB
    (``kestran.records.STREAM_LIMIT``, about 27 million stars) raises
    :class:`kestran.StreamTooLongError` (a ``ValueError``), so that an endless one
    (``/dev/zero``) ends within seconds. Bytes after the last whole record are ignored; a
    star file of 0 to 38 bytes gives an empty table (and the warning when it is text, a FITS
    header or compressed).

    >>> stars = kestran.read_stars("catalogue.stbk", rv_path="TESKAR_RV.data")
    >>> found = stars.attrs["stars_found_rv"]
    >>> table = kestran.read_stars("catalogue.stbk", backend="astropy")

    Raises ``FileNotFoundError`` for a path that names nothing, ``IsADirectoryError`` for a
    directory, :class:`kestran.ReadPastEndOfFileError` (an ``EOFError``) for a file that
    gets shorter while it is read, and :class:`kestran.StarFileChangedError` (an ``OSError``)
    for a star file or RV file written while it is read, as the kestran program warns of it:
    each regular file is stamped when opened (its size, modification and change times, and
    links) and again after its last record, and any difference but a rename over its path
    (which leaves the open file as it was) raises, where the table might mix two versions.
    """
    return read_record_range(star_path, rv_path, backend)


def star_file_warning(stars):
    """The StarFileWarning of an open star file (a :class:`records.RecordFile`), or None: it
    looks like something else than star records, or bytes follow its last whole record."""
    looks = judge(stars.head(JUDGED_BYTES), stars.size, stars.path)
    if looks is not None:
        return records.StarFileWarning(looks)
    if stars.total and stars.partial_bytes:
        return records.StarFileWarning(
            f"{stars.path}: {stars.partial_bytes} "
            f"byte{'' if stars.partial_bytes == 1 else 's'} after the last whole record "
            f"ignored: the star file may be cut short")
    return None


def read_record_range(star_path, rv_path=None, backend="pandas", start=0, stop=None,
                      warn=True, identity=None, rv_identity=None):
    """read_stars on the star records ``start`` to ``stop`` - 1 alone; in pandas their index
    is their record numbers. :class:`ReadPastEndOfFileError` when the file holds fewer
    records, or gets shorter while it is read; :class:`StarFileChangedError` when the star
    file or the RV file is written while it is read, or, with ``identity`` and
    ``rv_identity``, is not, or is no longer, that one. Its warnings point at read_stars's
    caller."""
    check_backend(backend, "read_stars")
    rv_file = (contextlib.nullcontext() if rv_path is None else
               records.RecordFile(rv_path, records.RV_RECORD, identity=rv_identity))
    with records.RecordFile(star_path, records.STAR_RECORD, start, stop, identity) as stars, \
            rv_file as rv:
        table, counts = table_of_records(stars.count, stars.blocks(RECORDS_PER_BLOCK),
                                         None if rv is None else rv.mapped(), backend, start,
                                         before_probes=None if rv is None
                                         else rv.check_not_shorter)
        stars.check_unchanged()
        foreign = star_file_warning(stars) if warn else None
        # A star file that is not star records explains every other oddity: that alone is
        # said.
        heard = [foreign] if foreign is not None else []
        if warn and foreign is None and rv is not None:
            heard = join_warnings(rv, stars.path, counts[STARS_FLAGGED], counts[STARS_FOUND])
        if rv is not None:
            rv.check_unchanged()
    for warning in heard:
        warnings.warn(warning, stacklevel=3)
    return table


def empty_table(with_rv, backend="pandas"):
    """The table of no star, with or without the RV columns, without any file."""
    return table_of_records(0, [], np.empty(0, records.RV_RECORD) if with_rv else None,
                            backend, with_counts=False)[0]


def table_of_records(count, blocks, rv_records, backend, start=0, with_counts=True,
                     before_probes=None):
    """The table of ``count`` star records given in ``blocks``, joined with the RV records
    ``rv_records`` if not None (an array, or a mapped file read only where it is probed,
    after each call of ``before_probes``), and the RV counts (None without RV records)."""
    columns, reals, counts = _decode(count, blocks, rv_records, before_probes)
    if not with_counts:
        counts = None
    if backend == "pandas":
        table = _pandas(columns, reals, start)
        if counts is not None:
            table.attrs.update(counts)
    elif backend == "astropy":
        table = _astropy(columns)
        if counts is not None:
            table.meta.update(counts)
    else:
        table = {name: np.ma.MaskedArray(values, mask=np.ma.nomask if mask is None else mask)
                 for name, (values, mask) in columns.items()}
    return table, counts


def _decode(count, blocks, rv_records, before_probes):
    """Column name to (values, mask of the missing cells or None), in column order, the real
    columns as the rows of one 2-D array, so that pandas can hold them as they are, and the
    RV counts (None without RV records)."""
    reals = tuple(column.name
                  for column in STAR_REALS + (() if rv_records is None else RV_VALUES))
    block = np.empty((len(reals), count), dtype=np.float64)
    row = dict(zip(reals, block))
    flags = np.empty(count, dtype=np.uint8)
    integers = {column.name: np.empty(count, dtype=column.dtype) for column in STAR_INTEGERS}
    # A block of records at a time: the star file is read once, and no more than a block of
    # its bytes is held.
    first = 0
    for part in blocks:
        last = first + len(part)
        flags[first:last] = part["flags"]
        for column in STAR_INTEGERS:
            integers[column.name][first:last] = part[column.member]
        for column in STAR_REALS:
            if column.divisor is None:
                row[column.name][first:last] = part[column.member]
            else:
                # Double precision, whatever the casting rules of the numpy in use.
                np.divide(part[column.member], column.divisor, out=row[column.name][first:last],
                          dtype=np.float64)
        first = last
    masks = {}
    for column in STAR_REALS:
        if column.when == "flag_set":
            masks[column.name] = flags & column.flag == 0
            row[column.name][masks[column.name]] = np.nan
    integers = {column.name: (integers[column.name],
                              flags & column.flag == 0 if column.when == "flag_set" else None)
                for column in STAR_INTEGERS}
    counts = None
    if rv_records is not None:
        counts = _join(integers["source_id"][0], flags, rv_records, row, masks, before_probes)
    columns = {name: integers[name] if name in integers else (row[name], masks.get(name))
               for name in COLUMNS if name in integers or name in row}
    return columns, (reals, block), counts


def _join(source_ids, flags, rv_records, row, masks, before_probes):
    """Fills the RV columns; the RV counts."""
    flagged = np.flatnonzero(flags & records.HASRV)
    # A view: of a mapped file, only the records probed are read.
    rv_ids = rv_records["source_id"]
    # The lookup's working arrays, five or so per star searched, for a block at a time.
    found = np.concatenate([np.empty(0, dtype=np.int64)] + [
        find_records(rv_ids, source_ids[flagged[first:first + SEARCHES_PER_BLOCK]],
                     before_probes)
        for first in range(0, len(flagged), SEARCHES_PER_BLOCK)])
    with_record = flagged[found >= 0]
    positions = found[found >= 0]
    counts = {STARS_WRITTEN: len(source_ids), STARS_FLAGGED: len(flagged),
              STARS_FOUND: len(positions)}
    del flagged, found
    if before_probes is not None:
        before_probes()
    found_records = rv_records[positions]  # read again by number, as kestran does
    for column in RV_VALUES:
        name, only_positive = column.name, column.when == "positive"
        values = found_records[column.member]
        # A signalling NaN raises the invalid-operation flag when it is compared or widened;
        # the NaN that results is the value, the flag is no news.
        with np.errstate(invalid="ignore"):
            rows = with_record[values > 0] if only_positive else with_record
            row[name][:] = np.nan
            row[name][rows] = values[values > 0] if only_positive else values
        masks[name] = np.ones(len(source_ids), dtype=bool)
        masks[name][rows] = False
    return counts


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
