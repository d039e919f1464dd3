"""Whether a star file looks like something else than star records, judged from its first
bytes, the values they hold and its size, as the kestran program judges it. Only ever a
warning: a real catalogue may begin with any bytes, so nothing here refuses a file."""
import math
import struct

from . import records

STAR_SIZE = records.STAR_RECORD.itemsize
RV_SIZE = records.RV_RECORD.itemsize
# The bytes looked at: the first fourteen records, or fewer when the file holds fewer. A tar
# archive's first header is 512 bytes long, its checksum counts them all.
JUDGED_BYTES = 14 * STAR_SIZE
TAR_HEADER_SIZE = 512
TAR_CHECKSUM = slice(148, 156)
# The values looked at: those of the first four records.
VALUED_RECORDS = 4
POSITION = struct.Struct("<dd")
POSITION_OFFSET = records.STAR_RECORD.fields["ra"][1]

# Each long enough that a star record, whose first bytes are a source id, is very unlikely to
# begin with it: gzip with its only method (deflate), bzip2 with its block size digit.
GZIP = ("gzip-compressed", "zcat")
ZIP = ("like a zip archive", "unzip -p")
MAGICS = (
    (b"\x1f\x8b\x08", GZIP),
    (b"BZh", ("bzip2-compressed", "bzcat")),
    (b"\xfd7zXZ\x00", ("xz-compressed", "xzcat")),
    (b"\x28\xb5\x2f\xfd", ("zstd-compressed", "zstdcat")),
    (b"PK\x03\x04", ZIP),
    (b"PK\x05\x06", ZIP),  # an empty archive
    (b"7z\xbc\xaf\x27\x1c", ("like a 7z archive", "7z x -so")),
)
LZMA = ("lzma-compressed", "lzcat")
TAR = ("like a tar archive", "tar -xOf")
NOT_STAR_RECORDS = ("does not look like star records (the positions in its first records are "
                    "no angles in any unit)")
ZEROS = "holds only zero bytes"
FITS_START = b"SIMPLE  ="


def no_position(value):
    """A right ascension or a declination that no position takes in degrees, radians or hours:
    not a number, far beyond a full turn, or so near zero without being zero that no measured
    or computed angle comes near (kestran's foreign_input.cpp says why these bounds)."""
    size = abs(value)
    return not math.isfinite(value) or size > 1e10 or 0 < size < 1e-30


def plausible_star(first, record):
    ra, dec = POSITION.unpack_from(first, record * STAR_SIZE + POSITION_OFFSET)
    return not no_position(ra) and not no_position(dec)


def single_bit(value):
    return value & (value - 1) == 0


def lzma_header(first):
    """The header of a .lzma file: the properties every tool writes by default, a dictionary
    of 2^n or 3 * 2^(n-1) bytes, a size unknown or below 256 GiB."""
    if len(first) < 13 or first[0] != 0x5D:
        return False
    dictionary, size = struct.unpack_from("<IQ", first, 1)
    return (dictionary >= 4096
            and (single_bit(dictionary) or (dictionary % 3 == 0 and single_bit(dictionary // 3)))
            and (size == 2**64 - 1 or size < 2**38))


def tar_checksum_verifies(first):
    """A tar header of any format (v7, ustar, GNU, pax) whatever its fields spell: bytes 148
    to 155 hold in octal, between blanks or NULs, the sum of the header's 512 bytes with those
    eight counted as blanks. Old tars summed the bytes as signed chars: that sum is taken
    too."""
    if len(first) < TAR_HEADER_SIZE:
        return False
    field = first[TAR_CHECKSUM].lstrip(b" ")
    digits = len(field) - len(field.lstrip(b"01234567"))
    if digits == 0 or field[digits:].strip(b" \0"):
        return False
    stored = int(field[:digits], 8)
    header = first[:TAR_CHECKSUM.start] + b" " * 8 + first[TAR_CHECKSUM.stop:TAR_HEADER_SIZE]
    signed_sum = sum(byte - 256 if byte >= 128 else byte for byte in header)
    return stored in (sum(header), signed_sum)


def only_zero_records(first):
    """Bytes that were never written (a preallocated or sparse file, a failed copy) read as
    stars at the origin: named before the values, which they pass."""
    whole = len(first) // STAR_SIZE * STAR_SIZE
    return whole > 0 and not any(first[:whole])


def archive_or_compressed(first):
    for magic, kind in MAGICS:
        if first.startswith(magic) and (magic != b"BZh" or first[3:4] in b"123456789"):
            return kind
    if lzma_header(first):
        return LZMA
    if first[257:262] == b"ustar":
        return TAR
    return None


def text_character(c):
    """A character of a table in text: printable, a tab or a line end; beyond ASCII, any but
    the controls, the surrogates and the noncharacters that end each plane."""
    return (0x20 <= c < 0x7f or c in (0x09, 0x0a, 0x0d)
            or (0xa0 <= c <= 0x10ffff and not 0xd800 <= c <= 0xdfff and c & 0xfffe != 0xfffe))


def utf8_characters(data, file_ends):
    """The characters of UTF-8 bytes, or None at a byte that is no UTF-8; a character cut by
    the end of the bytes looked at is taken as whole, unless the file ends there."""
    characters, at = [], 0
    while at < len(data):
        lead = data[at]
        length = (1 if lead < 0x80 else 2 if 0xc2 <= lead < 0xe0 else 3 if 0xe0 <= lead < 0xf0
                  else 4 if 0xf0 <= lead < 0xf5 else 0)
        if length == 0:
            return None
        c = lead if length == 1 else lead & (0x7f >> length)
        for follower in data[at + 1:at + length]:
            if follower & 0xc0 != 0x80:
                return None
            c = c << 6 | follower & 0x3f
        if at + length > len(data):
            return None if file_ends else characters
        characters.append(c)
        at += length
    return characters


def utf16_characters(data, big_endian, file_ends):
    """The characters of UTF-16 bytes, or None at a lone low surrogate or a high one followed
    by no low one; a surrogate pair cut by the end of the bytes is taken as whole, unless the
    file ends there (nor can it end inside a unit)."""
    if file_ends and len(data) % 2:
        return None
    units = struct.unpack(f"{'>' if big_endian else '<'}{len(data) // 2}H",
                          data[:len(data) // 2 * 2])
    characters, at = [], 0
    while at < len(units):
        c = units[at]
        if 0xd800 <= c < 0xdc00:
            if at + 1 == len(units):
                return None if file_ends else characters
            low = units[at + 1]
            if not 0xdc00 <= low <= 0xdfff:
                return None
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00)
            at += 1
        characters.append(c)
        at += 1
    return characters


def looks_like_text(first, size):
    """Text as a CSV or any table in text begins: in UTF-8 (ASCII alone or beyond it, with or
    without a byte order mark) or UTF-16 (by its byte order mark, or without one by the zero
    bytes of ASCII and Latin-1 in it); a first line longer than the bytes looked at counts
    when they are all there, and so does the whole of a file of less than a record, which
    holds no values to judge."""
    latin1_only = False
    file_ends = len(first) == size
    if first.startswith((b"\xff\xfe", b"\xfe\xff")):
        characters = utf16_characters(first[2:], first[0] == 0xfe, file_ends)
    elif len(first) >= 2 and (first[0] == 0) != (first[1] == 0):
        characters = utf16_characters(first, first[0] == 0, file_ends)
        latin1_only = True
    else:
        characters = utf8_characters(first[3:] if first.startswith(b"\xef\xbb\xbf") else first,
                                     file_ends)
    if characters is None or not all(map(text_character, characters)):
        return False
    if latin1_only and any(c >= 0x100 for c in characters):
        return False
    return (0x0a in characters or len(first) == JUDGED_BYTES
            or (file_ends and len(first) < STAR_SIZE))


def rv_ids_in_order(first):
    ids = [struct.unpack_from("<Q", first, at)[0]
           for at in range(0, len(first) - RV_SIZE + 1, RV_SIZE)]
    return ids == sorted(ids)


def fed_to_kestran(kind, name):
    """What the file looks like and the command that feeds its content to kestran."""
    looks, command = kind
    return f"{name} looks {looks}: {command} {name} | kestran -"


def judge(first, size, name):
    """What the star file ``name`` looks like, in the words of kestran's warning, or None:
    ``first`` its first bytes, whole records or not (an empty file is never named), ``size``
    all of its bytes. A file of less than a record is named by its first bytes alone: what
    it begins with, text."""
    first = bytes(first[:JUDGED_BYTES])
    if not first:
        return None
    # Before the values: a first member's name of 8 bytes or fewer leaves a position of zeros.
    if tar_checksum_verifies(first):
        return fed_to_kestran(TAR, name)
    whole_record = len(first) >= STAR_SIZE
    if whole_record and only_zero_records(first):
        return f"{name} {ZEROS}"
    # A first record that holds a position is a star record, whatever its bytes spell.
    if whole_record and plausible_star(first, 0):
        return None
    kind = archive_or_compressed(first)
    if kind is not None:
        return fed_to_kestran(kind, name)
    if first.startswith(FITS_START):
        return f"{name} looks like a FITS file, not star records of 39 bytes"
    if looks_like_text(first, size):
        return f"{name} looks like text (a CSV?), not star records of 39 bytes"
    if not whole_record:
        return None
    # An RV record read as a star record holds TEFF's bits in the high half of RA.
    rv_sized = size % RV_SIZE == 0
    if rv_sized and size % STAR_SIZE != 0:
        return (f"{name} looks like an RV file: its size is a multiple of 24 bytes, not of 39 "
                f"(is it the star file?)")
    records_valued = min(len(first) // STAR_SIZE, VALUED_RECORDS)
    if (not any(plausible_star(first, record) for record in range(records_valued))
            or (rv_sized and rv_ids_in_order(first))):
        return f"{name} {NOT_STAR_RECORDS}"
    return None
