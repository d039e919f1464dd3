"""check_rv: what makes the RV lookup miss records, as ``kestran --check-rv`` reports it, and
the warnings that read_stars gives when its RV file may have made it miss some.

Only neighbours are compared: a record is out of order when its id is smaller than that of
the record just before (unsigned), a duplicate when it is equal. Out of order records and a
partial last record make the lookup miss records; duplicate ids alone do not (on a file in
order the lookup finds every id that it holds), so they leave a file sound.
"""
from dataclasses import dataclass

import numpy as np

from . import records

LISTED = 10  # record numbers given for each kind of fault


class RVFileWarning(records.KestranWarning):
    """An RV file joined by read_stars is unsound (records out of order, a partial last
    record), or stars are flagged with RV data and none of them was found in it (it is
    empty, or of another catalogue)."""


def unsound(path, check):
    return RVFileWarning(f"{path}: unsound RV file, the lookup can miss records: "
                         f"{check.describe()}")


def none_found(star_path, flagged, rv_path, among=""):
    if flagged == 1:
        return RVFileWarning(f"{star_path}: 1 star{among} is flagged with RV data and it is "
                             f"not in {rv_path}: is it the RV file of another catalogue?")
    return RVFileWarning(f"{star_path}: {flagged} stars{among} are flagged with RV data and "
                         f"none of them is in {rv_path}: is it the RV file of another "
                         f"catalogue?")


def empty(star_path, flagged, rv_path, among=""):
    stars = "1 star" if flagged == 1 else f"{flagged} stars"
    return RVFileWarning(f"{star_path}: {stars}{among} "
                         f"{'is' if flagged == 1 else 'are'} flagged with RV data and "
                         f"{rv_path} is empty")


def join_warnings(rv, star_path, flagged, found, among=""):
    """The RVFileWarnings of a join of ``flagged`` stars, ``found`` of them, with the open RV
    file ``rv`` (a :class:`records.RecordFile`), in the order the kestran program says them.

    The order matters only when a flagged star was missed: a record found always holds the id
    sought, whatever the order of the file. So the file is read whole for its order only
    then; a partial last record is known from the size alone."""
    if not flagged:
        return []
    heard = []
    if found < flagged:
        check = (check_ids(rv.mapped()["source_id"], rv.partial_bytes) if not rv.regular
                 else scan_open(rv.rewound()))
    else:
        check = RVCheck(rv.total, 0, (), 0, (), rv.partial_bytes, rv.partial_bytes == 0)
    if not check.sound:
        heard.append(unsound(rv.path, check))
    if not found:
        # Not a byte in it: said as it is. A stream has no size that tells.
        said = empty if rv.regular and rv.size == 0 else none_found
        heard.append(said(star_path, flagged, rv.path, among))
    return heard


@dataclass(frozen=True)
class RVCheck:
    """The report of :func:`check_rv`. Record numbers count from 0; each ``*_first`` tuple
    holds the first 10 at most."""
    records: int
    out_of_order: int
    out_of_order_first: tuple
    duplicates: int
    duplicates_first: tuple
    partial_bytes: int
    sound: bool

    def describe(self):
        """What makes the file unsound, in words, or "" for a sound file."""
        faults = []
        if self.out_of_order:
            faults.append(f"1 record out of order, first at record {self.out_of_order_first[0]}"
                          if self.out_of_order == 1 else
                          f"{self.out_of_order} records out of order, first at records "
                          + ", ".join(map(str, self.out_of_order_first)))
        if self.partial_bytes:
            faults.append(f"a partial last record of {self.partial_bytes} "
                          f"byte{'' if self.partial_bytes == 1 else 's'}")
        return "; ".join(faults)


class _Tally:
    """The faults of a file's ids, given a block at a time in file order."""

    def __init__(self):
        self.records, self.previous = 0, None
        self.faults = {"out_of_order": [0, []], "duplicates": [0, []]}

    def add(self, ids):
        if ids.size == 0:
            return
        before = ids[:-1] if self.previous is None else np.concatenate(
            ([self.previous], ids[:-1]))
        after = ids[1:] if self.previous is None else ids
        offset = self.records + (1 if self.previous is None else 0)
        for name, fault in (("out_of_order", after < before), ("duplicates", after == before)):
            tally = self.faults[name]
            tally[0] += int(np.count_nonzero(fault))
            if len(tally[1]) < LISTED:
                tally[1].extend(int(number) + offset
                                for number in np.flatnonzero(fault)[:LISTED - len(tally[1])])
        self.previous = ids[-1]
        self.records += ids.size

    def result(self, partial_bytes):
        (late, late_first), (twins, twins_first) = (self.faults["out_of_order"],
                                                    self.faults["duplicates"])
        return RVCheck(self.records, late, tuple(late_first), twins, tuple(twins_first),
                       partial_bytes, sound=late == 0 and partial_bytes == 0)


def check_ids(ids, partial_bytes):
    """The check of an RV file whose ids, in file order, are ``ids`` (uint64)."""
    tally = _Tally()
    tally.add(np.asarray(ids, dtype=np.uint64))
    return tally.result(partial_bytes)


def check_rv(path):
    """Read an RV file once, in order and in little memory, and report what would make the
    lookup miss records, as ``kestran --check-rv`` does.

    >>> report = kestran.check_rv("TESKAR_RV.data")
    >>> report.sound, report.records, report.out_of_order_first
    (False, 6, (2, 5))

    Returns an :class:`RVCheck`: ``records`` (whole records), ``out_of_order`` (records whose
    id is smaller than the one before) and ``duplicates`` (equal to the one before) with the
    record numbers of the first 10 of each in ``out_of_order_first`` and
    ``duplicates_first`` (counting from 0), ``partial_bytes`` (after the last whole record,
    0 to 23) and ``sound``: no record out of order and no partial last record. Duplicate ids
    alone leave a file sound. A pipe or FIFO is read to its end.

    Raises ``FileNotFoundError`` for a path that names nothing and ``IsADirectoryError`` for
    a directory.
    """
    return scan(path)


def scan(path):
    """check_rv of the file at ``path``."""
    with open(records.check_file(path), "rb", buffering=0) as opened:
        return scan_open(opened)


def scan_open(opened):
    """check_rv of an open file, read from where it stands to its end a block at a time."""
    size = records.RV_RECORD.itemsize
    buffer = np.empty(records.READ_BYTES // size, dtype=records.RV_RECORD)
    tally = _Tally()
    while True:
        delivered = records.fill(opened, buffer.view(np.uint8))
        tally.add(buffer["source_id"][:delivered // size])
        if delivered < buffer.nbytes:
            return tally.result(delivered % size)
