"""The two binary record formats as numpy dtypes, and their files opened as memory maps.

Star record, 39 bytes, packed, little-endian: source id (uint64), RA and DEC (double), a byte
of flags, parallax x 10, PMRA, PMDEC, G, BP and RP magnitudes x 1000 (int16 each) and an
uint16 that nothing reads. RV record, 24 bytes: source id (uint64), RV, TEFF, RADIUS and
LUMINOSITY (single each).
"""
import errno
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


def map_records(path, dtype, start=0, stop=None):
    """Records ``start`` to ``stop`` of the file as a read-only memory map, read from disk
    only where they are used. A range with no record gives an empty array (a file of no
    whole record cannot be mapped)."""
    path = check_file(path)
    count = record_count(path, dtype)
    stop = count if stop is None else stop
    if stop > count:
        raise EOFError(f"{path}: holds {count} whole records, records {start} to {stop - 1} "
                       f"were asked for (has the file shrunk?)")
    if stop <= start:
        # Opened all the same, so that an unreadable file fails as it would when mapped.
        with open(path, "rb"):
            pass
        return np.empty(0, dtype=dtype)
    return np.memmap(path, dtype=dtype, mode="r", offset=start * dtype.itemsize,
                     shape=(stop - start,))
