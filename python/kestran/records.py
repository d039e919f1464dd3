"""The two binary record formats as numpy dtypes, and their files.

The layouts are the converter's (src/records/record_layout.inc; tests/schema checks these
against it): the star record's last field, which nothing reads, is left out of its dtype but
not of its size. The flag constants keep the converter's names.

The star file is read with ordinary reads. The RV file, which the lookup probes a few records
at a time, is mapped: only the pages probed are read, from the page cache that every process
shares. A mapped file that gets shorter kills the process with SIGBUS where its pages are
touched, which Python cannot catch: its size is looked at before each round of probes, and a
file found shorter raises ReadPastEndOfFileError as a short read does.
"""
import errno
import mmap
import os
import stat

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

IDPARALLAX, IDPMRA, IDPMDEC, HASRV = 0x01, 0x02, 0x04, 0x08
IDPHOT_BP_MEAN_MAG, IDPHOT_RP_MEAN_MAG = 0x10, 0x20

# Records read by one call: large enough that the system call costs nothing beside the copy,
# small enough to stay in the cache on the way to the columns.
READ_BYTES = 1 << 21
# The most bytes a stream (pipe, FIFO, device) may deliver: it is held whole in memory, and an
# endless one (/dev/zero) must end in an error soon, not in exhausting memory. 1 GiB, about
# 27 million stars, whose table takes about 3 GiB more; a larger catalogue is read from a
# regular file, which has no such limit.
STREAM_LIMIT = 1 << 30


class KestranWarning(UserWarning):
    """A result that is plainly wrong or incomplete although it was read: the warnings that
    the kestran program writes after its rows as ``kestran: warning: ...``."""


class StarFileWarning(KestranWarning):
    """The star file looks like something else than star records (compressed, an archive,
    text, FITS, an RV file, only zero bytes), or bytes follow its last whole record (it may be
    cut short)."""


class StarFileChangedError(OSError):
    """The star file, or the RV file, changed while it was read (its rows may mix two
    versions), or was replaced or changed after a Dask frame was made on it (its partitions
    would mix two files). ``path`` is the file's path."""

    AFTER_FRAME = "after_frame"
    WHILE_READ = "while_read"

    def __init__(self, path, when=AFTER_FRAME):
        if when == self.WHILE_READ:
            text = (f"{path} changed while it was read: the rows may mix two versions "
                    f"(size, modification or change time differ): read it again")
        else:
            text = (f"{path}: the file was replaced or changed after the Dask frame was "
                    f"made (device, inode, size, modification or change time differ): "
                    f"read it again")
        super().__init__(text)
        self.path, self.when = path, when  # not filename: OSError would print its own form

    def __reduce__(self):
        return type(self), (self.path, self.when)


class StreamTooLongError(ValueError):
    """A stream (pipe, FIFO, device) delivered more than ``STREAM_LIMIT`` bytes."""

    def __init__(self, path, limit):
        super().__init__(f"{path}: a stream of more than {limit} bytes (is it endless?): "
                         f"read a catalogue that large from a regular file")
        self.filename, self.limit = path, limit

    def __reduce__(self):
        return type(self), (self.filename, self.limit)


def identity(status):
    """What tells one file from another, and from itself changed: an ``os.stat`` result's
    device, inode, size, modification and change times."""
    return (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns,
            status.st_ctime_ns)


def written_between(before, after):
    """Whether a file open all along was written between two ``os.fstat`` results, as the
    kestran program tells it: its size or modification time moved, or its change time with
    its links the same (a rename over its name, or its removal, moves the change time of the
    open file alone: its bytes are those it had)."""
    return (before.st_size != after.st_size or before.st_mtime_ns != after.st_mtime_ns or
            (before.st_nlink == after.st_nlink and before.st_ctime_ns != after.st_ctime_ns))


class ReadPastEndOfFileError(EOFError):
    """A star or RV file holds fewer records than asked for: it got shorter since it was sized
    (the kestran program ends there with the report ``Read past end of file``, status 217).
    ``filename`` is the file's path, ``expected`` and ``read`` the record counts."""

    def __init__(self, path, expected, read):
        super().__init__(f"{path}: Read past end of file: {expected} records expected, the "
                         f"file ended after {read} (has it got shorter?)")
        self.filename, self.expected, self.read = path, expected, read

    def __reduce__(self):
        # Made again from its arguments: a Dask worker's error reaches the client pickled.
        return type(self), (self.filename, self.expected, self.read)


def check_file(path):
    """The path as a string; FileNotFoundError when it names nothing, IsADirectoryError
    for a directory, before anything is read."""
    path = os.fspath(path)
    if os.path.isdir(path):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    return path


def is_stream(path):
    """A pipe, FIFO, terminal or other device: read once, to its end, its size unknown."""
    return not stat.S_ISREG(os.stat(check_file(path)).st_mode)


def record_count(path, dtype):
    """Whole records in the file: the bytes of a trailing partial record belong to none."""
    return os.stat(check_file(path)).st_size // dtype.itemsize


def read_stream(opened, path):
    """All the bytes of a stream, up to STREAM_LIMIT."""
    data = bytearray()
    while True:
        chunk = opened.read(READ_BYTES)
        if not chunk:
            return data
        data += chunk
        if len(data) > STREAM_LIMIT:
            raise StreamTooLongError(path, STREAM_LIMIT)


def fill(opened, buffer):
    """Reads into the bytes of ``buffer`` until it is full or the file ends; the bytes read."""
    view = memoryview(buffer)
    done = 0
    while done < len(view):
        delivered = opened.readinto(view[done:])
        if not delivered:
            break
        done += delivered
    return done


class RecordFile:
    """Records ``start`` to ``stop`` - 1 of a file, read in order with ordinary reads, or all
    of them mapped (:meth:`mapped`).

    A regular file is sized once, when opened; a stream (pipe, FIFO, device) is read whole
    at once, whole records until its end, and can only be read from its first record.
    ``count`` is the number of records, ``size`` the file's bytes, ``total`` its whole
    records and ``partial_bytes`` the bytes after the last of them. With ``identity``, the
    open file must be that one (:func:`identity`), else StarFileChangedError; a regular file
    is stamped when opened, and :meth:`check_unchanged` after its last record tells whether
    it was written meanwhile. Use it in a ``with`` block."""

    def __init__(self, path, dtype, start=0, stop=None, identity=None):
        self.path, self.dtype, self.start = check_file(path), dtype, start
        self._file = open(self.path, "rb", buffering=0)
        self._identity = identity
        try:
            status = os.fstat(self._file.fileno())
            self.regular = stat.S_ISREG(status.st_mode)
            self._stamp = status if self.regular else None
            self.check_unchanged(status)
            self._held = self._held_bytes = None
            if stat.S_ISREG(status.st_mode):
                self.size = status.st_size
            else:
                if start:
                    raise ValueError(f"{self.path} is a stream: its records can be read "
                                     f"from the first only, not from record {start}")
                data = read_stream(self._file, self.path)
                self.size = len(data)
            total, self.partial_bytes = divmod(self.size, dtype.itemsize)
            self.total = total
            if not stat.S_ISREG(status.st_mode):
                self._held = np.frombuffer(data, dtype=dtype, count=total)
                self._held_bytes = data
            stop = total if stop is None else stop
            if stop > total:
                raise ReadPastEndOfFileError(self.path, stop, total)
            self.count = max(stop - start, 0)
            if self._held is None and self.count:
                self._file.seek(start * dtype.itemsize)
        except BaseException:
            self._file.close()
            raise

    def check_unchanged(self, status=None):
        """StarFileChangedError when the open file is not the one of ``identity``, or was
        written since it was opened."""
        status = os.fstat(self._file.fileno()) if status is None else status
        if self._identity is not None and identity(status) != tuple(self._identity):
            raise StarFileChangedError(self.path)
        if self._stamp is not None and written_between(self._stamp, status):
            raise StarFileChangedError(self.path, StarFileChangedError.WHILE_READ)

    def head(self, size):
        """The file's first ``size`` bytes at most, whole records or not, without moving."""
        size = min(size, self.size)
        if self._held is not None:
            return bytes(self._held_bytes[:size])
        return os.pread(self._file.fileno(), size, 0)

    def mapped(self):
        """All the whole records as a read-only array over the file mapped in memory (a
        stream's records as held): nothing is read until an element is looked at, and then
        only its page. Look at them only after :meth:`check_not_shorter`."""
        if self._held is not None:
            return self._held[:self.total]
        if self.total == 0:  # a mapping of no byte is refused
            return np.empty(0, dtype=self.dtype)
        records = np.memmap(self._file, dtype=self.dtype, mode="r", shape=(self.total,))
        # The probes jump about the file: reading ahead of them would read pages for nothing.
        advise = getattr(records._mmap, "madvise", None)
        if advise is not None and hasattr(mmap, "MADV_RANDOM"):
            advise(mmap.MADV_RANDOM)
        return records

    def check_not_shorter(self):
        """ReadPastEndOfFileError when the file has got shorter than its whole records: a
        page of :meth:`mapped` past its new end would end the process with SIGBUS."""
        if self._held is None and self.total:
            size = os.fstat(self._file.fileno()).st_size
            if size < self.total * self.dtype.itemsize:
                raise ReadPastEndOfFileError(self.path, self.total, size // self.dtype.itemsize)

    def rewound(self):
        """The open file, at its first byte, for reads of its own."""
        self._file.seek(0)
        return self._file

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self._file.close()

    def blocks(self, records_per_block):
        """The records, in arrays of at most ``records_per_block``; each array is valid until
        the next one is asked for (the same buffer is read into again)."""
        if self._held is not None:
            for first in range(0, self.count, records_per_block):
                yield self._held[first:first + records_per_block]
            return
        buffer = np.empty(min(records_per_block, self.count), dtype=self.dtype)
        for first in range(0, self.count, records_per_block):
            block = buffer[:min(records_per_block, self.count - first)]
            self._read_into(block, first)
            yield block

    def read_all(self):
        """All the records, in one array of their own."""
        if self._held is not None:
            return self._held[:self.count].copy()
        records = np.empty(self.count, dtype=self.dtype)
        step = max(READ_BYTES // self.dtype.itemsize, 1)
        for first in range(0, self.count, step):
            self._read_into(records[first:first + step], first)
        return records

    def _read_into(self, block, first):
        wanted = block.nbytes
        delivered = fill(self._file, block.view(np.uint8))
        if delivered < wanted:
            raise ReadPastEndOfFileError(self.path, self.start + self.count,
                                         self.start + first + delivered // self.dtype.itemsize)
