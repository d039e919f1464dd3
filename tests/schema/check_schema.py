#!/usr/bin/env python3
"""What other places state of the converter's columns, exit statuses and failure messages,
against the converter's own tables as print_facts prints them:
- the Python package's columns (python/kestran/schema.py): the names in order, each record
  member's type, when a value is written (and the flag bit that says so, which is one of
  records.py's flag constants), the decimals of the RV texts and the divisor of the scaled
  integers; and its exit statuses (python/kestran/conversion.py);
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
PYTHON_STATUSES = {"NOT_FOUND": "exit_not_found", "FAILURE_REPORT": "exit_after_failure"}


def dumped_facts(program):
    """print_facts' lines: columns, statuses (by name) and failure messages."""
    done = subprocess.run([program], capture_output=True, text=True, check=True)
    columns, statuses, messages = [], {}, []
    for line in done.stdout.splitlines():
        kind, *fields = line.split("\t")
        if kind == "column":
            name, member_type, form, when, flag, decimals, source, example = fields
            columns.append({"name": name, "type": member_type, "form": form, "when": when,
                            "flag": int(flag), "decimals": int(decimals), "from": source,
                            "example": example})
        elif kind == "status":
            number, name, _meaning = fields
            statuses[name] = int(number)
        elif kind == "message":
            messages.append(fields[2])
    return columns, statuses, messages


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
    dumped, statuses, messages = dumped_facts(sys.argv[1])
    if len(dumped) < 13 or len(statuses) < 4 or len(messages) < 14:
        sys.exit(f"check_schema: {sys.argv[1]} printed {len(dumped)} columns, {len(statuses)} "
                 f"statuses and {len(messages)} messages")
    found = (differences(dumped) + readme_differences(dumped) + status_differences(statuses)
             + message_differences(messages))
    for line in found:
        print(line, file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"schema.py, conversion.py, README.md, docs/failure-report.md and kestran-parallel.1 agree "
          f"with the converter on {len(dumped)} columns, {len(statuses)} statuses and "
          f"{len(messages)} messages")


if __name__ == "__main__":
    main()
