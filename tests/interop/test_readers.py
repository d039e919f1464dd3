"""Loads the converter's CSV with the readers astronomers use (pandas, astropy, STILTS), each
with the settings that README.md documents, and checks what comes out: 13 numeric columns,
every cell equal to the number its text stands for, Nan/+Inf/-Inf as NaN and infinities,
empty fields as missing values, and source ids as exact 64-bit integers.

Run by run-interop, with KESTRAN_BINARY and KESTRAN_SAMPLE_DIR in the environment.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue_files as files  # noqa: E402

COLUMNS = files.COLUMNS


# ---- The reader settings, exactly as README.md gives them -------------------------------

def read_with_pandas(path):
    import pandas as pd
    return pd.read_csv(path, header=0, names=COLUMNS, na_values=["Nan"],
                       float_precision="round_trip")


def read_with_astropy(path):
    import numpy as np
    from astropy.io import ascii
    return ascii.read(path, format="no_header", delimiter=",", names=COLUMNS, data_start=1,
                      converters={"source_id": np.uint64})


def read_with_stilts(path, with_rv_file):
    """STILTS reads the CSV as it stands and hands the table back as a VOTable. Without the
    RV file the four last columns never hold a value, and STILTS makes string columns of
    them: parseDouble turns them into numbers (delcols would drop them)."""
    commands = [] if with_rv_file else [f"cmd=replacecol col{n} parseDouble(col{n})"
                                        for n in range(10, 14)]
    done = subprocess.run(["stilts", "tpipe", "ifmt=csv", f"in={path}", *commands,
                           "ofmt=votable-tabledata", "out=-"],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"stilts failed on {path}: {done.stderr}")
    return done.stdout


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


CASES = {}
WORK = None


def setUpModule():
    global WORK
    kestran = os.path.abspath(os.environ["KESTRAN_BINARY"])
    sample = os.path.abspath(os.environ["KESTRAN_SAMPLE_DIR"])
    WORK = tempfile.mkdtemp(prefix="kestran-interop-")
    without_rv = os.path.join(WORK, "no-rv-file-here")
    os.makedirs(without_rv)

    def add(name, star_path, working_directory, with_rv_file, stilts_ids=True):
        csv_path = files.convert(kestran, star_path, working_directory,
                                 os.path.join(WORK, name + ".csv"))
        CASES[name] = Case(name, star_path, csv_path, with_rv_file, stilts_ids)

    sample_stars = os.path.join(sample, "catalogue.stbk")
    add("sample", sample_stars, sample, True)
    add("sample-without-rv-file", sample_stars, without_rv, False)
    special = files.SPECIAL_VALUES.write(os.path.join(WORK, "special"), "special.stbk", True)
    add("special-values", special, os.path.dirname(special), True)
    add("special-values-without-rv-file", special, without_rv, False)
    high = files.HIGH_IDS.write(os.path.join(WORK, "high"), "high.stbk", True)
    add("high-ids", high, os.path.dirname(high), True, stilts_ids=False)


def tearDownModule():
    if WORK:
        shutil.rmtree(WORK, ignore_errors=True)


# ---- Checks shared by the readers -------------------------------------------------------

class ReaderChecks:
    """Each reader turns a converted file into (column names, per-column kinds, rows of Python
    values with None for a missing value); the checks below are the same for all readers."""

    # pandas has no missing value apart from NaN in a float column.
    missing_is_nan = False

    def load(self, case):
        raise NotImplementedError

    def cases(self):
        return CASES.values()

    def test_every_cell_is_the_number_its_text_stands_for(self):
        for case in self.cases():
            with self.subTest(case=case.name):
                names, kinds, rows = self.load(case)
                self.assertEqual(len(names), 13)
                self.assertEqual(len(rows), len(case.ids), "one row per star record")
                for column, kind in zip(names, kinds):
                    self.assertIn(kind, ("integer", "float", "single"),
                                  f"column {column} is not numeric")
                mismatches = []
                for row_number, (text_row, row) in enumerate(zip(case.rows, rows), start=1):
                    for column, kind, text, got in zip(COLUMNS, kinds, text_row, row):
                        if not self.matches(files.value_of_text(column, text), got, kind):
                            mismatches.append(f"row {row_number} {column}: text {text!r}, "
                                              f"read {got!r}")
                self.assertEqual(mismatches[:8], [], f"{len(mismatches)} cells differ")

    def test_source_ids_are_exact_64_bit_integers(self):
        for case in self.cases():
            with self.subTest(case=case.name):
                names, kinds, rows = self.load(case)
                self.assertEqual(kinds[0], "integer", "source_id must stay an integer column")
                self.assertEqual([row[0] for row in rows], case.ids)

    def test_special_texts_become_nan_and_infinities(self):
        case = CASES["special-values"]
        names, kinds, rows = self.load(case)
        stored = files.rv_column_values(case.star_path)
        checked = 0
        for row_number, (row, values) in enumerate(zip(rows, stored), start=1):
            for column, value in values.items():
                if value is None or math.isfinite(value):
                    continue
                got = row[COLUMNS.index(column)]
                with self.subTest(row=row_number, column=column, stored=value):
                    self.assertIsInstance(got, float)
                    if math.isnan(value):
                        self.assertTrue(math.isnan(got))
                    else:
                        self.assertEqual(got, value)
                checked += 1
        self.assertGreaterEqual(checked, 6, "the fixture lost its NaN and infinities")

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


class OutputLayout(unittest.TestCase):
    """What every reader has to cope with, checked on the raw text."""

    def test_rows_have_13_fields_and_the_header_9_or_13_names(self):
        for case in CASES.values():
            with self.subTest(case=case.name):
                self.assertEqual(case.header, COLUMNS if case.with_rv_file else COLUMNS[:9])
                self.assertEqual({len(row) for row in case.rows}, {13})
                with open(case.csv_path, "rb") as converted:
                    data = converted.read()
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "every line ends CR LF")


class Pandas(ReaderChecks, unittest.TestCase):
    missing_is_nan = True

    @classmethod
    def setUpClass(cls):
        try:
            import pandas  # noqa: F401
        except ImportError as missing:
            raise AssertionError("pandas is missing: run tools/install-build-deps interop "
                                 "(Debian package python3-pandas)") from missing

    def load(self, case):
        frame = read_with_pandas(case.csv_path)
        names = list(frame.columns)
        kinds = [integer_or_float(frame[name].dtype) for name in names]
        columns = [frame[name].tolist() for name in names]
        return names, kinds, [list(row) for row in zip(*columns)]


class Astropy(ReaderChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        try:
            import astropy  # noqa: F401
        except ImportError as missing:
            raise AssertionError("astropy is missing: run tools/install-build-deps interop "
                                 "(Debian package python3-astropy)") from missing

    def load(self, case):
        table = read_with_astropy(case.csv_path)
        names = list(table.colnames)
        kinds = [integer_or_float(table[name].dtype) for name in names]
        # A masked column gives None for its masked cells.
        columns = [table[name].tolist() for name in names]
        return names, kinds, [list(row) for row in zip(*columns)]


STILTS_KINDS = {"short": "integer", "int": "integer", "long": "integer",
                "float": "single", "double": "float"}


class Stilts(ReaderChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("stilts") is None:
            raise unittest.SkipTest("STILTS is not installed (Debian package stilts; "
                                    "tools/install-build-deps interop installs it): "
                                    "STILTS checks skipped")

    def cases(self):
        # STILTS has no unsigned 64-bit type: a file with an id of 2**63 or more is read with
        # a double column (README.md says so); the other files must keep their ids exact.
        return [case for case in CASES.values() if case.stilts_ids]

    def load(self, case):
        if not hasattr(case, "stilts"):
            case.stilts = self.parse_votable(read_with_stilts(case.csv_path, case.with_rv_file))
        names, kinds, rows = case.stilts
        # Without the RV file the header has 9 names for 13 fields: STILTS leaves the header
        # out and names the columns col1 to col13, in the order of the full header.
        expected_names = COLUMNS if case.with_rv_file else [f"col{n}" for n in range(1, 14)]
        self.assertEqual(names, expected_names)
        return names, kinds, rows

    @staticmethod
    def parse_votable(text):
        import numpy as np
        namespace = {"v": "http://www.ivoa.net/xml/VOTable/v1.3"}
        root = ElementTree.fromstring(text)
        fields = root.findall(".//v:FIELD", namespace)
        names = [field.get("name") for field in fields]
        kinds = [STILTS_KINDS.get(field.get("datatype"), "not numeric: " + field.get("datatype"))
                 for field in fields]
        rows = []
        for tr in root.findall(".//v:TR", namespace):
            row = []
            for kind, td in zip(kinds, tr.findall("v:TD", namespace)):
                text = td.text or ""
                if text == "":
                    row.append(None)
                elif kind == "integer":
                    row.append(int(text))
                elif kind == "single":
                    row.append(float(np.float32(text)))  # NaN, +Inf and -Inf included
                else:
                    row.append(float(text))
            rows.append(row)
        return names, kinds, rows


if __name__ == "__main__":
    unittest.main(verbosity=2)
