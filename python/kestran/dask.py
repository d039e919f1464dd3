"""A star catalogue as a Dask DataFrame, each partition a range of star records read by the
worker that computes it:

>>> import kestran.dask
>>> stars = kestran.dask.read_stars("/shared/catalogue.stbk", rv_path="/shared/TESKAR_RV.data")
>>> stars.npartitions, stars.known_divisions
"""
import os

import dask.dataframe

from . import records
from .stars import empty_table, read_record_range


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

    A worker that cannot read its part raises the file's error (``FileNotFoundError``,
    ``PermissionError``, ``EOFError`` when the file has shrunk) from ``compute()``.

    >>> stars = kestran.dask.read_stars("stars.stbk", rv_path="TESKAR_RV.data",
    ...                                 stars_per_partition=500_000)
    >>> bright = stars[stars["mag_G"] < 10].compute()
    """
    stars_per_partition = int(stars_per_partition)
    if stars_per_partition < 1:
        raise ValueError(f"stars_per_partition must be 1 or more, not {stars_per_partition}")
    star_path = _path_for_workers(star_path)
    rv_path = None if rv_path is None else _path_for_workers(rv_path)
    count = _record_count(star_path)
    if rv_path is not None and os.path.exists(rv_path):
        records.check_file(rv_path)  # a directory fails here, not on every worker
    starts = list(range(0, count, stars_per_partition)) or [0]
    ranges = [(start, min(start + stars_per_partition, count)) for start in starts]
    divisions = (starts + [count - 1]) if count else [None, None]
    return dask.dataframe.from_map(_read_part, ranges, args=(star_path, rv_path),
                                   meta=empty_table(rv_path is not None),
                                   divisions=divisions, label="kestran-read-stars",
                                   enforce_metadata=False)


def _read_part(record_range, star_path, rv_path):
    start, stop = record_range
    return read_record_range(star_path, rv_path, "pandas", start, stop)


def _path_for_workers(path):
    """An absolute path, when this process sees the file; else as given, for the workers."""
    path = os.fspath(path)
    return os.path.abspath(path) if os.path.exists(path) else path


def _record_count(star_path):
    if os.path.exists(star_path):
        return records.record_count(star_path, records.STAR_RECORD)
    try:
        import distributed
        client = distributed.get_client()
    except (ImportError, ValueError):
        return records.record_count(star_path, records.STAR_RECORD)  # raises the error
    return client.submit(records.record_count, star_path, records.STAR_RECORD,
                         pure=False).result()
