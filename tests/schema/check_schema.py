#!/usr/bin/env python3
"""The Python package's columns (python/kestran/schema.py) against the converter's own column
table, as print_columns dumps it: the names in order, each record member's type, when a value
is written (and the flag bit that says so, which is one of records.py's flag constants), the
decimals of the RV texts and the divisor of the scaled integers.

usage: check_schema.py PRINT_COLUMNS_BINARY
Exits 77 (skipped) when numpy, which the package needs, is missing; under CI (CI=true) that
is a failure.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "python"))
try:
    from kestran import records, schema
except ImportError as missing:
    message = (f"check_schema: cannot import the kestran package ({missing}): install "
               f"Debian's python3-numpy (tools/install-build-deps does)")
    print(message, file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

# A stored integer of these text forms is a number of thousandths, or of tenths.
DIVISORS = {"magnitude": 1000.0, "parallax": 10.0}
FLAG_NAMES = {value: name for name, value in vars(records).items()
              if name.isupper() and isinstance(value, int) and value < 0x100}


def dumped_columns(program):
    done = subprocess.run([program], capture_output=True, text=True, check=True)
    columns = []
    for line in done.stdout.splitlines():
        name, member_type, form, when, flag, decimals = line.split(" ")
        columns.append({"name": name, "type": member_type, "form": form, "when": when,
                        "flag": int(flag), "decimals": int(decimals)})
    return columns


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
    dumped = dumped_columns(sys.argv[1])
    if len(dumped) < 13:
        sys.exit(f"check_schema: {sys.argv[1]} printed {len(dumped)} columns")
    found = differences(dumped)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"schema.py agrees with the converter on {len(dumped)} columns")


if __name__ == "__main__":
    main()
