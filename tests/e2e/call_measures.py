"""What the users of a call between a and b of the acceptance suite's world
hear over stretches of time, and what the call's own records tell: when it
was answered, whether it is still on, and its statistics once it ended.
Only what a user or the web service sees is read: the microphones and
speakers, the capture, the stand-in's records and the main logs' lines.
"""

import re
import time

import acceptance as suite
import aligned_recording
import capture
import figures
import picture_watch
import tones
from testsupport.harness import expect, wait_for

MICROPHONE, SPEAKER = "@DEFAULT_SOURCE@", "speaker.monitor"
WAYS = (("a", "b"), ("b", "a"))
# The longest mouth-to-ear delay looked for: a speaker's recording runs this much past its microphone's.
LONGEST_DELAY_SECONDS = 1.5
# A delay known from elsewhere narrows the search for a stretch's bursts to this much around it.
NEAR_DELAY_MS = 300
ACCEPTANCE, CLOSE = 133, 139
# How long what was captured may take to be read back from the capture.
CAPTURE_LAG_SECONDS = 5
# How long the microphones' files last where they carry the stepped tone: longer than any table here.
STEPPED_FILE_SECONDS = 1200
# A block of statistics that a side writes of the partner's stream it
# received, once the stream has been silent for 5 s, while its sound plays:
# in an outage of a call, or at the next call's start, not at the call's
# end. Its counts that the fault tables print.
STREAM_BLOCK = re.compile(r"-----PartialStatisticsPerUserStreamBEGIN----.*?----PartialStatisticsPerUserStreamEND----",
                          re.S)
STREAM_COUNTS = ("PartialAudioInPackCount", "PartialAudioUnresolvedLoss", "PartialAudioRedundant",
                 "PartialAudioConcealed")
# How long a cut may take until both sides have written that block.
STREAM_BLOCK_SECONDS = 15
# The line each side logs when the network ended its call, with its time.
LOST_LINE = re.compile(r"(\d{4}\.\d\d\.\d\d\.\d\d\.\d\d\.\d\d)\s+\[ERROR\] call \d+ lost")
# A close request to a remote window, and how long until its CLOSE shows in the capture.
CLOSE_ATTEMPTS = 3
CLOSE_SECONDS = 5


class CallRecording:
    """Both microphones and both speakers, recorded from now until stop()
    over one common window; then the tone heard over any stretch of it,
    given in wall-clock times."""

    def __init__(self, scene):
        clients = {"a": scene.a, "b": scene.b}
        self.devices = [(side, device) for side in ("a", "b") for device in (MICROPHONE, SPEAKER)]
        self.recording = aligned_recording.TogetherRecording(
            [(clients[side].namespace, clients[side].sound_environment(), device) for side, device in self.devices],
            tones.SAMPLE_RATE, scene.processes)
        self.samples = {}
        self.start = None

    def stop(self):
        samples, self.start = self.recording.stop()
        expect(self.start is not None, "a recorder of the call's sound got nothing")
        self.samples = dict(zip(self.devices, samples))
        return self

    def piece(self, side, device, since, until):
        first = max(0, round((since - self.start) * tones.SAMPLE_RATE))
        return self.samples[side, device][first:max(first, round((until - self.start) * tones.SAMPLE_RATE))]

    def way(self, speaking, hearing, since, until, longest=LONGEST_DELAY_SECONDS):
        """The speaking side's microphone from `since` to `until` and the
        hearing side's speaker from `since` on, `longest` seconds longer, for
        the last burst to arrive."""
        return (self.piece(speaking, MICROPHONE, since, until),
                self.piece(hearing, SPEAKER, since, until + longest))

    def narrowed(self, speaking, hearing, since, until, delay_ms):
        """The way's recordings (see way) and the search's bounds around
        `delay_ms`, where given: a speaker that stays silent while its
        microphone's bursts go on could otherwise match one of them to a
        burst spoken after `until`."""
        if delay_ms is None:
            return self.way(speaking, hearing, since, until), {}
        longest_ms = int(delay_ms) + NEAR_DELAY_MS
        return (self.way(speaking, hearing, since, until, longest_ms / 1000),
                {"longest_ms": longest_ms, "shortest_ms": max(0, int(delay_ms) - NEAR_DELAY_MS)})

    def heard(self, speaking, hearing, since, until, delay_ms=None):
        """The share of the speaking side's tone bursts, spoken from `since`
        to `until`, that the hearing side's speaker plays; None without a
        burst. `delay_ms`, the way's delay where known (from a stretch after
        a fault), narrows the search for the bursts' arrival to around it."""
        pieces, bounds = self.narrowed(speaking, hearing, since, until, delay_ms)
        return tones.heard_share(*pieces, suite.USERS[speaking]["tone"], **bounds)

    def steps_heard(self, speaking, hearing, since, until, delay_ms=None):
        """As heard, for the stepped tone (see speak_stepped_tones), which
        concealment does not flatter; only a's microphone carries it."""
        pieces, bounds = self.narrowed(speaking, hearing, since, until, delay_ms)
        return tones.stepped_heard_share(*pieces, **bounds)

    def delay_ms(self, speaking, hearing, since, until, delay_ms=None):
        """The mouth-to-ear delay of the bursts spoken from `since` to `until`,
        None when none pairs; `delay_ms` as for heard."""
        pieces, bounds = self.narrowed(speaking, hearing, since, until, delay_ms)
        return tones.burst_delay_ms(*pieces, suite.USERS[speaking]["tone"], **bounds)[0]

    def arrivals(self, speaking, hearing, since, until):
        """(time due at the speaker, share of it heard) of each burst due there
        from `since` to `until`."""
        source, sink = self.way(speaking, hearing, since - LONGEST_DELAY_SECONDS, until)
        due = [(since - LONGEST_DELAY_SECONDS + hop * tones.HOP_MS / 1000, heard / length)
               for hop, length, heard in tones.burst_arrivals(source, sink, suite.USERS[speaking]["tone"])]
        return [(moment, share) for moment, share in due if since <= moment < until]

    def bursts_missed(self, speaking, hearing, since, until):
        """How many bursts due at the speaker from `since` on it missed before
        the first that it played for at least half its length: 0 where the
        tone was back at once; None where none played by `until`."""
        played = [index for index, (_, share) in enumerate(self.arrivals(speaking, hearing, since, until))
                  if share >= 0.5]
        return played[0] if played else None


def record_under_loss(scene, faults, share, settle_seconds, seconds):
    """Loses `share` of the datagrams both ways; records both speakers over
    `seconds` of it, from `settle_seconds` on, and for the longest delay
    after. Gives the recording and the window's start and end."""
    faults.lose(share)
    time.sleep(settle_seconds)
    recording = CallRecording(scene)
    start = time.time()
    time.sleep(seconds)
    end = time.time()
    time.sleep(LONGEST_DELAY_SECONDS)
    recording.stop()
    faults.clear()
    return recording, start, end


def speak_stepped_tones(scene):
    """a's microphone carries the stepped tone in the gaps of its tone
    bursts (tones.py), b's only the bursts, both for STEPPED_FILE_SECONDS
    (the suite's files last 5 minutes); before the clients start. With
    the steps on both, the onsets of a's tone came out of b's speaker up to
    20 dB down for the first 50 ms (the share of a's tone heard without
    loss 94 % against 99 % otherwise), likely a's echo processing, which
    hears b's steps as the far end's sound in the band of its own."""
    for client in (scene.a, scene.b):
        tones.write_bursts(client.tone, client.user["tone"], client.user["tone_seed"], STEPPED_FILE_SECONDS,
                           stepped=client.side == "a")


def log_marks(scene):
    """Where each side's log ends now, by side."""
    return {client.side: client.log_mark() for client in (scene.a, scene.b)}


def close_streams(scene, faults):
    """Cuts the path both ways until each side of the call under way has
    written the block of the stream it received (see STREAM_BLOCK), at most
    STREAM_BLOCK_SECONDS, under the call's 30 s rule; then mends it."""
    clients = (scene.a, scene.b)
    cut = [client.log_mark() for client in clients]
    faults.cut()
    try:
        wait_for(lambda: all(STREAM_BLOCK.search(client.log_since(mark)) for client, mark in zip(clients, cut)),
                 STREAM_BLOCK_SECONDS, "both sides' statistics of the stream they received")
    except AssertionError:
        print("(a side wrote no statistics of the stream it received within %d s of a cut)" % STREAM_BLOCK_SECONDS,
              flush=True)
    finally:
        faults.clear()


def stream_counts(scene, since):
    """Each side's counts of the partner's streams it received (STREAM_COUNTS)
    summed over the blocks it wrote since the log marks `since`, by side;
    None where no block has one."""
    counts = {}
    for client in (scene.a, scene.b):
        blocks = STREAM_BLOCK.findall(client.log_since(since[client.side]))
        counts[client.side] = {}
        for name in STREAM_COUNTS:
            found = [int(value) for block in blocks for value in re.findall(r"\n ----%s = (\d+)" % name, block)]
            counts[client.side][name] = sum(found) if found else None
    return counts


def log_in(scene, client):
    """Logs `client` in through its bridge as the page does; gives the hosts
    it registered."""
    before = len(scene.requests("UserHostInfosRegistration", client.user))
    status, body = client.bridge("/101/", suite.login_text(client.user))
    expect(status == "HTTP/1.1 200 OK" and body == "OK", "%s's login was answered %r %r" % (client.side, status, body))
    wait_for(lambda: client.bridge("/102/", client.user["UserName"])[0] == "HTTP/1.1 200 OK", 60,
             "%s's login to complete" % client.side)
    return wait_for(lambda: scene.requests("UserHostInfosRegistration", client.user)[before:], 30,
                    "%s's host registration" % client.side)[0]["hosts"]


def start_logged_in(scene):
    """The suite's world with both clients logged in, the stand-in listing
    b's hosts for a's calls."""
    scene.start_capture()
    scene.start_standin()
    for client in (scene.a, scene.b):
        client.start()
    scene.configure_standin({"host_lists": {suite.USERS["b"]["UserNumID"]: log_in(scene, scene.b)}})
    log_in(scene, scene.a)


def start_world(scene):
    """start_logged_in, and each client's remote window watched: gives the
    watches by side."""
    start_logged_in(scene)
    return {client.side: picture_watch.PictureWatch(client) for client in (scene.a, scene.b)}


def watch_previews(clients):
    """A watch of each client's own camera picture in "Your Webcam"."""
    return {client.side: picture_watch.PictureWatch(client, "Your Webcam") for client in clients}


def show_preview_paints(watches, started, ended):
    """The new pictures each preview showed a second from `started` to `ended`."""
    for side, watch in watches.items():
        figures.show("%s's preview pictures painted" % side, watch.rate(started, ended), "/s")


def expect_pictures_flow(watches, seconds=15):
    """New pictures in both remote windows within the last second."""
    for side, watch in watches.items():
        wait_for(lambda: watch.pictures(time.time() - 1), seconds, "new pictures in %s's remote window" % side)


def end_call_from_b(scene, call):
    """b's user closes the window showing a, which ends the call; gives the
    time both sides' statistics of it were seen written. Without a window
    manager a close request has been seen to go unheeded: it is sent again
    while b sends no CLOSE."""
    display = scene.b.display()
    for _ in range(CLOSE_ATTEMPTS):
        remote = wait_for(lambda: display.find("Remote"), 15, "b's remote window")
        display.close(remote[0])
        try:
            wait_for(lambda: call.signals("b", CLOSE), CLOSE_SECONDS, "b's CLOSE")
            break
        except AssertionError:
            print("b's remote window did not end the call within %d s of its close request" % CLOSE_SECONDS,
                  flush=True)
    call.wait_for_statistics()
    return time.time()


class Call:
    """A call that a, logged in, places to b through its bridge; the logs
    from then on, its answer and its end."""

    def __init__(self, scene):
        self.scene = scene
        self.clients = {"a": scene.a, "b": scene.b}
        self.marks = {side: client.log_mark() for side, client in self.clients.items()}
        self.reports_before = len(scene.session_reports())
        self.placed = time.time()
        status, body = scene.a.bridge("/113/", suite.call_request_text(suite.USERS["a"]))
        expect(status == "HTTP/1.1 200 OK" and body == "OK", "a's call was answered %r %r" % (status, body))
        for side in self.clients:
            wait_for(lambda: suite.CALL_STATE_ON in self.log(side), 30, "%s to turn the call on" % side)
        self.answered = wait_for(lambda: self.signals("b", ACCEPTANCE), CAPTURE_LAG_SECONDS, "b's acceptance")[0].time

    def log(self, side):
        """The side's main log since the call was placed."""
        return self.clients[side].log_since(self.marks[side])

    def signals(self, side, code):
        """The side's datagrams of `code` to the other since the call was placed."""
        other = "b" if side == "a" else "a"
        return [d for d in capture.between(self.scene.datagrams(), suite.USERS[side]["address"],
                                           suite.USERS[other]["address"]) if d.code == code and d.time >= self.placed]

    def new_reports(self):
        return self.scene.session_reports()[self.reports_before:]

    def end_signs(self, reference=None, what="the call was placed"):
        """What shows that the call ended, as texts, with CLOSE's time after
        `reference` (`what`; by default the call's placing); [] while the
        call is on."""
        reference = self.placed if reference is None else reference
        signs = []
        for side, client in self.clients.items():
            if not client.process.alive():
                signs.append("%s's program ended (status %s)" % (side, client.process.popen.returncode))
            closes = self.signals(side, CLOSE)
            if closes:
                signs.append("%s sent CLOSE %.1f s after %s" % (side, closes[0].time - reference, what))
            if suite.STATISTICS_BEGIN in self.log(side):
                signs.append("%s wrote the call's statistics" % side)
            lost = LOST_LINE.search(self.log(side))
            if lost:
                signs.append("%s logged the call lost at %s" % (side, lost.group(1)))
        signs += ["the stand-in got %r" % report for report in self.new_reports()
                  if "status=finished" in report or "status=err_badnet" in report]
        return signs

    def statistics(self, side):
        """The statistics block that the side wrote at the call's end, "" before."""
        return suite.statistics_block(self.log(side))

    def wait_for_statistics(self, seconds=30):
        for side in self.clients:
            wait_for(lambda: suite.STATISTICS_END in self.log(side), seconds, "%s's statistics of the call" % side)
