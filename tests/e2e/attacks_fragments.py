"""Attack stage against datagram reassembly: a forger at x that reads the
clear headers sends, with a's address and port, fragments for the message
numbers a will use next, of other counts (3 against an invitation's 4) and
copies of a's coming Seqnumbers with other bytes, at 13 and at 1,000 a
second; half of the media ones are short, as a message's last fragment is,
so that b tries the ends of the bundles they claim. a's call must still be
on within 3 s, and b must still show a's pictures. attacks.py registers the stage.
"""

import importlib
import os
import struct
import threading
import time

import acceptance as suite
from testsupport.harness import expect, wait_for

A, B = suite.USERS["a"], suite.USERS["b"]
CALLER_ID, CALLEE_ID = int(A["UserNumID"]), int(B["UserNumID"])
SIGNALLING, INVITATION, MEDIA = 2, 131, suite.MEDIA_PACKET
HEADER_FORMAT = ">IIHHIIIBB"
RATES = (13, 1000)
CALL_ON_SECONDS = 3.0
PICTURE_SHARE = 0.95
# How long a's video flows under forgery before the call is ended and its
# statistics read.
VIDEO_SECONDS = 8
# The forger's reach: message numbers and Seqnumbers ahead of a's latest.
NUMBERS_AHEAD = 40
SEQNUMBERS_AHEAD = 60
# Media numbers are the audio clock in milliseconds: the forger aims this far
# ahead of where a's clock is.
MEDIA_AHEAD_SECONDS = (0.05, 0.15, 0.3, 0.6)
FORGED_COUNTS = (3, 4, 5, 2)
CLOSE_ATTEMPTS, CLOSE_SECONDS = 3, 5
# What b logs once a burst of fragments that contradict held ones, and how
# long a burst lasts after its last forgery.
FORGERY_LINE = "contradict held ones"
FORGERY_QUIET_SECONDS = 11


def attacks():
    """The attack suite's helpers, looked up when the stage runs."""
    return importlib.import_module("attacks")


def fragment(number, seq, count, session, code, datatype, last=False):
    """A forged fragment; with `last`, shorter than a full chunk, as only a
    message's last fragment is (b then tries the end of the message it
    claims)."""
    payload = os.urandom(1306 if count > 1 and not last else 200)
    return struct.pack(HEADER_FORMAT, number, seq & 0xFFFFFFFF, len(payload), count, session, CALLER_ID, CALLEE_ID,
                       code, datatype) + payload


class Forger:
    """Sends a plan of forged fragments from x in the background."""

    def __init__(self, scene, source, destination, datagrams):
        self.thread = threading.Thread(target=scene.replay, args=(source, destination, datagrams))
        self.thread.start()

    def join(self):
        self.thread.join()


def forge_invitation_numbers(scene, rate, seconds):
    """Fragments under a's signalling headers for the numbers after a's
    latest to b, from the port of a's last invitation."""
    invitation = scene.call.invitations()[-1]
    latest = [d for d in scene.from_to(A["address"], B["address"]) if d.sport == invitation.sport][-1]
    datagrams = []
    for index in range(int(rate * seconds)):
        number = latest.group_timestamp + 1 + index % NUMBERS_AHEAD
        seq = latest.seq + 1 + (index * 7) % SEQNUMBERS_AHEAD
        count = FORGED_COUNTS[index % 2]  # 3 and 4: another count, and copies of a's Seqnumbers
        datagrams.append((index / rate, fragment(number, seq, count, invitation.session, INVITATION, SIGNALLING)))
    return Forger(scene, (A["address"], invitation.sport), (B["address"], invitation.dport), datagrams)


def forge_media_numbers(scene, rate, seconds):
    """Fragments under a's media headers for the bundles a is about to send:
    numbers on a's audio clock's steps ahead of its latest, Seqnumbers where
    its counter will be, of a's own fragment counts and others."""
    recent = scene.call.media(A, B, time.time() - 3)
    latest = recent[-1]
    numbers = sorted({d.group_timestamp for d in recent})
    steps = sorted(b - a for a, b in zip(numbers, numbers[1:]))
    step = steps[len(steps) // 2]
    span = max(latest.time - recent[0].time, 0.5)
    bundles_per_second = (len(numbers) - 1) / span
    seqs_per_second = (latest.seq - recent[0].seq) / span
    counts = sorted({d.fragment_count for d in recent if d.fragment_count > 1})
    behind = time.time() - latest.time
    datagrams = []
    for index in range(int(rate * seconds)):
        moment = index / rate
        ahead = behind + moment + MEDIA_AHEAD_SECONDS[index % len(MEDIA_AHEAD_SECONDS)]
        number = latest.group_timestamp + step * max(1, round(ahead * bundles_per_second))
        seq = latest.seq + int(ahead * seqs_per_second) + index % 3
        forms = counts + list(FORGED_COUNTS)
        datagrams.append((moment, fragment(number, seq, forms[index % len(forms)], latest.session, MEDIA,
                                           latest.datatype, last=index % 2 == 1)))
    return Forger(scene, (A["address"], latest.sport), (B["address"], latest.dport), datagrams)


def end_call(scene):
    """b's user closes a's window; gives the pictures a encoded, those b
    played, and b's decoder errors, from both sides' statistics of the call.
    Without a window manager a close request has been seen to go unheeded:
    it is sent again while b writes no statistics, and a logs in again
    when none was heeded."""
    marks = {client.side: client.log_mark() for client in (scene.a, scene.b)}
    display = scene.b.display()
    for _ in range(CLOSE_ATTEMPTS):
        remote = wait_for(lambda: display.find("Remote"), 15, "b's remote window")
        for window in remote:
            display.close(window)
        try:
            wait_for(lambda: suite.STATISTICS_END in scene.b.log_since(marks["b"]), CLOSE_SECONDS,
                     "b's statistics of the call")
            break
        except AssertionError:
            print("b's remote windows (%d visible) did not end the call within %d s of their close requests" %
                  (len(remote), CLOSE_SECONDS), flush=True)
    else:
        # Seen in the whole suite for the call that forged invitations left:
        # a's new login then ends it, and the stage's own calls follow.
        print("b's remote window did not end the call: a logs in again to end it", flush=True)
        importlib.import_module("attacks_gate").hang_up_a(scene)
    blocks = {}
    for client in (scene.a, scene.b):
        wait_for(lambda: suite.STATISTICS_END in client.log_since(marks[client.side]), 30,
                 "%s's statistics of the call" % client.side)
        blocks[client.side] = suite.statistics_block(client.log_since(marks[client.side]))
    encoded = suite.statistics_number(blocks["a"], "VideoEncCounter")
    played = suite.statistics_number(blocks["b"], "VideoPlayedCounter")
    errors = suite.statistics_number(blocks["b"], "VideoDecoderErrCnt")
    expect(encoded > 0, "a encoded no picture")
    return played, encoded, errors


def call_under_forgery(scene, rate):
    """a calls b while x forges fragments for a's next invitation numbers
    (none at a rate of 0), then for its media; gives the seconds until the
    call was on, the pictures' figures and how many forgery bursts b
    logged."""
    # Room after the last call, as between the suite's calls; before a
    # forgery, for the last one's burst in b's log to be over.
    time.sleep(FORGERY_QUIET_SECONDS if rate else 2)
    mark = scene.b.log_mark()
    forgers = [forge_invitation_numbers(scene, rate, 4)] if rate else []
    try:
        time.sleep(1.5)
        scene.call = attacks().Call(scene)
        on_seconds = scene.call.on_at - scene.call.placed
    finally:
        for forger in forgers:
            forger.join()
    forgers = [forge_media_numbers(scene, rate, VIDEO_SECONDS)] if rate else []
    try:
        time.sleep(VIDEO_SECONDS)
    finally:
        for forger in forgers:
            forger.join()
    return (on_seconds,) + end_call(scene) + (scene.b.log_since(mark).count(FORGERY_LINE),)


def stage_forged_fragments(scene):
    """Forged fragments for each number a will use next, at 13 and 1,000 a
    second: a's call is on within 3 s, and b plays at least 95 % of the
    share of a's pictures that it plays in the same call without forgery (a
    call's statistics count on both sides of its start and end)."""
    end_call(scene)
    failures = []
    try:
        shares = {}
        for rate in (0,) + RATES:
            on_seconds, played, encoded, errors, logged = call_under_forgery(scene, rate)
            shares[rate] = played / encoded
            what = "under forged fragments at %d a second" % rate if rate else "without forgery"
            print("figure: %s a's call was on after %.2f s; b played %d of a's %d pictures (%.1f %%), "
                  "%d decoder errors; b logged %d bursts of contradicting fragments" %
                  (what, on_seconds, played, encoded, 100 * shares[rate], errors, logged))
            if rate and not logged:
                failures.append("%s b logged no contradicting fragment: the forger missed a's numbers" % what)
            if on_seconds > CALL_ON_SECONDS:
                failures.append("%s the call was on after %.1f s" % (what, on_seconds))
            if shares[rate] < PICTURE_SHARE * shares[0]:
                failures.append("%s b played %d of %d pictures" % (what, played, encoded))
    finally:
        time.sleep(2)
        scene.call = attacks().Call(scene)  # the next stages' call
    expect(not failures, "; ".join(failures))


STAGES = [
    ("forged-fragments", "forged fragments for a's next numbers block neither its call nor its pictures",
     stage_forged_fragments),
]
CALL_STAGES = tuple(name for name, _, _ in STAGES)
