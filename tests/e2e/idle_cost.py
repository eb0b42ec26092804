#!/usr/bin/python3
"""What a client costs while it is logged in and idle: the acceptance
suite's world (tests/e2e/acceptance.py) with the stand-in web service and
one client, b, which logs in and then has nothing to do. A measurement: it
prints, never asserts.

After b's login has settled, over a window of --seconds (60 by default):
  - b's CPU share of one core and its context switches a second, voluntary
    or not, summed over its threads, and the CPU shares of its sound server
    and of its virtual display (acceptance.COST_FIGURES);
  - for each name among b's threads (thread_costs.py: threads without a name
    of their own share the program's), how many there are, their CPU share
    and their wake-ups a second;
  - b's resident memory and the GL driver libraries it has loaded;
  - the new pictures that b's preview ("Your Webcam") painted a second;
  - the machine's load average before and after it, as the figures move
    with whatever else the machine does.
Then, after the window, so that their answers do not count in it: the login
check's (/102/) answer times, median and maximum, over about 30 asks by one
page, each a random while of up to a second after the last answer
(bridge_latency.py).

With --minimised, b's main window is minimised before the window (its
camera then pauses, as nothing shows or sends its picture).

Usage: idle_cost.py --build BUILD_DIR [--source SOURCE_DIR] [--seconds N] [--minimised]
A Release build gives the figures that count. Exits 77 (skipped) where no
network namespace can be made.
"""

import argparse
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import acceptance as suite  # noqa: E402
import call_measures  # noqa: E402
import figures  # noqa: E402

WINDOW_SECONDS = 60
SETTLE_SECONDS = 5
# About 30 asks, each a random while up to a second after the last answer.
ASK_SECONDS = 15
ASK_PAUSE_MS = 1000


def show_answer_times(client):
    answer = client.inside("/usr/bin/python3", os.path.join(HERE, "bridge_latency.py"), "--user",
                           client.user["UserName"], "--askers", "1", "--seconds", str(ASK_SECONDS), "--pause-ms",
                           str(ASK_PAUSE_MS), "--json").stdout
    result = json.loads(answer)
    over = " over %d answers, %d failed" % (result["answers"], result["failed"])
    for name, key in (("median", "p50_ms"), ("max", "max_ms")):
        figures.show("%s's /102/ when idle, %s" % (client.side, name), result.get(key), "ms" + over, 2)


def measure(scene, seconds, minimised):
    idle = scene.b
    scene.start_standin()
    idle.start()
    call_measures.log_in(scene, idle)
    if minimised:
        suite.minimise_webcam(idle)
    previews = call_measures.watch_previews([idle])
    time.sleep(SETTLE_SECONDS)
    figures.show_load("before the window")
    started, ended = suite.show_costs([idle], seconds, digits=2)
    figures.show_load("after the window")
    call_measures.show_preview_paints(previews, started, ended)
    show_answer_times(idle)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--seconds", type=float, default=WINDOW_SECONDS, help="the idle window measured")
    parser.add_argument("--minimised", action="store_true", help="minimise the client's main window first")
    options = parser.parse_args()
    return suite.run_in_scene(options.build, options.source,
                              lambda scene: measure(scene, options.seconds, options.minimised))


if __name__ == "__main__":
    sys.exit(main())
