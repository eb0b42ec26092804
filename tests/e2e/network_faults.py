#!/usr/bin/python3
"""The network fault table: the acceptance suite's call between a and b,
and one row per fault on the path between them, each made both ways for a
window (path_faults.py) and followed by a few seconds without it. A
measurement: it prints, never asserts.

Rows (--rows picks them by name):
  none      no fault: the figures' floor
  loss2, loss5, loss10, loss20
            that share of the datagrams lost at random
  bursts    losses in bursts: a bad state entered at 1 % of the datagrams
            and left at 20 %, losing all of them (5 % on average, in bursts
            of 5 datagrams, about 0.3 s of a call)
  jitter    each datagram held 50 +/- 30 ms (mean and standard deviation of a
            normal distribution, drawn per datagram): they reorder
  delay200  each datagram held 200 ms
  outage8, outage20, outage26, outage29, outage31, outage40
            nothing passes for 8 s ... 40 s: the call's 30 s rule keeps the
            call through 29 s and ends it, told on both sides, from 31 s
  oneway35  nothing of a's reaches b for 35 s; b's datagrams reach a

Columns:
  heard     the share of the partner's tone bursts that each speaker played
            (a's tone in b's speaker, then b's in a's) over the window, their
            arrival looked for around the delay after the window
  steps     the same for the stepped tone in the gaps of a's tone bursts
            (tones.py, call_measures.speak_stepped_tones), in b's speaker:
            the share of it played at the frequency sent, which the
            concealment of a lost packet, repeating the last sound, does not
            flatter as it does a steady tone
  delay     the mouth-to-ear delay of the bursts, mean of both ways, during
            the window (looked for around the delay after it) and in the
            seconds after it (tones.py)
  pic/s     new pictures a second in a's and b's remote windows over the
            window: picture_watch.py reads each window back through its
            virtual display whenever the display reports it painted, and
            counts the pictures whose pixels differ from the last
  gap       the longest stretch without a new picture in either window, from
            the window's start until the end of the seconds after it
  pic back  from the window's end to the first new picture in both windows
  tone back the bursts due at a speaker after the window that it missed
            before the first it played, the more of both ways: 0 where the
            tone was back at once (the bursts come 0.5 to 1.25 s apart)
  redundant the frames that the hearing side played from the redundancy
            blocks of the packets after lost ones (PartialAudioRedundant),
            from the row's start to its end
  lost      the unresolved losses: twice running, the hearing side found no
            packet to play, and played silence (PartialAudioUnresolvedLoss);
            the cut after the row adds about 15 (see the row without fault)
  concealed the frames that the hearing side filled with the codec's
            concealment (PartialAudioConcealed)
  call      whether the call is still on after the row; where it ended, the
            next rows are measured on a new call (placed once both sides wrote
            the statistics of the last one, and once its pictures flow)
A side writes the statistics of the stream it received only once the stream
has been silent for 5 s during a call: after each row that leaves the call
on, the path is cut both ways until both have (call_measures.close_streams),
and the next row begins SETTLE_SECONDS after the cut. After the table, each
call's statistics as both clients wrote them at its end (b's user closes
the window showing a to end the last one).

--camera-noise puts camera-like noise on both clients' test pictures: a
picture then spans about 3.3 datagrams instead of 1.1, and the audio that
rides in its bundle is lost with any of them.

Usage: network_faults.py --build BUILD_DIR [--source SOURCE_DIR]
                         [--rows NAME,...] [--seconds N] [--queue-program PATH]
                         [--camera-noise]
The rows that hold datagrams need net-fault-queue, which test builds make: for
a Release build, --queue-program names a test build's. A Release build gives
the figures that count. Exits 77 (skipped) where no network namespace can be
made.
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
import path_faults  # noqa: E402
from call_measures import WAYS, Call  # noqa: E402

FAULT_SECONDS = 10
AFTER_SECONDS = 6
NEW_CALL_PAUSE_SECONDS = 2
# A new call's pictures may take a while (see the call back in real_networks.py).
PICTURES_SECONDS = 30
SETTLE_SECONDS = 3
BURSTS = {"enter_bad": 0.0105, "leave_bad": 0.2, "loss_bad": 1}


def lose(share):
    return lambda faults: faults.lose(share)


def hold(**settings):
    return lambda faults: faults.hold(**settings)


def cut(faults):
    faults.cut()


def cut_toward(side):
    return lambda faults: faults.cut_toward(side)


def nothing(_faults):
    pass


# Name, the fault's title, how to make it, its window (None: --seconds), whether it needs net-fault-queue.
ROWS = [
    ("none", "none", nothing, None, False),
    ("loss2", "loss 2 %", lose(0.02), None, False),
    ("loss5", "loss 5 %", lose(0.05), None, False),
    ("loss10", "loss 10 %", lose(0.10), None, False),
    ("loss20", "loss 20 %", lose(0.20), None, False),
    ("bursts", "bursts, 5 %", hold(**BURSTS), None, True),
    ("jitter", "50 +/- 30 ms", hold(delay_ms=50, jitter_ms=30), None, True),
    ("delay200", "delay 200 ms", hold(delay_ms=200), None, True),
    ("outage8", "outage 8 s", cut, 8, False),
    ("outage20", "outage 20 s", cut, 20, False),
    ("outage26", "outage 26 s", cut, 26, False),
    ("outage29", "outage 29 s", cut, 29, False),
    ("outage31", "outage 31 s", cut, 31, False),
    ("outage40", "outage 40 s", cut, 40, False),
    ("oneway35", "a>b cut 35 s", cut_toward("b"), 35, False),
]

COLUMNS = "%-13s %5s %5s %5s %6s %6s %5s %5s %6s %8s %9s %9s %5s %5s %5s %9s %5s  %s"


def percent(share):
    return "-" if share is None else "%.0f%%" % (100 * share)


def number(value, digits=0):
    return "-" if value is None else "%.*f" % (digits, value)


def mean_or_none(values):
    return None if None in values else statistics.mean(values)


def most_or_none(values):
    return None if None in values else max(values)


class Table:
    def __init__(self, scene, rows, seconds, queue_program):
        self.scene = scene
        self.rows = rows
        self.seconds = seconds
        self.queue_program = queue_program
        self.watches = {}
        self.faults = None
        self.call = None
        self.calls = []  # (call, names of its rows)

    def ensure_call(self):
        """The call under way; a new one where the last ended."""
        if self.call is not None and not self.call.end_signs():
            return
        if self.call is not None:
            self.call.wait_for_statistics()
            time.sleep(NEW_CALL_PAUSE_SECONDS)
        self.call = Call(self.scene)
        self.calls.append((self.call, []))
        try:
            call_measures.expect_pictures_flow(self.watches, PICTURES_SECONDS)
        except AssertionError as missing:
            print("(the new call: %s)" % missing, flush=True)
        time.sleep(SETTLE_SECONDS)

    def measure(self, name, title, make, seconds):
        self.ensure_call()
        self.calls[-1][1].append(name)
        marks = call_measures.log_marks(self.scene)
        recording = call_measures.CallRecording(self.scene)
        make(self.faults)
        start = time.time()
        time.sleep(seconds)
        self.faults.clear()
        end = time.time()
        time.sleep(AFTER_SECONDS)
        after = time.time()
        recording.stop()
        laters = [recording.delay_ms(speaking, hearing, end, after) for speaking, hearing in WAYS]
        heard = [recording.heard(speaking, hearing, start, end, later)
                 for (speaking, hearing), later in zip(WAYS, laters)]
        steps = recording.steps_heard("a", "b", start, end, laters[0])
        during = mean_or_none([recording.delay_ms(speaking, hearing, start, end, later)
                               for (speaking, hearing), later in zip(WAYS, laters)])
        later = mean_or_none(laters)
        rates = [self.watches[side].rate(start, end) for side in ("a", "b")]
        gap = max(watch.longest_gap(start, after) for watch in self.watches.values())
        firsts = [watch.first_picture(end) for watch in self.watches.values()]
        picture_back = most_or_none([None if first is None or first > after else first - end for first in firsts])
        missed = most_or_none([recording.bursts_missed(speaking, hearing, end, after) for speaking, hearing in WAYS])
        ended = self.call.end_signs(start, "the fault began")
        if not ended:
            call_measures.close_streams(self.scene, self.faults)
        counts = call_measures.stream_counts(self.scene, marks)
        # By way: what the hearing side counted of the speaking side's stream.
        streams = [counts[hearing][name] for name in ("PartialAudioRedundant", "PartialAudioUnresolvedLoss",
                                                      "PartialAudioConcealed") for _, hearing in WAYS]
        print(COLUMNS % (title, percent(heard[0]), percent(heard[1]), percent(steps),
                         number(during), number(later),
                         number(rates[0], 1), number(rates[1], 1), number(gap, 1), number(picture_back, 2),
                         number(missed), *[number(count) for count in streams],
                         "ended: " + "; ".join(ended) if ended else "on"), flush=True)
        if not ended:
            time.sleep(SETTLE_SECONDS)

    def run(self):
        call_measures.speak_stepped_tones(self.scene)
        self.watches = call_measures.start_world(self.scene)
        self.faults = path_faults.PathFaults(self.scene, self.queue_program)
        print("camera noise: %s" % ("on" if self.scene.camera_noise else "off"))
        figures.show_load("before the table")
        print(COLUMNS % ("fault", "heard", "", "steps", "delay", "after", "pic/s", "", "gap", "pic back",
                         "tone back", "redundant", "", "lost", "", "concealed", "", "call"))
        print(COLUMNS % ("", "a>b", "b>a", "a>b", "ms", "ms", "a", "b", "s", "s", "missed", "a>b", "b>a", "a>b", "b>a",
                         "a>b", "b>a", ""), flush=True)
        for name, title, make, seconds, needs_queue in self.rows:
            if needs_queue and not self.faults.can_hold():
                print(COLUMNS % (title, *[""] * 16, "skipped: no net-fault-queue at %s (--queue-program names a "
                                 "test build's)" % self.queue_program), flush=True)
                continue
            self.measure(name, title, make, seconds or self.seconds)
        figures.show_load("after the table")
        if not self.call.end_signs():
            call_measures.end_call_from_b(self.scene, self.call)
        self.print_statistics()

    def print_statistics(self):
        names = ("VideoPlayedCounter", "VideoLateCounter", "VideoDecoderErrCnt", "SessionDuration")
        for number_of_call, (call, rows) in enumerate(self.calls, 1):
            call.wait_for_statistics()
            for side in ("a", "b"):
                block = call.statistics(side)
                print("call %d (rows %s), %s's statistics: %s" % (
                    number_of_call, ", ".join(rows), side,
                    ", ".join("%s %g" % (name, suite.statistics_number(block, name)) for name in names)), flush=True)


def main():
    names = [row[0] for row in ROWS]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--rows", default=",".join(names), help="the rows to measure, of: " + ", ".join(names))
    parser.add_argument("--seconds", type=float, default=FAULT_SECONDS, help="the window of the rows other than "
                        "outages")
    parser.add_argument("--queue-program", help="net-fault-queue, where the build has none (a test build's)")
    parser.add_argument("--camera-noise", action="store_true", help="camera-like noise on both clients' test "
                        "pictures, which then span several datagrams each")
    options = parser.parse_args()
    chosen = options.rows.split(",")
    unknown = [name for name in chosen if name not in names]
    if unknown:
        parser.error("unknown rows %s; the rows are %s" % (unknown, ", ".join(names)))
    build = os.path.abspath(options.build)
    program = os.path.abspath(options.queue_program) if options.queue_program else path_faults.queue_program(build)
    rows = [row for row in ROWS if row[0] in chosen]
    return suite.run_in_scene(build, options.source, lambda scene: Table(scene, rows, options.seconds, program).run(),
                              camera_noise=options.camera_noise)


if __name__ == "__main__":
    sys.exit(main())
