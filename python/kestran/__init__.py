"""Star catalogues in pandas, astropy, numpy and Dask, every value exact.

>>> import kestran
>>> stars = kestran.read_stars("catalogue.stbk", rv_path="TESKAR_RV.data")   # pandas
>>> table = kestran.read_stars("catalogue.stbk", backend="astropy")
>>> stars = kestran.convert("catalogue.stbk", rv_path="TESKAR_RV.data")  # through kestran
>>> again = kestran.read_csv("catalogue.csv")       # output that kestran wrote earlier

``read_stars`` reads the binary files itself, with numpy; ``convert`` runs the kestran
program and reads its CSV; both give the same table. ``check_rv`` checks an RV file, and
``write_fits`` writes a table as a FITS file that every FITS reader understands.
``kestran.dask.read_stars`` spreads a catalogue over a Dask cluster.

With astropy installed, importing kestran also registers ``format="kestran"`` (star files,
recognised by their ``.stbk`` suffix, read with ``read_stars``: ``rv_path=`` names the RV
file) and ``format="kestran.csv"`` with ``Table.read``. ``kestran.schema`` lists the columns,
their types and the backends.
"""
from .conversion import ConversionError, ProgramNotFoundError, convert
from .fits import write_fits
from .reader import read_csv
from .records import (KestranWarning, ReadPastEndOfFileError, StarFileChangedError,
                      StarFileWarning, StreamTooLongError)
from .rv_check import RVCheck, RVFileWarning, check_rv
from .schema import COLUMNS
from .stars import read_stars

from . import astropy_io

# Kept equal to project(kestran VERSION ...) in the top CMakeLists.txt; a test checks it.
__version__ = "1.2.0"

__all__ = ["COLUMNS", "ConversionError", "KestranWarning", "ProgramNotFoundError", "RVCheck",
           "RVFileWarning", "ReadPastEndOfFileError", "StarFileChangedError", "StarFileWarning",
           "StreamTooLongError", "check_rv", "convert", "read_csv", "read_stars", "write_fits",
           "__version__"]

try:
    astropy_io.register()
except ImportError:  # astropy is an optional extra
    pass
