#!/usr/bin/python3
"""A call that holds on real networks: the acceptance suite's world (the
stand-in web service and two logged-in clients, a calling b), with faults
made on the path between the clients (path_faults.py: iptables in each
client's namespace, and net-fault-queue for delay and reordering). Each
stage checks what the users see and hear and what the web service is told:

  reordering  50 +/- 30 ms of jitter both ways (each datagram's delay drawn
              from a normal distribution), which reorders datagrams 60 ms
              apart, for 15 s, no loss: after b's user ends the call,
              neither side's statistics count a decoder error
  call-back   a calls b again 2 s after both wrote the last call's
              statistics: both remote windows show a new picture within 1 s
              of b's answer
  outage      16 s without a datagram either way: the call stays on (no
              CLOSE, no "finished" report, no statistics written), and within
              2 s of the outage's end both remote windows show new pictures
              and both speakers play every burst of the partner's tone
  outage26, outage29
              26 s, 29 s without a datagram either way, under the call's 30 s
              rule: the call stays on as above, its pictures and tone back
              within 1 s
  outage31, outage40
              31 s, 40 s without a datagram either way: each side gives the
              call up by its 30 s rule; both end, each tells its user (the
              notice in its log) and reports err_badnet, neither reports
              "finished", and they end within 2 s of each other
  oneway35    a's datagrams do not reach b for 35 s (b's reach a): b gives the
              call up by its rule and tells a, which ends at once; both as
              above
  loss        5 % of the datagrams lost at random both ways for 10 s: each
              speaker plays at least 90 % of the partner's tone (the goal is
              97 %)

Pictures are told from outside: picture_watch.py reads each client's remote
window back through its virtual display whenever the display reports it
painted. Tone bursts are told as in the acceptance suite (tones.py).

Every stage runs even when an earlier one failed (a call that ended is
placed anew); the failures are listed at the end.

Usage: real_networks.py --build BUILD_DIR [--source SOURCE_DIR]
                        [--queue-program PATH] [--stage NAME]...
net-fault-queue comes from the build (test builds make it) unless
--queue-program names one. Exits 77 (skipped) only where no network
namespace can be made.
"""

import argparse
import os
import subprocess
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
from testsupport.harness import expect, wait_for  # noqa: E402

REORDER_SECONDS = 15
JITTER = {"delay_ms": 50, "jitter_ms": 30}
CALL_BACK_PAUSE_SECONDS = 2
FIRST_PICTURE_SECONDS = 1.0
# How long to look for a late first picture, for the figure.
LATE_PICTURE_SECONDS = 15
OUTAGE_SECONDS = 16
BACK_SECONDS = 2.0
# Outages under the call's 30 s rule: back within a second.
SHORT_BACK_SECONDS = 1.0
# The call's rule: a side gives its call up this long after it last heard
# from its partner (whole seconds of the clock: up to a second more).
SILENCE_RULE_SECONDS = 30
# The last datagram before a cut may have come this much earlier.
RULE_SLACK_SECONDS = 0.5
# Both sides of a call that the network ended end this close together.
ENDS_APART_SECONDS = 2.0
# How long after the outage a side that has not ended yet is waited for.
END_WAIT_SECONDS = 35
LOST_NOTICE = "The call has ended:"
# The web service hears of a call's end from a worker task of each side.
REPORT_SECONDS = 15
REPORT_SETTLE_SECONDS = 2
# After the outage: the bursts due from BACK_SECONDS on must all play; a few
# of them make that mean something.
AFTER_OUTAGE_SECONDS = 6
FEWEST_BURSTS_AFTER = 3
LOSS = 0.05
LOSS_SECONDS = 10
LOSS_SETTLE_SECONDS = 1
# A call's sound flows from a second or two after the answer.
CALL_SETTLE_SECONDS = 3
HEARD_FLOOR = 0.90


class NetworkScene(suite.Scene):
    def __init__(self, build, source):
        super().__init__(build, source)
        self.faults = None
        self.watches = {}
        self.call = None
        self.statistics_written = None  # when both sides had written the last call's statistics

    def live_call(self):
        """The call under way: a new one where the last ended (2 s after)."""
        if self.call is None or self.call.end_signs():
            if self.call is not None and self.statistics_written is None:
                self.call.wait_for_statistics()
                self.statistics_written = time.time()
            time.sleep(max(0.0, (self.statistics_written or 0) + CALL_BACK_PAUSE_SECONDS - time.time()))
            self.call = Call(self)
            self.statistics_written = None
        return self.call

    def end_call(self):
        """b's user ends the call under way."""
        self.statistics_written = call_measures.end_call_from_b(self, self.call)


def stage_reordering(scene):
    call = scene.live_call()
    call_measures.expect_pictures_flow(scene.watches)
    scene.faults.hold(**JITTER)
    time.sleep(REORDER_SECONDS)
    counts = scene.faults.clear()
    print("net-fault-queue: %s" % counts, flush=True)
    for side, line in counts.items():
        fields = line.split()
        expect(len(fields) == 6 and int(fields[5]) > 0, "the path to %s reordered nothing: %s" % (side, line))
    scene.end_call()
    errors = []
    for side in ("a", "b"):
        block = call.statistics(side)
        expect(suite.STATISTICS_END in block, "%s wrote no statistics of the call" % side)
        for name in ("VideoPlayedCounter", "VideoLateCounter", "VideoDecoderErrCnt"):
            figures.show("%s's %s after reordering" % (side, name), suite.statistics_number(block, name), "", 0)
        if suite.statistics_number(block, "VideoDecoderErrCnt"):
            errors.append("%s: %d" % (side, suite.statistics_number(block, "VideoDecoderErrCnt")))
    expect(not errors, "decoder errors in a call whose datagrams were reordered: %s" % ", ".join(errors))


def stage_call_back(scene):
    if scene.statistics_written is None:
        scene.live_call()
        scene.end_call()
    call = scene.live_call()
    late = []
    for side, watch in scene.watches.items():
        deadline = call.answered + LATE_PICTURE_SECONDS
        while watch.first_picture(call.answered) is None and time.time() < deadline:
            time.sleep(0.1)
        first = watch.first_picture(call.answered)
        figures.show("%s's first picture after b's answer of a call back" % side,
                     None if first is None else first - call.answered, "s", 2)
        if first is None or first - call.answered > FIRST_PICTURE_SECONDS:
            late.append("%s's after %s" % (side, "more than %d s" % LATE_PICTURE_SECONDS if first is None else
                                           "%.1f s" % (first - call.answered)))
    expect(not late, "the call back's first pictures came late: %s" % ", ".join(late))


def kept_through(seconds, back_seconds):
    """A stage: an outage of `seconds` both ways keeps the call; pictures and
    tone are back within `back_seconds` of its end."""
    def stage(scene):
        call = scene.live_call()
        call_measures.expect_pictures_flow(scene.watches)
        cut = time.time()
        scene.faults.cut()
        time.sleep(seconds - 2)
        recording = call_measures.CallRecording(scene)
        time.sleep(max(0.0, cut + seconds - time.time()))
        scene.faults.clear()
        mended = time.time()
        time.sleep(AFTER_OUTAGE_SECONDS)
        recording.stop()
        ended = call.end_signs(cut, "the outage began")
        expect(not ended, "the call ended: %s" % "; ".join(ended))
        failures = []
        for side, watch in scene.watches.items():
            first = watch.first_picture(mended)
            figures.show("%s's first picture after the %d s outage" % (side, seconds),
                         None if first is None else first - mended, "s", 2)
            if first is None or first - mended > back_seconds:
                failures.append("%s's first picture %s" % (side, "never came" if first is None else
                                                           "came after %.1f s" % (first - mended)))
        for speaking, hearing in WAYS:
            figures.show("bursts of %s's tone that %s missed after the %d s outage before one played" %
                         (speaking, hearing, seconds),
                         recording.bursts_missed(speaking, hearing, mended, mended + AFTER_OUTAGE_SECONDS), "", 0)
            due = recording.arrivals(speaking, hearing, mended + back_seconds, mended + AFTER_OUTAGE_SECONDS)
            missed = ["%.1f s" % (moment - mended) for moment, share in due if share < 0.5]
            if len(due) < FEWEST_BURSTS_AFTER or missed:
                failures.append("%s's speaker, of %d bursts of %s's due %.0f to %d s after the outage, missed those "
                                "at %s" % (hearing, len(due), speaking, back_seconds, AFTER_OUTAGE_SECONDS,
                                           missed or "none"))
        expect(not failures, "after the %d s outage: %s" % (seconds, "; ".join(failures)))
    return stage


def ended_by_silence(seconds, toward=None):
    """A stage: nothing passes for `seconds` (both ways, or only toward
    side `toward`): both sides end the call as one lost to the network,
    told to each user and reported, within ENDS_APART_SECONDS of each other."""
    def stage(scene):
        call = scene.live_call()
        call_measures.expect_pictures_flow(scene.watches)
        cut = time.time()
        if toward is None:
            scene.faults.cut()
        else:
            scene.faults.cut_toward(toward)
        ends = {}

        def look(until):
            while time.time() < until and len(ends) < 2:
                for side in ("a", "b"):
                    if side not in ends and call_measures.LOST_LINE.search(call.log(side)):
                        ends[side] = time.time()
                time.sleep(0.05)

        look(cut + seconds)
        time.sleep(max(0.0, cut + seconds - time.time()))  # the fault lasts its whole time
        scene.faults.clear()
        mended = time.time()
        look(mended + END_WAIT_SECONDS)
        failures = []
        for side in ("a", "b"):
            figures.show("%s's end of the call after the %s began" % (side, what(seconds, toward)),
                         ends[side] - cut if side in ends else None, "s", 2)
        if len(ends) == 2:
            apart = abs(ends["a"] - ends["b"])
            figures.show("the two ends apart", apart, "s", 2)
            figures.show("the later end after the link came back", max(ends.values()) - mended, "s", 2)
            if apart > ENDS_APART_SECONDS:
                failures.append("the sides ended %.1f s apart" % apart)
            # Where one way is blocked, only the side that hears nothing
            # keeps to the rule; its partner ends when told.
            bound = [side for side in ends if toward is None or side == toward]
            early = [side for side in bound if ends[side] - cut < SILENCE_RULE_SECONDS - RULE_SLACK_SECONDS]
            if early:
                failures.append("%s ended before its 30 s rule" % ", ".join(early))
        else:
            failures.append("%s did not end the call" % ", ".join(side for side in ("a", "b") if side not in ends))
        call.wait_for_statistics()
        lost = {side: suite.report_text("err_badnet", suite.USERS[side], suite.USERS["b" if side == "a" else "a"])
                for side in ("a", "b")}
        try:
            wait_for(lambda: all(report in call.new_reports() for report in lost.values()), REPORT_SECONDS,
                     "both sides' err_badnet")
        except AssertionError:
            pass
        time.sleep(REPORT_SETTLE_SECONDS)  # for a second report or a "finished", were there one
        reports = call.new_reports()
        for side in ("a", "b"):
            log = call.log(side)
            if not any(LOST_NOTICE in line for line in log.splitlines() if "showMessage [START]" in line):
                failures.append("%s's user was not told" % side)
            if reports.count(lost[side]) != 1:
                failures.append("%s reported err_badnet %d times" % (side, reports.count(lost[side])))
        finished = [report for report in reports if "status=finished" in report]
        if finished:
            failures.append("reported finished: %s" % finished)
        expect(not failures, "after the %s: %s" % (what(seconds, toward), "; ".join(failures)))
    return stage


def what(seconds, toward):
    return "%d s outage" % seconds if toward is None else "%d s block toward %s" % (seconds, toward)


def stage_loss(scene):
    call = scene.live_call()
    time.sleep(max(0.0, call.answered + CALL_SETTLE_SECONDS - time.time()))
    recording, start, end = call_measures.record_under_loss(scene, scene.faults, LOSS, LOSS_SETTLE_SECONDS,
                                                            LOSS_SECONDS)
    low = []
    for speaking, hearing in WAYS:
        heard = recording.heard(speaking, hearing, start, end)
        figures.show("%s's tone heard by %s at %.0f %% loss" % (speaking, hearing, 100 * LOSS),
                     None if heard is None else 100 * heard, "%", 1)
        if heard is None or heard < HEARD_FLOOR:
            low.append("%s heard %s of %s's tone" % (hearing, "none" if heard is None else "%.0f %%" % (100 * heard),
                                                     speaking))
    expect(not low, "at %.0f %% loss %s (floor %.0f %%)" % (100 * LOSS, ", ".join(low), 100 * HEARD_FLOOR))


STAGES = [
    ("reordering", "50 +/- 30 ms of jitter for 15 s: no decoder error", stage_reordering),
    ("call-back", "a call back shows its pictures within 1 s of the answer", stage_call_back),
    ("outage", "a 16 s outage keeps the call; tone and pictures are back within 2 s",
     kept_through(OUTAGE_SECONDS, BACK_SECONDS)),
    ("outage26", "a 26 s outage keeps the call; tone and pictures are back within 1 s",
     kept_through(26, SHORT_BACK_SECONDS)),
    ("outage29", "a 29 s outage keeps the call; tone and pictures are back within 1 s",
     kept_through(29, SHORT_BACK_SECONDS)),
    ("outage31", "a 31 s outage ends the call on both sides, told and reported", ended_by_silence(31)),
    ("outage40", "a 40 s outage ends the call on both sides, told and reported", ended_by_silence(40)),
    ("oneway35", "35 s without a's datagrams at b ends the call on both sides, told and reported",
     ended_by_silence(35, toward="b")),
    ("loss", "5 % loss both ways: the partner's tone heard", stage_loss),
]


# Outages that the 29 s, 31 s and one-way stages bound: they run only when
# named (`--stage NAME`), for the serial time of the suite. The 31 s outage
# runs after a call that b hung up: the stand-in service gives every call the
# same session id, so it also holds that an earlier call's hang-up does not
# pass for this one's.
NAMED_ONLY_STAGES = ("outage", "outage26", "outage40")


def run_stages(scene, chosen, queue_program):
    """Runs the stages (those named, or all but NAMED_ONLY_STAGES); gives
    their failures as one text, or None."""
    scene.watches = call_measures.start_world(scene)
    scene.faults = path_faults.PathFaults(scene, queue_program)
    failures = []
    for name, title, step in STAGES:
        if (chosen and name not in chosen) or (not chosen and name in NAMED_ONLY_STAGES):
            continue
        started = time.time()
        try:
            step(scene)
            print("stage %s: %s: passed (%.1f s)" % (name, title, time.time() - started), flush=True)
        except (AssertionError, subprocess.CalledProcessError, OSError) as error:
            print("stage %s: %s: FAILED (%.1f s): %s" % (name, title, time.time() - started, error), flush=True)
            failures.append("%s: %s" % (name, error))
        finally:
            scene.faults.clear()
    return "; ".join(failures) or None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--queue-program", help="net-fault-queue, where the build has none")
    parser.add_argument("--stage", action="append", default=[], choices=[name for name, _, _ in STAGES],
                        help="run only this stage (and the set-up); may be given again")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    program = os.path.abspath(options.queue_program) if options.queue_program else path_faults.queue_program(build)
    return suite.run_and_report(lambda: NetworkScene(build, os.path.abspath(options.source)),
                                lambda scene: run_stages(scene, options.stage, program))


if __name__ == "__main__":
    sys.exit(main())
