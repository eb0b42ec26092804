#!/usr/bin/env python3
"""Fails when what ships compiles test code, or could come to.

Two readings, each with its own reason:
- the compiler's dependency files of every production target's objects: no
  object was built from a file that includes GoogleTest (gtest/, gmock/) or a
  helper of testsupport/, however deeply it was included;
- the C and C++ files in the folders of those targets: none includes one
  either, so a test helper left beside production code is found before a
  production file comes to include it.

Usage: no_test_code_in_production.py --source DIR TARGET=BINARY_DIR=SOURCE_DIR...
Exits 77 (skipped) when a target has not been built yet and nothing else is
wrong: its dependency files do not exist before its build.
"""

import argparse
import os
import re
import sys

SKIPPED = 77
TEST_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]((gtest|gmock)/[^">]*|testsupport/[^">]*)[">]', re.MULTILINE)
SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp")


def depfile_paths(path):
    """The files a compiler's make-style dependency file names, after the object."""
    with open(path, encoding="utf-8", errors="replace") as file:
        text = file.read().replace("\\\n", " ")
    _, _, prerequisites = text.partition(": ")
    return prerequisites.split()


def is_test_code(path, source):
    parts = path.split(os.sep)
    if "gtest" in parts or "gmock" in parts:
        return True
    return path.startswith(os.path.join(source, "testsupport") + os.sep)


def compiled_test_code(target, binary_dir, source):
    """(found, built): the test files the target's objects were built from."""
    object_dir = os.path.join(binary_dir, "CMakeFiles", target + ".dir")
    found, built = [], False
    for folder, _, names in os.walk(object_dir):
        for name in names:
            if not name.endswith(".o.d"):
                continue
            built = True
            for dependency in depfile_paths(os.path.join(folder, name)):
                # Relative names are relative to where the target compiles.
                path = os.path.normpath(os.path.join(binary_dir, dependency))
                if is_test_code(path, source):
                    found.append("%s: %s" % (os.path.relpath(os.path.join(folder, name), binary_dir), path))
    return found, built


def is_test_file(name):
    stem = os.path.splitext(name)[0]
    return stem.endswith("_test")


def production_files(folders):
    """The C and C++ files below the folders, but their tests."""
    files = set()
    for folder in folders:
        for root, _, names in os.walk(folder):
            files.update(os.path.join(root, name) for name in names
                         if name.endswith(SOURCE_ENDINGS) and not is_test_file(name))
    return sorted(files)


def test_includes(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return ["%s includes %s" % (path, match.group(1)) for match in TEST_INCLUDE.finditer(file.read())]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("targets", nargs="+", help="TARGET=BINARY_DIR=SOURCE_DIR")
    args = parser.parse_args()
    source = os.path.normpath(args.source)

    faults, unbuilt, folders = [], [], set()
    for entry in args.targets:
        target, binary_dir, source_dir = entry.split("=")
        folders.add(os.path.normpath(source_dir))
        found, built = compiled_test_code(target, binary_dir, source)
        if not built:
            unbuilt.append(target)
        faults += ["%s compiles test code: %s" % (target, line) for line in found]
    for path in production_files(folders):
        faults += test_includes(path)

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("%d production targets, %d folders: no test code" % (len(args.targets), len(folders)))
    if unbuilt:
        print("not built yet, so not read: " + " ".join(unbuilt))
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
