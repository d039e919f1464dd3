"""The edge catalogue, written record by record with struct, and the numbers its CSV texts
stand for.

The record layouts are those of tests/support/star_records.py.
"""
import csv
import io
import os
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from star_records import HASRV, IDPMRA, LARGEST_SINGLE, RV, Star  # noqa: E402,F401

INTEGER_COLUMNS = {"source_id", "PMRA", "PMDec"}

NAN, INF = float("nan"), float("inf")
LOW, HIGH = -32768, 32767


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


EDGES = Catalogue(
    stars=[
        Star(0, ra=NAN, dec=INF, parallax=LOW, pmra=LOW, pmdec=LOW, g=LOW, bp=LOW, rp=LOW),
        Star(2**63 - 1, ra=-INF, dec=-0.0, parallax=HIGH, pmra=HIGH, pmdec=HIGH, g=HIGH,
             bp=HIGH, rp=HIGH),
        Star(2**63, ra=5e-324, dec=-1.7976931348623157e308),
        Star(2**64 - 1, ra=359.99999999999994, dec=0.1),
        Star(2**53 + 1, flags=0),  # every optional field empty
        Star(12345, flags=HASRV),  # flagged, but the RV file has no record of it
        Star(777, ra=-0.0, dec=2.5e-5, flags=HASRV | IDPMRA, pmra=0),
    ],
    rv_records=[
        (0, NAN, INF, NAN, -1.0),
        (2**63 - 1, INF, 1e20, 1e30, LARGEST_SINGLE),  # fixed texts of 10**20 to 10**38
        (2**63, -INF, 0.0, 2.5, 1e38),
        (2**64 - 1, -0.0, 5778.0, -0.0, 3.5),
        (777, 1e30, 1e-30, 0.0005, 1e25),
        (778, 1.0, 1.0, 1.0, 1.0),  # no star of this id
    ],
)


def expected_rows(csv_bytes):
    """kestran's CSV as rows of the numbers its texts stand for: None for an empty field, an
    int in the integer columns, else the correctly rounded double (float takes Nan, +Inf and
    -Inf as they are)."""
    rows = list(csv.reader(io.StringIO(csv_bytes.decode("ascii"), newline="")))
    from kestran import COLUMNS
    return [[None if text == "" else int(text) if name in INTEGER_COLUMNS else float(text)
             for name, text in zip(COLUMNS, row)]
            for row in rows[1:]]
