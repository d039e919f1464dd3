"""The catalogues of the Python checks, written record by record with struct (the layouts of
star_records.py), the converter run on them, and the numbers its CSV texts stand for.

SPECIAL_VALUES and HIGH_IDS are the cases of the readers' checks (test_readers.py); EDGES
holds both in one file, for the package's own checks.
"""
import csv
import io
import math
import os
import subprocess
from dataclasses import dataclass, field

from kestran.schema import COLUMNS, INTEGER_COLUMNS
from star_records import (HASRV, IDPARALLAX, IDPMDEC, IDPMRA, LARGEST_SINGLE,  # noqa: F401
                          RV, STAR, Star)

RV_FILE_NAME = "TESKAR_RV.data"

NAN = float("nan")
INF = float("inf")
SMALLEST_SUBNORMAL = 5e-324
LARGEST_DOUBLE = 1.7976931348623157e308


@dataclass
class RvRecord:
    source_id: int
    rv: float = 12.5
    teff: float = 5778.0
    radius: float = 1.0
    luminosity: float = 1.0

    def pack(self):
        return RV.pack(self.source_id, self.rv, self.teff, self.radius, self.luminosity)


@dataclass
class Catalogue:
    stars: list
    rv_records: list = field(default_factory=list)

    def write(self, directory, star_name="edges.stbk", rv_name=RV_FILE_NAME):
        """The star file and, beside it, the RV file; their paths."""
        os.makedirs(directory, exist_ok=True)
        star_path = os.path.join(directory, star_name)
        with open(star_path, "wb") as out:
            out.write(b"".join(star.pack() for star in self.stars))
        # The RV file is kept in ascending unsigned order of the source id.
        ordered = sorted(self.rv_records, key=lambda record: record.source_id)
        rv_path = os.path.join(directory, rv_name)
        with open(rv_path, "wb") as out:
            out.write(b"".join(record.pack() for record in ordered))
        return star_path, rv_path


# Non-finite and extreme values in every field that can hold them, all ids below 2**63 so
# that every reader, STILTS included, can keep them as signed 64-bit integers.
SPECIAL_VALUES = Catalogue(
    stars=[
        Star(0, ra=NAN, dec=INF),
        Star(2**63 - 1, ra=-INF, dec=-0.0, flags=HASRV, g=-32768),
        Star(2**53 + 1, ra=SMALLEST_SUBNORMAL, dec=-LARGEST_DOUBLE, flags=HASRV | IDPMRA,
             pmra=-32768),
        Star(2**53 + 2, ra=359.99999999999994, dec=-90.0, flags=HASRV | IDPMDEC, pmdec=32767),
        Star(123456789012345678, flags=HASRV),  # flagged, but the RV file lacks its record
        Star(42, flags=0, g=32767),  # every optional field empty
        Star(7, ra=0.1, dec=2.5e-5, flags=HASRV | IDPARALLAX, parallax=-32768),
        # Every int16 extreme in every field: -32768 must not come back as a null.
        Star(11, parallax=-32768, pmra=-32768, pmdec=-32768, g=-32768, bp=-32768, rp=-32768),
        Star(12, parallax=32767, pmra=32767, pmdec=32767, g=32767, bp=32767, rp=32767),
        Star(777, ra=-0.0, dec=2.5e-5, flags=HASRV | IDPMRA, pmra=0),  # a proper motion of 0
    ],
    rv_records=[
        RvRecord(0, rv=NAN),
        RvRecord(2**63 - 1, rv=INF, teff=INF, radius=NAN, luminosity=-1.0),
        RvRecord(2**53 + 1, rv=-INF, teff=0.0, radius=2.5, luminosity=LARGEST_SINGLE),
        RvRecord(2**53 + 2, rv=-0.0, teff=1e-30, radius=1e30, luminosity=NAN),
        RvRecord(7, rv=-4e-05, teff=-0.0, radius=0.0005, luminosity=3.5),
        # Fixed texts of 21 and 39 digits before the point, among ordinary values.
        RvRecord(11, rv=1e20, teff=1e20, radius=1e38, luminosity=LARGEST_SINGLE),
        RvRecord(12, rv=-1e38, teff=1e30, radius=1e20, luminosity=1e38),
        RvRecord(777, rv=1e30, teff=1e-30, radius=-0.0, luminosity=1e25),
        RvRecord(8),  # no star of this id
    ],
)

# Ids at and above 2**63 need an unsigned 64-bit column; below 2**53 + 1 a double would do.
HIGH_IDS = Catalogue(
    stars=[Star(2**64 - 1), Star(2**63), Star(2**63 + 1, flags=HASRV), Star(2**53 + 1), Star(1),
           Star(0, flags=HASRV), Star(2**63 - 1)],
    # The largest id is found too: the bisection's last position.
    rv_records=[RvRecord(0, rv=1e20, luminosity=1e38), RvRecord(2**63 + 1, rv=-3.25),
                RvRecord(2**64 - 1, rv=-0.0, radius=-0.0, luminosity=3.5)],
)


def one_file(*catalogues):
    """The stars of the catalogues one after the other, and their RV records; an id that two
    of them give an RV record keeps the first, so that the lookup has one record to find."""
    rv_records = {}
    for catalogue in catalogues:
        for record in catalogue.rv_records:
            rv_records.setdefault(record.source_id, record)
    return Catalogue(stars=[star for catalogue in catalogues for star in catalogue.stars],
                     rv_records=list(rv_records.values()))


EDGES = one_file(SPECIAL_VALUES, HIGH_IDS)


def expected_rows(csv_bytes):
    """kestran's CSV as rows of the numbers its texts stand for: None for an empty field, an
    int in the integer columns, else the correctly rounded double (float takes Nan, +Inf and
    -Inf as they are)."""
    rows = list(csv.reader(io.StringIO(csv_bytes.decode("ascii"), newline="")))
    return [[value_of_text(name, text) for name, text in zip(COLUMNS, row)] for row in rows[1:]]


def ids_in_star_file(path):
    """The source ids of a star file, straight from its bytes."""
    with open(path, "rb") as star_file:
        data = star_file.read()
    return [STAR.unpack_from(data, offset)[0]
            for offset in range(0, len(data) - STAR.size + 1, STAR.size)]


def rv_column_values(star_path):
    """RA, DEC and the RV of each star of a star file with its RV file beside it, from the
    bytes: the values whose NaN and infinities the readers must give back."""
    with open(star_path, "rb") as star_file:
        stars = star_file.read()
    rv_path = os.path.join(os.path.dirname(star_path), RV_FILE_NAME)
    with open(rv_path, "rb") as rv_file:
        rv_data = rv_file.read()
    rv_by_id = {}
    for offset in range(0, len(rv_data) - RV.size + 1, RV.size):
        record = RV.unpack_from(rv_data, offset)
        rv_by_id.setdefault(record[0], record[1])
    values = []
    for offset in range(0, len(stars) - STAR.size + 1, STAR.size):
        source_id, ra, dec, flags = STAR.unpack_from(stars, offset)[:4]
        rv = rv_by_id.get(source_id) if flags & HASRV else None
        values.append({"AD": ra, "Declinaison": dec, "VR": rv})
    return values


def convert(kestran, star_path, working_directory, csv_path):
    """Runs the converter as a user would: standard output to a file; the RV file, if any, is
    the one in working_directory."""
    with open(csv_path, "wb") as out:
        done = subprocess.run([kestran, os.path.abspath(star_path)], cwd=working_directory,
                              stdout=out, stderr=subprocess.PIPE, check=False)
    if done.returncode != 0 or done.stderr:
        raise RuntimeError(f"{kestran} {star_path} ended with status {done.returncode}: "
                           f"{done.stderr.decode(errors='replace')}")
    return csv_path


def text_rows(csv_path):
    """The header and the rows of a converted file, as lists of field texts."""
    with open(csv_path, newline="", encoding="ascii") as converted:
        rows = list(csv.reader(converted))
    return rows[0], rows[1:]


def value_of_text(column, text):
    """What a field's text stands for: None when empty, an int for the integer columns, else
    the correctly rounded double (Python's float takes Nan, +Inf and -Inf as they are)."""
    if text == "":
        return None
    if column in INTEGER_COLUMNS:
        return int(text)
    return float(text)


def same_number(expected, got):
    if isinstance(expected, float) and math.isnan(expected):
        return isinstance(got, float) and math.isnan(got)
    return got == expected and not isinstance(got, bool)
