#!/usr/bin/python3
"""The acceptance suite's figures over several runs: runs the suite N times
on one build, optionally held to some processors (the clients, their sound
servers, their displays and the browser all inherit that), and prints each
figure's minimum, median and maximum over the runs that gave it, with the
machine's load average before and after each run. A measurement: the figures
move with whatever else the machine does, so compare runs taken alike.

As root, on a Release build:
  /usr/bin/python3 tests/e2e/figures_summary.py --build build-release --runs 5 --cpus 0,1
      [--admin-peer PATH] [--source SOURCE_DIR]
Exits 1 where any run failed (its figures still count).
"""

import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import figures  # noqa: E402


def suite_command(options):
    command = ["/usr/bin/python3", os.path.join(HERE, "acceptance.py"), "--build", options.build]
    for name in ("source", "admin_peer"):
        if getattr(options, name):
            command += ["--" + name.replace("_", "-"), getattr(options, name)]
    return (["taskset", "-c", options.cpus] if options.cpus else []) + command


def run_once(command, collected):
    """Runs the suite, echoing its output; adds its figures to `collected`
    (name: (unit, values)); gives its exit status."""
    suite = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in suite.stdout:
        print("  " + line, end="", flush=True)
        figure = figures.parse(line)
        if figure:
            name, value, unit = figure
            entry = collected.setdefault(name, (unit.split(" over ")[0], []))
            if value is not None:
                entry[1].append(value)
    return suite.wait()


def print_table(collected, runs):
    width = max(len(name) for name in collected)
    print("%-*s %5s %9s %9s %9s" % (width, "figure (over %d runs)" % runs, "runs", "min", "median", "max"))
    for name, (unit, values) in collected.items():
        if values:
            print("%-*s %5d %9.1f %9.1f %9.1f %s" % (width, name, len(values), min(values), statistics.median(values),
                                                     max(values), unit))
        else:
            print("%-*s %5d %9s %9s %9s" % (width, name, 0, "-", "-", "-"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", help="the source tree")
    parser.add_argument("--admin-peer", help="the test peer for the admin stages (see acceptance.py)")
    parser.add_argument("--runs", type=int, default=5, help="how many runs of the suite")
    parser.add_argument("--cpus", help="the processors to hold each run to, as taskset takes them, e.g. 0,1")
    options = parser.parse_args()
    command = suite_command(options)
    collected = {}
    loads = {"load average (1 min) before a run": ("", []), "load average (1 min) after a run": ("", [])}
    failed = 0
    for run in range(1, options.runs + 1):
        before = os.getloadavg()[0]
        print("run %d of %d: %s" % (run, options.runs, " ".join(command)), flush=True)
        status = run_once(command, collected)
        after = os.getloadavg()[0]
        for (_, values), load in zip(loads.values(), (before, after)):
            values.append(load)
        failed += status != 0
        print("run %d: %s, load average %.2f before, %.2f after" % (run, "passed" if status == 0 else
                                                                    "FAILED (status %d)" % status, before, after),
              flush=True)
    print_table(dict(collected, **loads), options.runs)
    if failed:
        print("%d of %d runs failed" % (failed, options.runs))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
