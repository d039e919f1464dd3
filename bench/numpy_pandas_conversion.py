#!/usr/bin/python3
"""What a user would write instead of kestran: the star file and the RV file read with numpy,
joined by a sorted search, written as CSV by pandas. The yardstick of the survey benchmark,
not a converter: its number texts are pandas's, not kestran's, and it trusts the RV file's
order.

    /usr/bin/python3 bench/numpy_pandas_conversion.py STAR_FILE RV_FILE OUT_CSV
"""
import sys

import numpy as np
import pandas as pd

STAR = np.dtype({"names": ["source_id", "ra", "dec", "flags", "parallax", "pmra", "pmdec",
                           "g", "bp", "rp"],
                 "formats": ["<u8", "<f8", "<f8", "u1", "<i2", "<i2", "<i2", "<i2", "<i2", "<i2"],
                 "offsets": [0, 8, 16, 24, 25, 27, 29, 31, 33, 35], "itemsize": 39})
RV = np.dtype({"names": ["source_id", "rv", "teff", "radius", "luminosity"],
               "formats": ["<u8", "<f4", "<f4", "<f4", "<f4"],
               "offsets": [0, 8, 12, 16, 20], "itemsize": 24})


def main(star_path, rv_path, out_path):
    stars = np.fromfile(star_path, dtype=STAR)
    rv = np.fromfile(rv_path, dtype=RV)
    flags = stars["flags"]

    def kept(values, bit, scale=None):
        values = values.astype(np.float32) / np.float32(scale) if scale else values
        return pd.Series(values).where((flags & bit) != 0)

    table = pd.DataFrame({
        "source_id": stars["source_id"], "AD": stars["ra"], "Declinaison": stars["dec"],
        "mag_G": stars["g"].astype(np.float32) / np.float32(1000),
        "mag_BP": kept(stars["bp"], 0x10, 1000), "mag_RP": kept(stars["rp"], 0x20, 1000),
        "parallaxe": kept(stars["parallax"], 0x01, 10),
        "PMRA": kept(stars["pmra"], 0x02).astype("Int16"),
        "PMDec": kept(stars["pmdec"], 0x04).astype("Int16")})
    at = np.searchsorted(rv["source_id"], stars["source_id"])
    at = np.minimum(at, len(rv) - 1)
    found = ((flags & 0x08) != 0) & (rv["source_id"][at] == stars["source_id"])
    record = rv[at]
    table["VR"] = pd.Series(record["rv"]).where(found)
    for name, field in (("Teff", "teff"), ("Rayon", "radius"), ("Luminosite", "luminosity")):
        table[name] = pd.Series(record[field]).where(found & (record[field] > 0))
    table.to_csv(out_path, index=False)


if __name__ == "__main__":
    main(*sys.argv[1:4])
