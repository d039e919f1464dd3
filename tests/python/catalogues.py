"""The edge catalogue, written record by record with struct, and the numbers its CSV texts
stand for.

The record layouts are those of tests/support/star_records.py; the cases are those of the
reader checks (tests/interop/catalogue_files.py), special values and high ids in one file.
"""
import csv
import io
import os
import sys
from dataclasses import dataclass, field

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(TESTS, "support"))
sys.path.insert(0, os.path.join(TESTS, "interop"))
from star_records import RV  # noqa: E402
import catalogue_files as interop  # noqa: E402

INTEGER_COLUMNS = {"source_id", "PMRA", "PMDec"}


@dataclass
class Catalogue:
    stars: list
    rv_records: list = field(default_factory=list)  # (id, rv, teff, radius, luminosity)

    def write(self, directory, star_name="edges.stbk", rv_name="TESKAR_RV.data"):
        star_path = os.path.join(directory, star_name)
        with open(star_path, "wb") as out:
            out.write(b"".join(star.pack() for star in self.stars))
        rv_path = os.path.join(directory, rv_name)
        with open(rv_path, "wb") as out:
            out.write(b"".join(RV.pack(*record) for record in sorted(self.rv_records)))
        return star_path, rv_path


def one_file(*catalogues):
    """The stars of the catalogues one after the other, and their RV records; an id that two
    of them give an RV record keeps the first, so that the lookup has one record to find."""
    rv_records = {}
    for catalogue in catalogues:
        for record in catalogue.rv_records:
            rv_records.setdefault(record.source_id, (record.source_id, record.rv, record.teff,
                                                     record.radius, record.luminosity))
    return Catalogue(stars=[star for catalogue in catalogues for star in catalogue.stars],
                     rv_records=list(rv_records.values()))


EDGES = one_file(interop.SPECIAL_VALUES, interop.HIGH_IDS)


def expected_rows(csv_bytes):
    """kestran's CSV as rows of the numbers its texts stand for: None for an empty field, an
    int in the integer columns, else the correctly rounded double (float takes Nan, +Inf and
    -Inf as they are)."""
    rows = list(csv.reader(io.StringIO(csv_bytes.decode("ascii"), newline="")))
    from kestran import COLUMNS
    return [[None if text == "" else int(text) if name in INTEGER_COLUMNS else float(text)
             for name, text in zip(COLUMNS, row)]
            for row in rows[1:]]
