"""check_rv: what makes the RV lookup miss records, as ``kestran --check-rv`` reports it, and
the warning that read_stars gives when its RV file may have made it miss some.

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
    record), or stars are flagged with RV data and none of them was found in it."""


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


def scan(path, each_block=None):
    """check_rv, calling ``each_block`` (if given) on the ids of each block of records."""
    path = records.check_file(path)
    size = records.RV_RECORD.itemsize
    buffer = np.empty(records.READ_BYTES // size, dtype=records.RV_RECORD)
    tally = _Tally()
    with open(path, "rb", buffering=0) as opened:
        while True:
            delivered = records.fill(opened, buffer.view(np.uint8))
            ids = buffer["source_id"][:delivered // size]
            tally.add(ids)
            if each_block is not None:
                each_block(ids)
            if delivered < buffer.nbytes:
                return tally.result(delivered % size)
