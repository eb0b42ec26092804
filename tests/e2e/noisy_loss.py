#!/usr/bin/python3
"""Audio under loss with camera-like pictures: the acceptance suite's world
with camera-like noise on both clients' test pictures (a picture then spans
about 3.3 datagrams, and the audio rides at the end of its bundle: it is
lost with the bundle's last datagrams, not with the others, since the
receiver takes it from a bundle whose beginning was lost) and the stepped
tone in the gaps of a's tone bursts (tones.py,
call_measures.speak_stepped_tones). In a call from a to b, each share of
the datagrams lost at random both ways for 10 s, then the path cut until
both sides have written the statistics of the stream they received
(call_measures.close_streams). It checks:

  loss20  at 20 % loss each speaker plays at least 90 % of the partner's
          tone, and each side made up for lost packets from their
          successors' redundancy blocks (PartialAudioRedundant above 0 in
          the statistics of the stream it received)
  loss5   at 5 % loss each speaker plays at least 98 % of the partner's
          tone
  loss0   without loss: the same figures, shown only, as the measure's
          ceiling (98 to 100 %: the bursts' edges blur)

Each also shows the share of a's stepped tone that b heard, which
concealment does not flatter, and the counts of the stream each side
received.

It is a script of its own, not a stage of real_networks.py, because its
clients start with the noise and its microphones with the stepped tone,
which that suite's world, shared by its stages, does not; and it stays out
of CTest, whose serial time has no room for it.

Usage: noisy_loss.py --build BUILD_DIR [--source SOURCE_DIR] [--loss NAME]...
A Release build gives the figures that count. Exits 77 (skipped) where no
network namespace can be made.
"""

import argparse
import os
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
from testsupport.harness import expect  # noqa: E402

LOSS_SECONDS = 10
LOSS_SETTLE_SECONDS = 1
CALL_SETTLE_SECONDS = 3
PICTURES_SECONDS = 30
# Name, share lost, least share of the tone heard (None: shown only),
# whether redundancy must have played. The lossless row shows the measure's
# own ceiling: the edges of the bursts blur, so it reads 98 to 100 %.
LOSSES = [
    ("loss20", 0.20, 0.90, True),
    ("loss5", 0.05, 0.98, False),
    ("loss0", 0.0, None, False),
]


def measure(scene, faults, share):
    """`share` of the datagrams lost for LOSS_SECONDS: the share of the tone
    heard by way, that of a's steps heard by b, and each side's counts of the
    stream it received from before the loss to the cut after it."""
    marks = call_measures.log_marks(scene)
    recording, start, end = call_measures.record_under_loss(scene, faults, share, LOSS_SETTLE_SECONDS, LOSS_SECONDS)
    heard = {way: recording.heard(*way, start, end) for way in WAYS}
    steps = recording.steps_heard("a", "b", start, end)
    call_measures.close_streams(scene, faults)
    return heard, steps, call_measures.stream_counts(scene, marks)


def check(scene, faults, name, share, floor, redundancy):
    """The failures of one loss, as texts."""
    heard, steps, counts = measure(scene, faults, share)
    figures.show("%s: a's stepped tone heard by b" % name, None if steps is None else 100 * steps, "%", 1)
    failures = []
    for (speaking, hearing), tone in heard.items():
        figures.show("%s: %s's tone heard by %s" % (name, speaking, hearing), None if tone is None else 100 * tone,
                     "%", 1)
        if floor is not None and (tone is None or tone < floor):
            failures.append("%s heard %s of %s's tone" % (hearing, "none" if tone is None else "%.1f %%" % (100 * tone),
                                                          speaking))
    for side, stream in counts.items():
        print("%s: %s's stream received: %s" % (name, side, ", ".join(
            "%s %s" % (count, "-" if value is None else value) for count, value in stream.items())), flush=True)
        if redundancy and not stream["PartialAudioRedundant"]:
            failures.append("%s played no frame from a redundancy block" % side)
    return ["%s (floor %.0f %%): %s" % (name, 100 * floor, "; ".join(failures))] if failures else []


def run(scene, chosen):
    call_measures.speak_stepped_tones(scene)
    watches = call_measures.start_world(scene)
    faults = path_faults.PathFaults(scene, None)
    call = Call(scene)
    call_measures.expect_pictures_flow(watches, PICTURES_SECONDS)
    time.sleep(max(0.0, call.answered + CALL_SETTLE_SECONDS - time.time()))
    failures = []
    for name, share, floor, redundancy in LOSSES:
        if chosen and name not in chosen:
            continue
        try:
            failures += check(scene, faults, name, share, floor, redundancy)
        finally:
            faults.clear()
        ended = call.end_signs()
        expect(not ended, "the call ended: %s" % "; ".join(ended))
        time.sleep(CALL_SETTLE_SECONDS)
    return "; ".join(failures) or None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--loss", action="append", default=[], choices=[name for name, *_ in LOSSES],
                        help="check only this loss; may be given again")
    options = parser.parse_args()
    return suite.run_in_scene(options.build, options.source, lambda scene: run(scene, options.loss),
                              camera_noise=True)


if __name__ == "__main__":
    sys.exit(main())
