"""A star catalogue as a Dask DataFrame, each partition a range of star records read by the
worker that computes it:

>>> import kestran.dask
>>> stars = kestran.dask.read_stars("/shared/catalogue.stbk", rv_path="/shared/TESKAR_RV.data")
>>> stars.npartitions, stars.known_divisions
"""
import os
import warnings

import dask.dataframe
import numpy as np

from . import records
from .bisection import find_records
from .rv_check import join_warnings
from .stars import RECORDS_PER_BLOCK, empty_table, read_record_range, star_file_warning


def read_stars(star_path, rv_path=None, stars_per_partition=1_000_000):
    """Lazily read a star file, joined with an RV file if given, as a ``dask.dataframe``.

    Partition n holds star records n x ``stars_per_partition`` onwards, read with
    :func:`kestran.read_stars` by the worker that computes it, which opens the files itself:
    on a cluster both paths must name the same files on every worker (a shared file system).
    Each star's RV record is looked up over the whole RV file, so the computed frame equals
    ``kestran.read_stars(star_path, rv_path)``: the same columns, dtypes, values and index
    (the record numbers).

    The star file is sized here, so ``divisions`` are known (the first record number of
    each partition, and the last record number); where this process cannot see the file, a
    worker of the current ``distributed`` client sizes it. An empty star file gives one
    empty partition, with unknown divisions.

    With an RV file that this process sees, the stars among the first 65,536 of the star file
    that are flagged with RV data are looked up in it here, once, and
    :class:`kestran.RVFileWarning` is given as :func:`kestran.read_stars` gives it of that
    join: when the file is unsound (its order read only when one of them is not found; a
    partial last record), and when none of them is in it (it is empty, or of another
    catalogue). Each partition maps the RV file and reads only the pages that its lookups
    probe. The partitions carry no RV counts in their ``attrs`` (pandas would hand one
    partition's on to the concatenated frame).

    The star file's warnings (:class:`kestran.StarFileWarning`: it looks like something
    else than star records, or bytes follow its last whole record) are given here too, as
    :func:`kestran.read_stars` gives them.

    The identity of the star file and of the RV file (device, inode, size, modification and
    change times) is taken here, and every partition checks that the files it opens are
    still those, before and after it reads them: a file replaced (say renamed over) or
    changed after this call, between two partitions or while one is read, raises
    :class:`kestran.StarFileChangedError` from ``compute()``, where the partitions would
    otherwise mix two files. Make the frame again after a file has changed.

    The files must be regular files: a pipe or FIFO raises ``ValueError`` (read it with
    :func:`kestran.read_stars`). A worker that cannot read its part raises the file's error
    (``FileNotFoundError``, ``PermissionError``, :class:`kestran.StarFileChangedError` when
    the star file has changed, :class:`kestran.ReadPastEndOfFileError` when it shrinks while
    the part is read) from ``compute()``.

    >>> stars = kestran.dask.read_stars("stars.stbk", rv_path="TESKAR_RV.data",
    ...                                 stars_per_partition=500_000)
    >>> bright = stars[stars["mag_G"] < 10].compute()
    """
    stars_per_partition = int(stars_per_partition)
    if stars_per_partition < 1:
        raise ValueError(f"stars_per_partition must be 1 or more, not {stars_per_partition}")
    star_path = _path_for_workers(star_path)
    rv_path = None if rv_path is None else _path_for_workers(rv_path)
    for path in (star_path, rv_path):
        if path is not None and os.path.exists(path) and records.is_stream(path):
            raise ValueError(f"{path} is a stream: a Dask frame reads its files in parts, "
                             f"from regular files (kestran.read_stars reads a stream)")
    count, identity = _on_a_worker(_size_and_identity, star_path)
    rv_identity = None if rv_path is None else _on_a_worker(_identity, rv_path)
    star_warning = None
    if os.path.exists(star_path):
        with records.RecordFile(star_path, records.STAR_RECORD, 0, 0, identity) as stars:
            star_warning = star_file_warning(stars)
    if star_warning is not None:
        warnings.warn(star_warning, stacklevel=2)
    # A star file that is not star records explains every other oddity: that alone is said.
    if rv_path is not None and os.path.exists(rv_path):
        # A directory fails here, not on every worker.
        _check_rv_file(star_path, rv_path, count, star_warning is None)
    starts = list(range(0, count, stars_per_partition)) or [0]
    ranges = [(start, min(start + stars_per_partition, count)) for start in starts]
    divisions = (starts + [count - 1]) if count else [None, None]
    return dask.dataframe.from_map(_read_part, ranges,
                                   args=(star_path, rv_path, identity, rv_identity),
                                   meta=empty_table(rv_path is not None),
                                   divisions=divisions, label="kestran-read-stars",
                                   enforce_metadata=False)


def _read_part(record_range, star_path, rv_path, identity, rv_identity):
    start, stop = record_range
    part = read_record_range(star_path, rv_path, "pandas", start, stop, warn=False,
                             identity=identity, rv_identity=rv_identity)
    part.attrs.clear()
    return part


def _check_rv_file(star_path, rv_path, count, say):
    """Warns (``say``) of the RV file as read_stars would of its join with the first block of
    the star file: the flagged stars of that block are looked up in the RV file, mapped, and
    the file is read whole for its order only when one of them is not found."""
    first = None
    if os.path.exists(star_path):
        with records.RecordFile(star_path, records.STAR_RECORD, 0,
                                min(count, RECORDS_PER_BLOCK)) as stars:
            first = stars.read_all()
    flagged = np.empty(0, np.uint64) if first is None else first["source_id"][
        first["flags"] & records.HASRV != 0]
    with records.RecordFile(rv_path, records.RV_RECORD) as rv:
        found = find_records(rv.mapped()["source_id"], flagged, rv.check_not_shorter)
        heard = join_warnings(rv, star_path, flagged.size, int(np.count_nonzero(found >= 0)),
                              f" of the first {len(first)}") if say and first is not None else []
        rv.check_unchanged()
    for warning in heard:
        warnings.warn(warning, stacklevel=3)


def _path_for_workers(path):
    """An absolute path, when this process sees the file; else as given, for the workers."""
    path = os.fspath(path)
    return os.path.abspath(path) if os.path.exists(path) else path


def _size_and_identity(star_path):
    """Whole star records, and the file's identity that every partition checks."""
    status = os.stat(records.check_file(star_path))
    return status.st_size // records.STAR_RECORD.itemsize, records.identity(status)


def _identity(path):
    """The file's identity that every partition checks."""
    return records.identity(os.stat(records.check_file(path)))


def _on_a_worker(function, path):
    """``function(path)`` here when this process sees the file, else on a worker of the
    current ``distributed`` client."""
    if os.path.exists(path):
        return function(path)
    try:
        import distributed
        client = distributed.get_client()
    except (ImportError, ValueError):
        return function(path)  # raises the error
    return client.submit(function, path, pure=False).result()
