#!/usr/bin/env python3
"""What other places state of the converter's record layouts, columns, exit statuses and
failure messages, against the converter's own tables as print_facts prints them:
- the record layouts (src/records/record_layout.inc): the Python package's numpy dtypes and
  flag constants (python/kestran/records.py), the tests' struct formats and flag constants
  (tests/python/star_records.py), and the manual page's record tables, record sizes and
  struct formats (kestran.1.in, FILE FORMATS): offsets, sizes, types and flag bits;
- the Python package's columns (python/kestran/schema.py): the names in order, each record
  member's type, when a value is written (and the flag bit that says so, which is one of
  records.py's flag constants), the decimals of the RV texts and the divisor of the scaled
  integers; its exit statuses and the class that convert gives each kind of warning
  (python/kestran/conversion.py);
- the exit statuses that kestran-parallel's manual page explains;
- README.md's table of columns: numbers, names and where each value comes from;
- the failure messages that docs/failure-report.md names.

usage: check_schema.py PRINT_FACTS_BINARY
Exits 77 (skipped) when numpy, which the package needs, is missing; under CI (CI=true) that
is a failure.
"""
import os
import re
import subprocess
import sys

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE_DIR, "python"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "python"))
import star_records  # noqa: E402  (the path above first)
try:
    from kestran import conversion, records, schema
except ImportError as missing:
    message = (f"check_schema: cannot import the kestran package ({missing}): install "
               f"Debian's python3-numpy (tools/install-build-deps does)")
    print(message, file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

# A stored integer of these text forms is a number of thousandths, or of tenths.
DIVISORS = {"magnitude": 1000.0, "parallax": 10.0}
FLAG_NAMES = {value: name for name, value in vars(records).items()
              if name.isupper() and isinstance(value, int) and value < 0x100}


# The package's names for kestran's exit statuses, by the converter's.
PYTHON_STATUSES = {"NOT_FOUND": "exit_not_found", "WARNED": "exit_warned",
                   "FAILURE_REPORT": "exit_after_failure"}


def dumped_facts(program):
    """print_facts' lines: record layouts ({"star": {"size": 39, "fields": [(name, offset,
    size, type), ...]}, "rv": ...}, "flags": {name: mask}), columns, statuses (by name) and
    failure messages."""
    done = subprocess.run([program], capture_output=True, text=True, check=True)
    layouts, columns, statuses, messages, kinds = {"flags": {}}, [], {}, [], []
    for line in done.stdout.splitlines():
        kind, *fields = line.split("\t")
        if kind == "record":
            layouts[fields[0]] = {"size": int(fields[1]), "fields": []}
        elif kind == "field":
            record, name, offset, size, member_type = fields
            layouts[record]["fields"].append((name, int(offset), int(size), member_type))
        elif kind == "flag":
            layouts["flags"][fields[0]] = int(fields[1])
        elif kind == "column":
            name, member_type, form, when, flag, decimals, source, example = fields
            columns.append({"name": name, "type": member_type, "form": form, "when": when,
                            "flag": int(flag), "decimals": int(decimals), "from": source,
                            "example": example})
        elif kind == "status":
            number, name, _meaning = fields
            statuses[name] = int(number)
        elif kind == "message":
            messages.append(fields[2])
        elif kind == "warning":
            kinds.append(fields[0])
    return layouts, columns, statuses, messages, kinds


def source_text(path):
    with open(os.path.join(SOURCE_DIR, path), encoding="utf-8") as file:
        return file.read()


def readme_differences(columns):
    """README.md's table under "## Columns": | number | `name` | from |."""
    text = source_text("README.md")
    section = text.split("\n## Columns\n", 1)
    if len(section) < 2:
        return ["README.md: no section '## Columns'"]
    rows = re.findall(r"^\| (\d+) \| `([^`]+)` \| ([^|]+?) \|$",
                      section[1].split("\n#", 1)[0], re.MULTILINE)
    got = [(int(number), name, source) for number, name, source in rows]
    want = [(number, column["name"], column["from"])
            for number, column in enumerate(columns, start=1)]
    found = [f"README.md's column row {row}, converter {column}"
             for row, column in zip(got, want) if row != column]
    if len(got) != len(want):
        found.append(f"README.md's columns: {len(got)} rows, converter {len(want)} columns")
    return found


def status_differences(statuses):
    """The package's names for statuses, and kestran-parallel(1)'s EXIT STATUS, which says
    what each of kestran's statuses means for it."""
    found = []
    page = source_text("docs/kestran-parallel.1.in")
    section = page.split("\n.SH EXIT STATUS\n", 1)[-1].split("\n.SH ", 1)[0]
    listed = [int(number) for number in re.findall(r"^\.TP\n\.B (\d+)$", section, re.MULTILINE)]
    if listed != sorted(statuses.values()):
        found.append(f"kestran-parallel.1.in's EXIT STATUS lists {listed}, converter "
                     f"{sorted(statuses.values())}")
    for python_name, name in PYTHON_STATUSES.items():
        got = getattr(conversion, python_name)
        if statuses.get(name) != got:
            found.append(f"conversion.py {python_name} = {got}, converter {name} = "
                         f"{statuses.get(name)}")
    return found


def warning_differences(kinds):
    """Every kind of warning has a class of its own file in the package, never the family's."""
    return [f"conversion.py gives the warning kind {kind} no class of its file"
            for kind in kinds if conversion.warning_class(kind) is records.KestranWarning]


def message_differences(messages):
    """Every EInOutError message that docs/failure-report.md names, after that class name or
    in the first column of its table of causes, is one of the converter's (a number in the
    unknown form as NNN)."""
    text = source_text("docs/failure-report.md")
    named = re.findall(r"EInOutError: ([A-Za-z]+(?:[ -][A-Za-z]+)*(?: : (?:NNN|\d{3,}))?)", text)
    for cell in re.findall(r"^\| (`[^|]*) \|", text, re.MULTILINE):
        named += [message.removeprefix("EInOutError: ")
                  for message in re.findall(r"`([^`]+)`", cell)
                  if not message.startswith("EOutOfMemory")]
    named = [re.sub(r" : \d{3,}$", " : NNN", message.strip()) for message in named]
    found = [f"docs/failure-report.md: '{message}' is no message of the converter"
             for message in sorted(set(named)) if message not in messages]
    if not named:
        found.append("docs/failure-report.md names no EInOutError message")
    return found


# A record member's type as numpy, struct and the manual page write it.
NUMPY_TYPES = {"uint64": "<u8", "float64": "<f8", "uint8": "|u1", "int16": "<i2",
               "uint16": "<u2", "float32": "<f4"}
STRUCT_TYPES = {"uint64": "Q", "float64": "d", "uint8": "B", "int16": "h", "uint16": "H",
                "float32": "f"}
PAGE_TYPES = {"uint64": "uint64", "float64": "double", "uint8": "uint8", "int16": "int16",
              "uint16": "uint16", "float32": "float"}


def flag_differences(where, module, flags):
    """Every flag constant of a Python module is the converter's flag of that name."""
    found = []
    names = [name for name, value in vars(module).items()
             if name.startswith(("ID", "HAS")) and isinstance(value, int)]
    for name in names:
        if flags.get(name) != getattr(module, name):
            found.append(f"{where} {name} = {getattr(module, name):#04x}, converter "
                         f"{flags.get(name, 'has no such flag')}")
    if not names:
        found.append(f"{where}: no flag constants")
    return found


def dtype_differences(where, dtype, layout):
    """The dtype's fields are the record's first fields, in order, at their offsets and of
    their types (what no column shows may be left out at the end); its size is the record's."""
    found = []
    got = sorted((offset, dtype.fields[name][0].str) for name in dtype.names
                 for offset in [dtype.fields[name][1]])
    want = [(offset, NUMPY_TYPES[member_type])
            for _name, offset, _size, member_type in layout["fields"]][:len(got)]
    if got != want:
        found.append(f"{where}: fields (offset, type) {got}, converter {want}")
    if dtype.itemsize != layout["size"]:
        found.append(f"{where}: {dtype.itemsize} bytes, converter {layout['size']}")
    return found


def struct_format(layout):
    return "<" + "".join(STRUCT_TYPES[member_type] for *_, member_type in layout["fields"])


def page_table_rows(table):
    """The rows under a tbl table's rule line, as lists of cells."""
    rows = table.split("\n_\n", 1)[-1].strip().split("\n")
    return [row.split("\t") for row in rows if row]


def page_bytes(cell):
    """The bytes of a row of the page's record tables: "0\\(en7" or "24", as (offset, size)."""
    first, _, last = cell.partition("\\(en")
    return int(first), int(last or first) - int(first) + 1


def page_differences(layouts):
    """kestran.1.in's FILE FORMATS: the tables of the star record, its flag byte and the RV
    record, the record sizes above them and the struct formats below; the sizes in FILES."""
    page = source_text("docs/kestran.1.in")
    section = page.split("\n.SH FILE FORMATS\n", 1)[-1].split("\n.SH ", 1)[0]
    tables = re.findall(r"^\.TS\n.*?\n(.*?)^\.TE$", section, re.MULTILINE | re.DOTALL)
    if len(tables) != 3:
        return [f"kestran.1.in's FILE FORMATS: {len(tables)} tables, not the star record's, "
                f"its flags' and the RV record's"]
    found = []
    for record, table in (("star", tables[0]), ("rv", tables[2])):
        got = [(*page_bytes(row[0]), row[1]) for row in page_table_rows(table)]
        want = [(offset, size, PAGE_TYPES[member_type])
                for _name, offset, size, member_type in layouts[record]["fields"]]
        if got != want:
            found.append(f"kestran.1.in's {record} record table: (offset, size, type) {got}, "
                         f"converter {want}")
    bits = []
    for row in page_table_rows(tables[1]):
        row_bits = [int(bit) for bit in row[0].split(", ")]
        bits += row_bits
        if int(row[1], 16) != sum(1 << bit for bit in row_bits):
            found.append(f"kestran.1.in's flag table: bits {row[0]} are not mask {row[1]}")
    want_bits = sorted(mask.bit_length() - 1 for mask in layouts["flags"].values())
    if sorted(bits) != want_bits:
        found.append(f"kestran.1.in's flag table: bits {sorted(bits)}, converter {want_bits}")
    sizes = [int(size) for size in re.findall(r"^(?:Star|RV) record, (\d+) bytes", section,
                                              re.MULTILINE)]
    formats = re.findall(r'struct\.Struct\("([^"]+)"\)', section)
    files = page.split("\n.SH FILES\n", 1)[-1].split("\n.SH ", 1)[0]
    for what, got in (("record sizes", sizes), ("struct formats", formats),
                      ("FILES' record sizes",
                       [int(size) for size in re.findall(r"(\d+) bytes each", files)])):
        want = [layouts[record]["size"] if what != "struct formats" else
                struct_format(layouts[record]) for record in ("star", "rv")]
        if got != want:
            found.append(f"kestran.1.in's {what}: {got}, converter {want}")
    return found


def layout_differences(layouts):
    found = (dtype_differences("records.py STAR_RECORD", records.STAR_RECORD, layouts["star"])
             + dtype_differences("records.py RV_RECORD", records.RV_RECORD, layouts["rv"])
             + flag_differences("records.py", records, layouts["flags"])
             + flag_differences("star_records.py", star_records, layouts["flags"]))
    for name, record in (("STAR", "star"), ("RV", "rv")):
        got = getattr(star_records, name).format
        if got != struct_format(layouts[record]):
            found.append(f"star_records.py {name} = {got!r}, converter "
                         f"{struct_format(layouts[record])!r}")
    return found + page_differences(layouts)


def differences(dumped):
    found = []
    names = [column["name"] for column in dumped]
    if list(schema.COLUMNS) != names:
        found.append(f"names: schema.py {list(schema.COLUMNS)}, converter {names}")
    for want in dumped:
        column = schema.BY_NAME.get(want["name"])
        if column is None:
            continue
        got = {"type": column.member_dtype.name, "when": column.when, "flag": column.flag,
               "decimals": column.decimals, "divisor": column.divisor}
        expected = {"type": want["type"], "when": want["when"],
                    "flag": want["flag"],
                    "decimals": want["decimals"], "divisor": DIVISORS.get(want["form"])}
        for key in got:
            if got[key] != expected[key]:
                found.append(f"{column.name} {key}: schema.py {got[key]!r}, converter "
                             f"{expected[key]!r}")
        if want["when"] == "flag_set" and want["flag"] not in FLAG_NAMES:
            found.append(f"{column.name}: flag {want['flag']:#04x} is none of records.py's "
                         f"flag constants {sorted(FLAG_NAMES.values())}")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    layouts, dumped, statuses, messages, kinds = dumped_facts(sys.argv[1])
    if (len(layouts) != 3 or len(dumped) < 13 or len(statuses) < 5 or len(messages) < 14
            or len(kinds) < 6):
        sys.exit(f"check_schema: {sys.argv[1]} printed {len(layouts) - 1} record layouts, "
                 f"{len(dumped)} columns, {len(statuses)} statuses, {len(messages)} messages "
                 f"and {len(kinds)} kinds of warnings")
    found = (layout_differences(layouts) + differences(dumped) + readme_differences(dumped)
             + status_differences(statuses) + message_differences(messages)
             + warning_differences(kinds))
    for line in found:
        print(line, file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"records.py, star_records.py, schema.py, conversion.py, README.md, kestran.1's record "
          f"tables, docs/failure-report.md and kestran-parallel.1 agree with the converter on "
          f"2 record layouts, {len(dumped)} columns, {len(statuses)} statuses, "
          f"{len(messages)} messages and {len(kinds)} kinds of warnings")


if __name__ == "__main__":
    main()
