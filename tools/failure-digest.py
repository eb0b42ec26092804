#!/usr/bin/python3
"""Prints, for every test that failed in a build's last CTest run, the lines
of its output that say why, so that the end of a long run's output names
each failure and its reason.

Usage: failure-digest.py BUILD_DIR
"""

import os
import re
import sys

# A test's own verdict first (the scripts' "FAILED:", GoogleTest's "Failure",
# a sanitizer's report), then any line that sounds like an error.
VERDICT = re.compile(r"^FAILED|Failure$|^\[  FAILED  \]|Sanitizer|Traceback|timed out")
REASON = re.compile(r"FAILED|Failure|Error|error:|Killed|Timeout")
LINES_PER_TEST = 4


def tests_by_name(log):
    """(name, output lines, verdict) of every test of a LastTest.log."""
    found = []
    for block in re.split(r"\n(?=\d+/\d+ Testing: )", log):
        heading = re.match(r"\d+/\d+ Testing: (.+)", block)
        if not heading:
            continue
        output = block.split("Output:\n", 1)[-1].split("<end of output>", 1)[0]
        verdict = "Test Passed." if "\nTest Passed." in block else "failed"
        found.append((heading.group(1).strip(), output.splitlines(), verdict))
    return found


def main():
    folder = os.path.join(sys.argv[1], "Testing", "Temporary")
    try:
        with open(os.path.join(folder, "LastTest.log"), errors="replace") as file:
            log = file.read()
    except FileNotFoundError:
        return 0
    failed = [(name, lines) for name, lines, verdict in tests_by_name(log) if verdict != "Test Passed."]
    for name, lines in failed:
        reasons = ([line for line in lines if VERDICT.search(line)] +
                   [line for line in lines if REASON.search(line) and not VERDICT.search(line)])
        reasons = reasons[:LINES_PER_TEST] or lines[-LINES_PER_TEST:]
        print("failed: %s" % name)
        for line in reasons:
            print("    " + line[:300])
    return 0


if __name__ == "__main__":
    sys.exit(main())
