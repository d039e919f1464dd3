"""Loads the converter's CSV with the readers astronomers use (pandas, astropy, STILTS), each
with the settings that docs/reading-csv.md documents, and checks what comes out: numeric columns,
every cell equal to the number its text stands for, Nan/+Inf/-Inf as NaN and infinities,
empty fields as missing values, and source ids as exact 64-bit integers.

STILTS, pandas and astropy are those of Debian (tools/install-build-deps python installs
them); a missing one fails under CI and is skipped with its reason elsewhere.
"""
import math
import os
import shutil
import subprocess
import tempfile
import textwrap

import pytest

import catalogues as files
from conftest import REPOSITORY, cannot_run, need
from kestran import schema

COLUMNS = list(schema.COLUMNS)


# ---- The recipes, copied from the guide ---------------------------------------------------

GUIDE = os.path.join(REPOSITORY, "docs", "reading-csv.md")
README = os.path.join(REPOSITORY, "README.md")


def guide_code_blocks(heading, document=GUIDE):
    """The fenced code blocks of the document's section under this heading line, up to the
    next heading of the same or a higher level, in order, with their indentation removed."""
    with open(document, encoding="utf-8") as guide:
        lines = guide.read().split("\n")
    level = len(heading) - len(heading.lstrip("#"))
    blocks, block = [], None
    for line in lines[lines.index(heading) + 1:]:
        stripped = line.strip()
        if block is not None:
            if stripped == "```":
                blocks.append(textwrap.dedent("\n".join(block)))
                block = None
            else:
                block.append(line)
        elif stripped.startswith("```"):
            block = []
        elif line.startswith("#") and len(line) - len(line.lstrip("#")) <= level:
            break
    return blocks


def recipe_directory(csv_path):
    """A fresh directory holding the converted file under the name the recipes use."""
    directory = tempfile.mkdtemp(dir=os.path.dirname(csv_path), prefix="recipe-")
    os.symlink(csv_path, os.path.join(directory, "stars.csv"))
    return directory


def run_python_recipe(heading, csv_path):
    """Runs the guide's COLUMNS block and the recipe under heading in the directory of
    stars.csv; gives back what the recipe calls `stars`."""
    (columns_block,) = guide_code_blocks("## The column names")
    (recipe,) = guide_code_blocks(heading)
    namespace = {}
    exec(columns_block, namespace)  # noqa: S102 - the guide's own text is what is tested
    assert namespace["COLUMNS"] == COLUMNS, "docs/reading-csv.md lists other column names"
    return run_block(recipe, csv_path, namespace)


def run_block(recipe, csv_path, namespace):
    """Runs a documented block in the directory of stars.csv; what it calls `stars`."""
    here = os.getcwd()
    os.chdir(recipe_directory(csv_path))
    try:
        exec(recipe, namespace)  # noqa: S102
    finally:
        os.chdir(here)
    return namespace["stars"]


def run_stilts_recipe(csv_path, with_rv_file):
    """Runs the guide's STILTS command for a file with or without the RV file, as a shell
    would, and opens the FITS file it writes."""
    from astropy.io import fits
    with_rv, without_rv = guide_code_blocks("## TOPCAT and STILTS")
    directory = recipe_directory(csv_path)
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", with_rv if with_rv_file else without_rv],
                          cwd=directory, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"the STILTS recipe failed on {csv_path}: {done.stderr}")
    with fits.open(os.path.join(directory, "stars.fits")) as hdus:
        table = hdus[1]
        return table.columns, table.header, table.data.copy()


# ---- The converted files ----------------------------------------------------------------

class Case:
    """One converted file: the star file it came from, and whether the RV file was there."""

    def __init__(self, name, star_path, csv_path, with_rv_file, stilts_ids):
        self.name = name
        self.star_path = star_path
        self.csv_path = csv_path
        self.with_rv_file = with_rv_file
        self.stilts_ids = stilts_ids  # every id below 2**63
        self.header, self.rows = files.text_rows(csv_path)
        self.ids = files.ids_in_star_file(star_path)


CASE_NAMES = ["sample", "sample-without-rv-file", "special-values",
              "special-values-without-rv-file", "high-ids"]


@pytest.fixture(scope="session")
def cases(kestran_binary, tmp_path_factory):
    kestran = kestran_binary
    sample = os.path.join(REPOSITORY, "sample")
    work = str(tmp_path_factory.mktemp("readers"))
    without_rv = os.path.join(work, "no-rv-file-here")
    os.makedirs(without_rv)
    converted = {}

    def add(name, star_path, working_directory, with_rv_file, stilts_ids=True):
        csv_path = files.convert(kestran, star_path, working_directory,
                                 os.path.join(work, name + ".csv"))
        converted[name] = Case(name, star_path, csv_path, with_rv_file, stilts_ids)

    sample_stars = os.path.join(sample, "catalogue.stbk")
    add("sample", sample_stars, sample, True)
    add("sample-without-rv-file", sample_stars, without_rv, False)
    special, _ = files.SPECIAL_VALUES.write(os.path.join(work, "special"), "special.stbk")
    add("special-values", special, os.path.dirname(special), True)
    add("special-values-without-rv-file", special, without_rv, False)
    high, _ = files.HIGH_IDS.write(os.path.join(work, "high"), "high.stbk")
    add("high-ids", high, os.path.dirname(high), True, stilts_ids=False)
    assert sorted(converted) == sorted(CASE_NAMES)
    return converted


# ---- The readers ------------------------------------------------------------------------

class Reader:
    """Each reader turns a converted file into (column names, per-column kinds, rows of Python
    values with None for a missing value); the checks below are the same for all readers."""

    # pandas has no missing value apart from NaN in a float column.
    missing_is_nan = False

    def require(self):
        """Fails (or skips, where allowed) when the reader is missing."""

    def load(self, case):
        raise NotImplementedError

    def expected_names(self, case):
        return COLUMNS

    def reads(self, case_name):
        return True

    def matches(self, expected, got, kind):
        if expected is None:
            return got is None or (self.missing_is_nan and isinstance(got, float)
                                   and math.isnan(got))
        if got is None:
            return False
        if kind == "single" and isinstance(expected, float):
            import numpy as np
            expected = float(np.float32(expected))
        if kind != "integer" and isinstance(got, int):
            return False
        if isinstance(expected, int) and not isinstance(got, int):
            # An integer in a float column (a column with empty fields) must be exact too.
            return float(expected) == got
        return files.same_number(expected, got)


def integer_or_float(dtype):
    return {"i": "integer", "u": "integer", "f": "float"}.get(dtype.kind, f"not numeric ({dtype})")


class Pandas(Reader):
    missing_is_nan = True

    def require(self):
        need("pandas")

    def load(self, case):
        import pandas as pd
        frame = run_python_recipe("## pandas", case.csv_path)
        names = list(frame.columns)
        kinds = [integer_or_float(frame[name].dtype) for name in names]
        # An Int16 column holds pd.NA where a field was empty.
        columns = [[None if value is pd.NA else value for value in frame[name].tolist()]
                   for name in names]
        return names, kinds, [list(row) for row in zip(*columns)]


class Astropy(Reader):
    def require(self):
        need("astropy")

    def load(self, case):
        table = run_python_recipe("## astropy", case.csv_path)
        names = list(table.colnames)
        kinds = [integer_or_float(table[name].dtype) for name in names]
        # A masked column gives None for its masked cells.
        columns = [table[name].tolist() for name in names]
        return names, kinds, [list(row) for row in zip(*columns)]


FITS_KINDS = {"I": "integer", "J": "integer", "K": "integer", "E": "single", "D": "float"}


class Stilts(Reader):
    # FITS has no null for floating point other than NaN.
    missing_is_nan = True

    def require(self):
        if shutil.which("stilts") is None:
            cannot_run("STILTS is not installed (Debian package stilts; "
                       "tools/install-build-deps python installs it)")

    def reads(self, case_name):
        # STILTS has no unsigned 64-bit type: a file with an id of 2**63 or more is read with
        # a double column (docs/reading-csv.md says so); the other files must keep their ids
        # exact.
        return case_name != "high-ids"

    def fits_of(self, case):
        if not hasattr(case, "fits"):
            case.fits = run_stilts_recipe(case.csv_path, case.with_rv_file)
        return case.fits

    def expected_names(self, case):
        # Without the RV file the recipe keeps the 9 columns that the header names.
        return list(schema.columns(case.with_rv_file))

    def load(self, case):
        columns, _, data = self.fits_of(case)
        names = [column.name for column in columns]
        kinds = [FITS_KINDS.get(column.format.lstrip("1"), f"not numeric: {column.format}")
                 for column in columns]
        cells = []
        for column, kind in zip(columns, kinds):
            values = data[column.name].tolist()
            if kind == "integer":
                cells.append([None if value == column.null else value for value in values])
            else:
                cells.append(values)
        return names, kinds, [list(row) for row in zip(*cells)]


READERS = {"pandas": Pandas(), "astropy": Astropy(), "stilts": Stilts()}


def reader_and_case(reader_names=READERS, case_names=CASE_NAMES):
    """Every pair of a reader and a converted file that the reader is expected to read."""
    return [pytest.param(reader, case, id=f"{reader}-{case}")
            for reader in reader_names for case in case_names if READERS[reader].reads(case)]


def loaded(reader_name, cases, case_name):
    reader = READERS[reader_name]
    reader.require()
    case = cases[case_name]
    return reader, case, reader.load(case)


# ---- Checks shared by the readers -------------------------------------------------------

@pytest.mark.parametrize("reader_name, case_name", reader_and_case())
def test_every_cell_is_the_number_its_text_stands_for(reader_name, case_name, cases):
    reader, case, (names, kinds, rows) = loaded(reader_name, cases, case_name)
    assert names == reader.expected_names(case)
    assert len(rows) == len(case.ids), "one row per star record"
    for column, kind in zip(names, kinds):
        assert kind in ("integer", "float", "single"), f"column {column} is not numeric"
    mismatches = []
    for row_number, (text_row, row) in enumerate(zip(case.rows, rows), start=1):
        for column, kind, text, got in zip(COLUMNS, kinds, text_row, row):
            if not reader.matches(files.value_of_text(column, text), got, kind):
                mismatches.append(f"row {row_number} {column}: text {text!r}, read {got!r}")
    assert mismatches[:8] == [], f"{len(mismatches)} cells differ"


@pytest.mark.parametrize("reader_name, case_name", reader_and_case())
def test_source_ids_are_exact_64_bit_integers(reader_name, case_name, cases):
    _, case, (_, kinds, rows) = loaded(reader_name, cases, case_name)
    assert kinds[0] == "integer", "source_id must stay an integer column"
    assert [row[0] for row in rows] == case.ids


@pytest.mark.parametrize("reader_name", list(READERS))
def test_special_texts_become_nan_and_infinities(reader_name, cases):
    _, case, (_, _, rows) = loaded(reader_name, cases, "special-values")
    stored = files.rv_column_values(case.star_path)
    wrong = []
    checked = 0
    for row_number, (row, values) in enumerate(zip(rows, stored), start=1):
        for column, value in values.items():
            if value is None or math.isfinite(value):
                continue
            got = row[COLUMNS.index(column)]
            same = isinstance(got, float) and (math.isnan(got) if math.isnan(value)
                                               else got == value)
            if not same:
                wrong.append(f"row {row_number} {column}: stored {value!r}, read {got!r}")
            checked += 1
    assert wrong == []
    assert checked >= 6, "the fixture lost its NaN and infinities"


@pytest.mark.parametrize("case_name", [case for case in CASE_NAMES if READERS["stilts"].reads(case)])
def test_sky_position_is_marked_for_topcat(case_name, cases):
    stilts = READERS["stilts"]
    stilts.require()
    columns, header, _ = stilts.fits_of(cases[case_name])
    ucds = {column.name: header.get(f"TUCD{number}")
            for number, column in enumerate(columns, start=1)}
    assert ucds["AD"] == "pos.eq.ra;meta.main"
    assert ucds["Declinaison"] == "pos.eq.dec;meta.main"


# ---- What every reader has to cope with, checked on the raw text -------------------------

@pytest.mark.parametrize("case_name", CASE_NAMES)
def test_rows_have_13_fields_and_the_header_9_or_13_names(case_name, cases):
    case = cases[case_name]
    assert case.header == list(schema.columns(case.with_rv_file))
    assert {len(row) for row in case.rows} == {13}
    with open(case.csv_path, "rb") as converted:
        data = converted.read()
    assert data.endswith(b"\r\n")
    assert data.count(b"\n") == data.count(b"\r\n"), "every line ends CR LF"


# ---- README's lines, on every converted file ------------------------------------------

@pytest.mark.parametrize("case_name", CASE_NAMES)
def test_the_readmes_lines_keep_every_column_in_its_place(case_name, cases):
    """README's Columns reads a file converted without the RV file (9 names over 13 fields)
    with plain pandas and with kestran.read_csv: the header's names, each over its own
    values, as kestran.read_csv reads them exactly."""
    need("pandas")
    import warnings

    import numpy as np
    import pandas as pd

    import kestran
    case = cases[case_name]
    exact = kestran.read_csv(case.csv_path)
    blocks = guide_code_blocks("## Columns", README)
    assert len(blocks) == 2, "README's Columns shows a pandas line and kestran.read_csv's"
    for block in blocks:
        with warnings.catch_warnings():
            # Plain pandas warns of the empty fields it leaves out.
            warnings.simplefilter("ignore", pd.errors.ParserWarning)
            stars = run_block(block, case.csv_path, {})
        assert list(stars.columns) == list(schema.columns(case.with_rv_file)), block
        assert isinstance(stars.index, pd.RangeIndex) and len(stars) == len(case.ids)
        assert stars["source_id"].tolist() == case.ids
        for name in stars.columns:
            # Plain pandas: "Nan" stays a text, and a 17-digit text may come back a unit in
            # the last place off; in its place all the same.
            got = pd.to_numeric(stars[name].replace("Nan", np.nan)).astype("float64")
            assert np.allclose(got, exact[name].astype("float64"), rtol=1e-15, atol=0,
                               equal_nan=True), (block, name)
