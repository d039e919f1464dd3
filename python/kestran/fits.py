"""write_fits: a star table as a FITS binary table that every FITS reader understands, its
missing cells as FITS's own nulls and no extra columns."""
import numpy as np

from .schema import UCDS

# Any 16-bit value can be a proper motion: the 16-bit columns are written 32 bits wide, with
# a null that no 16-bit value is.
WIDE_NULL = -2**31
BLOCK = 2880  # FITS's unit of headers and data
ROWS_PER_WRITE = 1 << 16  # rows turned into FITS's big-endian records at a time
# The keywords of the RV counts (FITS keywords have 8 characters at most).
COUNT_KEYWORDS = {"stars_written": ("NWRITTEN", "stars read"),
                  "stars_flagged_rv": ("NFLAGRV", "stars flagged with RV data"),
                  "stars_found_rv": ("NFOUNDRV", "flagged stars found in the RV file")}


def write_fits(stars, path, overwrite=False):
    """Write a table of :func:`kestran.read_stars`, :func:`kestran.convert` or
    :func:`kestran.read_csv` (pandas, astropy or numpy) as a FITS file of one binary table.

    - ``source_id`` is a signed 64-bit integer column when every id is below 2**63, which
      every FITS reader takes; only a table with an id of 2**63 or more gets the unsigned
      form, ``TZERO`` = 2**63, which some readers cannot take (see docs/python.md).
    - ``PMRA`` and ``PMDec`` are 32-bit integer columns whose missing cells hold their
      ``TNULL``, -2147483648, a value that no 16-bit proper motion can take.
    - The real columns are 64-bit floats, a missing cell a NaN. FITS has no other null for
      floats, so a stored NaN and a missing cell look alike in ``VR`` (in the other real
      columns a NaN is always one or the other).
    - ``AD`` and ``Declinaison`` carry their UCDs in ``TUCDn`` keywords (``TUCD2`` and
      ``TUCD3``), a convention that FITS readers of catalogues know; astropy's ``Table.read``
      gives them in the table's ``meta``.
    - The RV counts of a table read with an RV file go in the keywords ``NWRITTEN``,
      ``NFLAGRV`` and ``NFOUNDRV``.

    >>> stars = kestran.read_stars("catalogue.stbk", rv_path="TESKAR_RV.data")
    >>> kestran.write_fits(stars, "stars.fits", overwrite=True)

    The file is written a block of rows at a time, in little more memory than the table.
    Raises ``FileExistsError`` when ``path`` exists and ``overwrite`` is false.
    """
    columns, counts = _columns(stars)
    count = len(next(iter(columns.values()))[0]) if columns else 0
    fields, cards, offset = [], [], set()
    for number, (name, (values, mask)) in enumerate(columns.items(), start=1):
        kind, size = values.dtype.kind, values.dtype.itemsize
        extra = []
        if kind == "f":
            form, stored = "D", ">f8"
        elif kind == "u" and size == 8 and values.size and values.max() >= np.uint64(2**63):
            form, stored = "K", ">i8"
            extra.append(_card(f"TZERO{number}", 2**63, "unsigned: stored value + 2**63"))
            offset.add(name)
        elif kind == "i" and size <= 2:
            form, stored = "J", ">i4"
            extra.append(_card(f"TNULL{number}", WIDE_NULL, "missing"))
        elif kind in "iu" and size <= 8:
            form, stored = "K", ">i8"
        else:
            raise ValueError(f"column {name} of type {values.dtype} has no FITS form here")
        if not extra and kind != "f" and mask is not None and mask.any():
            raise ValueError(f"column {name} has missing cells and no null value in FITS")
        if name in UCDS:
            extra.append(_card(f"TUCD{number}", UCDS[name], "UCD"))
        cards += [_card(f"TTYPE{number}", name), _card(f"TFORM{number}", form)] + extra
        fields.append((name, stored))
    record = np.dtype(fields)
    header = [_card("XTENSION", "BINTABLE", "binary table"), _card("BITPIX", 8),
              _card("NAXIS", 2), _card("NAXIS1", record.itemsize, "bytes a row"),
              _card("NAXIS2", count, "rows"), _card("PCOUNT", 0), _card("GCOUNT", 1),
              _card("TFIELDS", len(fields))] + cards
    for key, (keyword, comment) in COUNT_KEYWORDS.items():
        if key in counts:
            header.append(_card(keyword, int(counts[key]), comment))
    primary = [_card("SIMPLE", True, "FITS"), _card("BITPIX", 8), _card("NAXIS", 0),
               _card("EXTEND", True)]
    with open(path, "wb" if overwrite else "xb") as out:
        out.write(_block(primary))
        out.write(_block(header))
        rows = np.empty(min(count, ROWS_PER_WRITE), dtype=record)
        for first in range(0, count, ROWS_PER_WRITE):
            part = rows[:min(ROWS_PER_WRITE, count - first)]
            last = first + len(part)
            for name, (values, mask) in columns.items():
                _store(part[name], values[first:last],
                       None if mask is None else mask[first:last], name in offset)
            out.write(part.tobytes())
        written = count * record.itemsize
        out.write(b"\0" * (-written % BLOCK))


def _store(field, values, mask, offset):
    """One column's rows in their FITS form: ids in the unsigned form offset by 2**63, missing
    cells as NaN or the null."""
    if offset:
        field[:] = (values ^ np.uint64(2**63)).view(np.int64)
        return
    field[:] = values
    if mask is not None:
        field[mask] = np.nan if values.dtype.kind == "f" else WIDE_NULL


def _card(keyword, value=None, comment=""):
    """An 80-character header card in FITS's fixed format."""
    if isinstance(value, bool):
        text = f"{'T' if value else 'F':>20}"
    elif isinstance(value, int):
        text = f"{value:>20}"
    else:
        text = "'" + f"{value.replace(chr(39), chr(39) * 2):<8}" + "'"
        text = f"{text:<20}"
    card = f"{keyword:<8}= {text}" + (f" / {comment}" if comment else "")
    if len(card) > 80 or not card.isascii():
        raise ValueError(f"header card too long or not ASCII: {card}")
    return f"{card:<80}"


def _block(cards):
    """Header cards, END and the blanks up to a whole 2880-byte block."""
    text = "".join(cards) + f"{'END':<80}"
    return (text + " " * (-len(text) % BLOCK)).encode("ascii")


def _columns(stars):
    """Column name to (values, mask of the missing cells or None), and the RV counts."""
    if hasattr(stars, "attrs") and hasattr(stars, "columns"):  # pandas
        columns = {}
        for name in stars.columns:
            column = stars[name]
            if isinstance(column.dtype, np.dtype):
                columns[name] = (column.to_numpy(), None)
            else:  # nullable integers
                mask = column.isna().to_numpy()
                columns[name] = (column.to_numpy(dtype=column.dtype.numpy_dtype, na_value=0),
                                 mask)
        return columns, dict(stars.attrs)
    names = stars.colnames if hasattr(stars, "colnames") else list(stars)
    columns = {name: (np.ma.getdata(stars[name]),
                      np.ma.getmask(stars[name]) if np.ma.is_masked(stars[name]) else None)
               for name in names}
    return columns, dict(getattr(stars, "meta", {}))
