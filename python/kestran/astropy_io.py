"""kestran's formats in astropy's unified I/O, registered when kestran is imported:

>>> from astropy.table import Table
>>> stars = Table.read("catalogue.stbk", format="kestran", rv_path="TESKAR_RV.data")
>>> stars = Table.read("catalogue.stbk")            # a .stbk file is recognised
>>> stars = Table.read("catalogue.csv", format="kestran.csv")
"""
import os

from .reader import read_csv
from .stars import read_stars

STAR_FILE_SUFFIX = ".stbk"


def read_star_file(star_path, rv_path=None):
    """Table reader for format="kestran": the star file read with read_stars, which gives
    the table that the kestran program's CSV would, without running it."""
    if hasattr(star_path, "read"):
        # Without format=, astropy opens the file to identify it and hands the file over;
        # read_stars reads by path (a pipe's path included).
        name = getattr(star_path, "name", None)
        if not isinstance(name, str) or not os.path.exists(name):
            raise TypeError("format='kestran' reads a star file by its path, not a file object")
        star_path = name
    return read_stars(star_path, rv_path=rv_path, backend="astropy")


def read_converted_csv(source):
    """Table reader for format="kestran.csv": a CSV that kestran wrote."""
    return read_csv(source, backend="astropy")


def is_star_file(origin, path, fileobj, *args, **kwargs):
    return (origin == "read" and isinstance(path, (str, os.PathLike))
            and os.fspath(path).lower().endswith(STAR_FILE_SUFFIX))


def register():
    from astropy.io import registry
    from astropy.table import Table

    # force: importing kestran again (a reload) must not fail on its own formats.
    registry.register_reader("kestran", Table, read_star_file, force=True)
    registry.register_identifier("kestran", Table, is_star_file, force=True)
    registry.register_reader("kestran.csv", Table, read_converted_csv, force=True)
