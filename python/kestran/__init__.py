"""Load kestran's star catalogue conversions into pandas or astropy, every value exact.

>>> import kestran
>>> stars = kestran.convert("catalogue.stbk", rv_path="TESKAR_RV.data")   # pandas
>>> table = kestran.convert("catalogue.stbk", backend="astropy")
>>> again = kestran.read_csv("catalogue.csv")       # output that kestran wrote earlier

With astropy installed, importing kestran also registers ``format="kestran"`` (star files,
recognised by their ``.stbk`` suffix) and ``format="kestran.csv"`` with ``Table.read``.
"""
from .conversion import ConversionError, ProgramNotFoundError, convert
from .reader import COLUMNS, read_csv

from . import astropy_io

__all__ = ["COLUMNS", "ConversionError", "ProgramNotFoundError", "convert", "read_csv"]

try:
    astropy_io.register()
except ImportError:  # astropy is an optional extra
    pass
