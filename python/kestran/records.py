"""The two binary record formats as numpy dtypes, and their files opened as memory maps.

Star record, 39 bytes, packed, little-endian: source id (uint64), RA and DEC (double), a byte
of flags, parallax x 10, PMRA, PMDEC, G, BP and RP magnitudes x 1000 (int16 each) and an
uint16 that nothing reads. RV record, 24 bytes: source id (uint64), RV, TEFF, RADIUS and
LUMINOSITY (single each).
"""
import errno
import mmap
import os

import numpy as np

STAR_RECORD = np.dtype({
    "names": ["source_id", "ra", "dec", "flags", "parallax", "pmra", "pmdec",
              "g", "bp", "rp"],
    "formats": ["<u8", "<f8", "<f8", "u1", "<i2", "<i2", "<i2", "<i2", "<i2", "<i2"],
    "offsets": [0, 8, 16, 24, 25, 27, 29, 31, 33, 35],
    "itemsize": 39,
})
RV_RECORD = np.dtype({
    "names": ["source_id", "rv", "teff", "radius", "luminosity"],
    "formats": ["<u8", "<f4", "<f4", "<f4", "<f4"],
    "offsets": [0, 8, 12, 16, 20],
    "itemsize": 24,
})

IDPARALLAX, IDPMRA, IDPMDEC, HASRV, IDBP, IDRP = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20


def check_file(path):
    """The path as a string; FileNotFoundError when it names nothing, IsADirectoryError
    for a directory, before anything is read."""
    path = os.fspath(path)
    if os.path.isdir(path):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    return path


def record_count(path, dtype):
    """Whole records in the file: the bytes of a trailing partial record belong to none."""
    return os.stat(check_file(path)).st_size // dtype.itemsize


class RecordMap:
    """Records ``start`` to ``stop`` - 1 of a file, memory-mapped read-only as ``records``:
    read from disk only where they are used. Pages read already can be given back
    (``release``), so that a pass over a large file does not keep all of it resident."""

    def __init__(self, path, dtype, start=0, stop=None):
        path = check_file(path)
        count = record_count(path, dtype)
        stop = count if stop is None else stop
        if stop > count:
            raise EOFError(f"{path}: holds {count} whole records, records {start} to "
                           f"{stop - 1} were asked for (has the file shrunk?)")
        with open(path, "rb") as opened:
            if stop <= start:  # nothing to map, but an unreadable file fails all the same
                self._map, self._first = None, 0
                self.records = np.empty(0, dtype=dtype)
                return
            begin = start * dtype.itemsize
            # A mapping starts on a boundary of the system's granularity.
            aligned = begin - begin % mmap.ALLOCATIONGRANULARITY
            self._map = mmap.mmap(opened.fileno(), stop * dtype.itemsize - aligned,
                                  access=mmap.ACCESS_READ, offset=aligned)
        self._first = begin - aligned
        self.records = np.frombuffer(self._map, dtype=dtype, count=stop - start,
                                     offset=self._first)

    def release(self, stop):
        """Gives back the whole pages that hold only records before record ``stop`` (of
        this map), where the system allows it; they are read again if used again."""
        if self._map is None or not hasattr(mmap, "MADV_DONTNEED"):
            return
        end = self._first + stop * self.records.dtype.itemsize
        end -= end % mmap.PAGESIZE
        if end > 0:
            self._map.madvise(mmap.MADV_DONTNEED, 0, end)
