"""The figures that the end-to-end scripts print for the record, never as a
check, one a line: "figure: NAME = VALUE UNIT", or "= not found" where the
run gave none. figures_summary.py reads them back."""

import os
import re

LINE = re.compile(r"^figure: (?P<name>.+?) = (?P<value>-?[0-9.]+|not found)(?: (?P<unit>.*))?$")


def show(name, value, unit, digits=1):
    text = "not found" if value is None else ("%.*f %s" % (digits, value, unit)).rstrip()
    print("figure: %s = %s" % (name, text), flush=True)


def show_load(when):
    """The machine's load average over the last minute, as a figure: what
    else the machine did moves the others."""
    show("load average (1 min) %s" % when, os.getloadavg()[0], "", 2)


def parse(line):
    """(name, value, unit) of a figure line, value None where not found;
    None for any other line."""
    match = LINE.match(line.strip())
    if not match:
        return None
    value = match.group("value")
    return match.group("name"), None if value == "not found" else float(value), match.group("unit") or ""
