"""Whether a star file looks like something else than star records, judged from its first
bytes and its size alone, as the kestran program judges it. Only ever a warning: a real
catalogue may begin with any bytes, so nothing here refuses a file."""
from . import records

# The bytes looked at: the first four records, or fewer when the file holds fewer.
JUDGED_BYTES = 4 * records.STAR_RECORD.itemsize

# Each long enough that a star record, whose first bytes are a source id, is very unlikely to
# begin with it: gzip with its only method (deflate), bzip2 with its block size digit.
COMPRESSED = (
    (b"\x1f\x8b\x08", "gzip-compressed", "zcat"),
    (b"BZh", "bzip2-compressed", "bzcat"),
    (b"\xfd7zXZ\x00", "xz-compressed", "xzcat"),
    (b"\x28\xb5\x2f\xfd", "zstd-compressed", "zstdcat"),
    (b"PK\x03\x04", "like a zip archive", "unzip -p"),
    (b"PK\x05\x06", "like a zip archive", "unzip -p"),
)
TEXT_BYTES = frozenset(range(0x20, 0x7f)) | {ord("\t"), ord("\r"), ord("\n")}


def judge(first, size, name):
    """What the star file ``name`` looks like, in the words of kestran's warning, or None:
    ``first`` its first bytes (at least one whole record for a judgement), ``size`` all of
    its bytes."""
    first = bytes(first[:JUDGED_BYTES])
    if len(first) < records.STAR_RECORD.itemsize:
        return None
    for magic, looks, command in COMPRESSED:
        if first.startswith(magic) and (magic != b"BZh" or first[3:4] in b"123456789"):
            return f"{name} looks {looks}: {command} {name} | kestran -"
    if all(byte in TEXT_BYTES for byte in first) and (len(first) == JUDGED_BYTES
                                                       or b"\n" in first):
        return f"{name} looks like text (a CSV?), not star records of 39 bytes"
    if size % records.RV_RECORD.itemsize == 0 and size % records.STAR_RECORD.itemsize != 0:
        return (f"{name} looks like an RV file: its size is a multiple of 24 bytes, not of 39 "
                f"(is it the star file?)")
    return None
