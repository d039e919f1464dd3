"""The two record formats written with struct, for the Python checks: one place in the tests
that knows the byte layout, apart from the package's own (python/kestran/records.py). Both
are the converter's layouts (src/records/record_layout.inc), which tests/schema checks them
against; the flag constants keep the converter's names.
"""
import struct
from dataclasses import dataclass

STAR = struct.Struct("<QddBhhhhhhH")
RV = struct.Struct("<Qffff")
assert STAR.size == 39 and RV.size == 24

IDPARALLAX, IDPMRA, IDPMDEC, HASRV = 0x01, 0x02, 0x04, 0x08
IDPHOT_BP_MEAN_MAG, IDPHOT_RP_MEAN_MAG = 0x10, 0x20
ALL_FLAGS = IDPARALLAX | IDPMRA | IDPMDEC | HASRV | IDPHOT_BP_MEAN_MAG | IDPHOT_RP_MEAN_MAG

LARGEST_SINGLE = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]


@dataclass
class Star:
    source_id: int
    ra: float = 45.0
    dec: float = -12.5
    flags: int = ALL_FLAGS
    parallax: int = 123
    pmra: int = -5
    pmdec: int = 7
    g: int = 12345
    bp: int = 13000
    rp: int = 11000

    def pack(self):
        # The last field is never interpreted: any value must leave the output alone.
        return STAR.pack(self.source_id, self.ra, self.dec, self.flags, self.parallax,
                         self.pmra, self.pmdec, self.g, self.bp, self.rp, 0xBEEF)
