#!/usr/bin/python3
"""What a call costs: the acceptance suite's world (tests/e2e/acceptance.py),
both clients logged in, a calling b. A measurement: it prints, never asserts.

Once the call has settled, over a window of --seconds (20 by default), for
each client (acceptance.show_costs): its CPU share of one core, its context
switches a second (voluntary or not, over its threads), the CPU shares of its
sound server and of its virtual display, and for each name among its threads
(thread_costs.py) how many there are, their CPU share and their wake-ups a
second, its resident memory and the GL driver libraries it has loaded, and
the new pictures that its preview ("Your Webcam") painted a second; and the
machine's load average before and after the window, as
the figures move with whatever else the machine does. Nothing else reads
the clients' sound or windows meanwhile.

Then both microphones and both speakers are recorded over one window as in
the suite (call_measures.CallRecording): the mouth-to-ear delay of the tone
bursts each way and the mean of both (tones.py), and the latencies of each
client's sound streams as its sound server reports them.

Usage: call_cost.py --build BUILD_DIR [--source SOURCE_DIR] [--seconds N]
                    [--microphone-latency-ms N] [--minimised]
The microphones' queue (20 ms by default, as in the suite) sets how often the
capture stream is handed a block: 60 ms is nearer a real microphone's source.
With --minimised, every window of both clients is minimised once the call is
up, as a user who talks with the windows out of sight does.
A Release build gives the figures that count. Exits 77 (skipped) where no
network namespace can be made.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import acceptance as suite  # noqa: E402
import call_measures  # noqa: E402
import figures  # noqa: E402
from call_measures import WAYS  # noqa: E402

WINDOW_SECONDS = 20
# Sound and pictures flow from a second or two after the answer.
SETTLE_SECONDS = 5


def show_delays(scene):
    recording = call_measures.CallRecording(scene)
    spoken = time.time()
    time.sleep(suite.DELAY_RECORDING_SECONDS)
    until = time.time()
    # The last bursts' way to the speakers.
    time.sleep(call_measures.LONGEST_DELAY_SECONDS)
    recording.stop()
    delays = []
    for speaking, hearing in WAYS:
        delay = recording.delay_ms(speaking, hearing, spoken, until)
        figures.show("mouth-to-ear delay %s -> %s" % (speaking, hearing), delay, "ms", 0)
        delays.append(delay)
    figures.show("mouth-to-ear delay, mean of both ways", None if None in delays else statistics.mean(delays),
                 "ms", 0)
    suite.show_stream_latencies(scene)


def minimise_windows(client):
    display = client.display()
    for window in display.visible():
        display.minimise(window)


def measure(scene, seconds, minimised):
    call_measures.start_logged_in(scene)
    call_measures.Call(scene)
    time.sleep(SETTLE_SECONDS)
    if minimised:
        for client in (scene.a, scene.b):
            minimise_windows(client)
    previews = call_measures.watch_previews((scene.a, scene.b))
    time.sleep(1)  # the watchers find their windows
    figures.show_load("before the window")
    started, ended = suite.show_costs((scene.a, scene.b), seconds)
    figures.show_load("after the window")
    call_measures.show_preview_paints(previews, started, ended)
    show_delays(scene)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose clients run")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--seconds", type=float, default=WINDOW_SECONDS, help="the window the costs are taken over")
    parser.add_argument("--minimised", action="store_true", help="minimise both clients' windows once in the call")
    parser.add_argument("--microphone-latency-ms", type=int, default=suite.MICROPHONE_LATENCY_MS,
                        help="what the tone's player keeps queued on each microphone")
    options = parser.parse_args()
    suite.MICROPHONE_LATENCY_MS = options.microphone_latency_ms
    return suite.run_in_scene(options.build, options.source,
                              lambda scene: measure(scene, options.seconds, options.minimised))


if __name__ == "__main__":
    sys.exit(main())
