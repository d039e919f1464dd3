"""The columns of a star table and the backends that hold it: the one list of them in the
package. Every reader, the FITS writer and the tests take them from here; a check run by CTest
(tests/schema/check_schema.py) holds them to the converter's own column table.

Each column shows one member of a star or RV record (the layouts of records.py). Its table
type follows from that member: the source id stays ``uint64`` and the proper motions 16-bit
integers (pandas's nullable ``Int16``, which keeps them integers where a cell is missing);
the scaled magnitudes and parallax, the doubles and the widened singles are ``float64``.
"""
from typing import NamedTuple, Optional

import numpy as np

from . import records


class Column(NamedTuple):
    name: str  # in the converter's header
    record: np.dtype  # records.STAR_RECORD or records.RV_RECORD
    member: str  # the field of that record it shows
    # When a value is there: "always", "flag_set" (the star's flag ``flag`` is set) or
    # "positive" (an RV value greater than zero); the RV columns also need the star's RV
    # record to be found.
    when: str = "always"
    flag: int = 0
    divisor: Optional[float] = None  # a stored integer divided by this is the value
    decimals: int = 0  # after the point in the converter's texts of single-precision values
    ucd: Optional[str] = None

    @property
    def member_dtype(self):
        """The numpy dtype of the stored record member."""
        return self.record.fields[self.member][0]

    @property
    def dtype(self):
        """The numpy dtype of the column in every table (pandas: see pandas_dtype)."""
        stored = self.member_dtype
        return stored.newbyteorder("=") if stored.kind in "iu" and self.divisor is None \
            else np.dtype(np.float64)

    @property
    def pandas_dtype(self):
        """The dtype name of the column in a pandas DataFrame."""
        name = self.dtype.name
        return name.capitalize() if self.when == "flag_set" and self.dtype.kind == "i" \
            else name


STAR, RV = records.STAR_RECORD, records.RV_RECORD
SCHEMA = (
    Column("source_id", STAR, "source_id"),
    Column("AD", STAR, "ra", ucd="pos.eq.ra;meta.main"),
    Column("Declinaison", STAR, "dec", ucd="pos.eq.dec;meta.main"),
    Column("mag_G", STAR, "g", divisor=1000.0),
    Column("mag_BP", STAR, "bp", "flag_set", records.IDPHOT_BP_MEAN_MAG, 1000.0),
    Column("mag_RP", STAR, "rp", "flag_set", records.IDPHOT_RP_MEAN_MAG, 1000.0),
    Column("parallaxe", STAR, "parallax", "flag_set", records.IDPARALLAX, 10.0),
    Column("PMRA", STAR, "pmra", "flag_set", records.IDPMRA),
    Column("PMDec", STAR, "pmdec", "flag_set", records.IDPMDEC),
    Column("VR", RV, "rv", decimals=4),
    Column("Teff", RV, "teff", "positive", decimals=2),
    Column("Rayon", RV, "radius", "positive", decimals=3),
    Column("Luminosite", RV, "luminosity", "positive", decimals=3),
)
BY_NAME = {column.name: column for column in SCHEMA}

# The columns in order: all 13 with an RV file, the first 9 (the star record's) without.
COLUMNS = tuple(column.name for column in SCHEMA)
STAR_COLUMNS = tuple(column.name for column in SCHEMA if column.record is STAR)
RV_COLUMNS = COLUMNS[len(STAR_COLUMNS):]


def columns(with_rv):
    return COLUMNS if with_rv else STAR_COLUMNS


INTEGER_COLUMNS = tuple(column.name for column in SCHEMA if column.dtype.kind in "iu")
REAL_COLUMNS = tuple(name for name in COLUMNS if name not in INTEGER_COLUMNS)
DTYPES = {column.name: column.dtype for column in SCHEMA}
PANDAS_DTYPES = {column.name: column.pandas_dtype for column in SCHEMA}
UCDS = {column.name: column.ucd for column in SCHEMA if column.ucd is not None}


class Backend(NamedTuple):
    name: str
    module: str  # imported to tell early whether the backend is installed
    readers: tuple  # the functions that give a table of this backend


# The tables that the readers give: read_stars reads into numpy itself, read_csv and convert
# parse text with pandas's or astropy's reader.
BACKENDS = {
    "pandas": Backend("pandas", "pandas", ("read_csv", "convert", "read_stars")),
    "astropy": Backend("astropy", "astropy.table", ("read_csv", "convert", "read_stars")),
    "numpy": Backend("numpy", "numpy", ("read_stars",)),
}


def backends(reader):
    """The backends that ``reader`` (a function's name) gives tables of."""
    return tuple(name for name, entry in BACKENDS.items() if reader in entry.readers)


def check_backend(backend, reader):
    """Fails early, before any reading starts, on a backend that ``reader`` does not give or
    whose library is missing."""
    known = backends(reader)
    if backend not in known:
        raise ValueError(f"{reader}: backend must be one of {', '.join(known)}, "
                         f"not {backend!r}")
    try:
        __import__(BACKENDS[backend].module)
    except ImportError as missing:
        raise ImportError(f"backend={backend!r} needs {backend}: install Debian's python3-"
                          f"{backend}, or pip install 'kestran[{backend}]'") from missing
