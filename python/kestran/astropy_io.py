"""kestran's formats in astropy's unified I/O, registered when kestran is imported:

>>> from astropy.table import Table
>>> stars = Table.read("catalogue.stbk", format="kestran", rv_path="TESKAR_RV.data")
>>> stars = Table.read("catalogue.stbk")            # a .stbk file is recognised
>>> stars = Table.read("catalogue.csv", format="kestran.csv")
"""
import os

from .conversion import convert
from .reader import read_csv

STAR_FILE_SUFFIX = ".stbk"


def read_star_file(star_path, rv_path=None, executable=None):
    """Table reader for format="kestran": the star file through the kestran program."""
    if hasattr(star_path, "read"):
        # Without format=, astropy opens the file to identify it and hands the file over;
        # kestran needs the path.
        name = getattr(star_path, "name", None)
        if not isinstance(name, str) or not os.path.isfile(name):
            raise TypeError("format='kestran' reads a star file by its path, not a file object")
        star_path = name
    return convert(star_path, rv_path=rv_path, backend="astropy", executable=executable)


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
