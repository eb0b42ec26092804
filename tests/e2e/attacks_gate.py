"""Attack stages against the receive gate's forms and windows: a forger at
x that sends with a bound peer's address and port, the ids and the session
read from the clear headers, and fresh message numbers of the right side.
Whatever it sends decrypts to random bytes. attacks.py registers the stages.
"""

import functools
import importlib
import os
import re
import subprocess
import threading
import time

import acceptance as suite
import admin_stages
from testsupport.harness import Process, expect, wait_for

A, B = suite.USERS["a"], suite.USERS["b"]
CALLER_ID, CALLEE_ID = int(A["UserNumID"]), int(B["UserNumID"])
RECORDER_ID = int(admin_stages.RECORDER["UserNumID"])
SIGNALLING, MEDIA, CLOSE, PEER_TEXT = 2, suite.MEDIA_PACKET, 139, 142
# Media datatypes: the legacy video payload that no form used to check, and
# audio packets, never sent alone.
LEGACY_VIDEO, AUDIO_PACKET = 7, 10
FAR_NUMBERS = (0xFFFFFFFE, 0xFFFFFFFD)  # the even and the odd side's
# Random media sent while b's speaker is recorded, a second.
MEDIA_FORGERY_RATE = 50
UPLOAD_SESSION_ITEMS, BARGE_IN_REQUEST = 80, admin_stages.BARGE_IN_REQUEST
FAILURE = admin_stages.CRITICAL_RECORDING_FAILED
# A recorder's failure texts as its senders may write them: short ones that
# random bytes meet now and then, and one of more than ASCII.
FAILURE_TEXTS = (("failure-2-characters", "KO"), ("failure-5-characters", "full!"),
                 ("failure-9-characters", "disk full"),
                 ("failure-non-ascii", "Échec de l’enregistrement : disque plein ✗"))
# A failure text long enough that no forger meets its form by chance.
LONG_FAILURE = "Recording storage lost: the recorder's disk is full, recording stopped"
SESSION_ITEM_NAME = "Entretien-Hélène-Ørsted-①.wav"
# Junk from a genuine sender's endpoint, a second: below a burst of tries,
# a fast sender's, and a flood.
JUNK_RATES = (1.6, 20, 1000)
JUNK_LEAD_SECONDS = 4
ACT_SECONDS = 2.0
GATE_LINES = ("REFUSED message code=", "HELD BACK short text")
# An older sender's call: each form this long, the sound each message
# carries, and what b's speaker is given to start and to finish.
LEGACY_CALL_SESSION = 7301
LEGACY_TONE_HZ = 700
LEGACY_FORM_SECONDS = 2.5
LEGACY_MESSAGE_MS = {5: 60, 7: 60, 9: 120, 10: 60}
LEGACY_PACKETS = {5: 1, 7: 0, 9: 2, 10: 1}
LEGACY_PACKETS_TAKEN = (r"PartialStatisticsPerUserStreamBEGIN---- User = %s .*?PartialAudioInPackCount = (\d+)" %
                        admin_stages.ADMIN["UserNumID"])
LEGACY_CUSHION_SECONDS = 0.5
LEGACY_PLAY_OUT_SECONDS = 0.5


def attacks():
    """The attack suite's helpers (it imports this module to register the
    stages, so it is looked up when they run)."""
    return importlib.import_module("attacks")


def datagram(code, datatype, sender, session, number, payload):
    """A whole datagram to b with the given message number."""
    return suite.datagram_header(code, datatype, sender, CALLEE_ID, session, len(payload), number=number) + payload


def same_side(number, latest):
    """`number` moved to the parity of `latest`, the side's own."""
    return number if (number ^ latest) & 1 == 0 else number + 1


def expect_refused_quietly(scene, source, port, forgeries, what):
    """Sends `forgeries` from x claiming `source`, to b's `port`: the call goes
    on, b shows nothing and passes nothing on to a."""
    b = scene.b
    mark = b.log_mark()
    since = time.time()
    scene.send(source, (B["address"], port), forgeries, spacing=0.004)
    scene.call.expect_going_on(since)
    attacks().expect_no_new(b, mark, attacks().SHOW_LINE, what)
    relayed = [d.code for d in scene.from_to(B["address"], A["address"], since)
               if d.code in (PEER_TEXT, CLOSE)]
    expect(not relayed, "b sent %s to a after %s" % (relayed, what))


def stage_short_text_tries(scene):
    """The 256 values of a 1-byte recording failure (88) under one of the
    bound recorder's numbers, from its address and port, and of a 1-byte
    peer text (142) under one of a's, from a's: none is a text, none ends
    the call or shows anything. Then 256 two-byte failures, the likeliest
    texts, under numbers beyond the recorder's reach: they spend its key's
    tries, b holds the rest back and says so once, and the recorder's
    genuine failure, a text no forger meets, still ends the call at once."""
    call = scene.call
    scene.recorder, session, port = attacks().bound_peer(scene, admin_stages.RECORDER)
    scene.admin_peer = scene.admin_peer or scene.recorder  # the genuine report's stage stops both
    before = scene.b.log_mark()
    latest = [d for d in scene.from_to(suite.WEB_ADDRESS, B["address"]) if d.sender == RECORDER_ID][-1]
    recorder_endpoint = (suite.WEB_ADDRESS, latest.sport)
    number = latest.group_timestamp + 2
    expect_refused_quietly(scene, recorder_endpoint, port,
                           [datagram(admin_stages.CRITICAL_RECORDING_FAILED, SIGNALLING, RECORDER_ID, session,
                                     number, bytes([value])) for value in range(256)],
                           "256 one-byte recording failures")
    invitation = call.invitations()[0]
    number = call.latest_media().group_timestamp + 2
    expect_refused_quietly(scene, (A["address"], invitation.sport), invitation.dport,
                           [datagram(PEER_TEXT, SIGNALLING, CALLER_ID, call.session, number,
                                     bytes([value])) for value in range(256)],
                           "256 one-byte peer texts")
    far = FAR_NUMBERS[latest.group_timestamp & 1]
    expect_refused_quietly(scene, recorder_endpoint, port,
                           [datagram(admin_stages.CRITICAL_RECORDING_FAILED, SIGNALLING, RECORDER_ID, session,
                                     far - 2 * index, os.urandom(2)) for index in range(256)],
                           "256 two-byte recording failures beyond reach")
    held = "HELD BACK short text code=%d of Sender_ID=%d session=%d claimed from addr=%s port=%d" % (
        admin_stages.CRITICAL_RECORDING_FAILED, RECORDER_ID, session, suite.WEB_ADDRESS, latest.sport)
    log = scene.b.log_since(before)
    expect(held in log, "b did not log the recorder's short texts held back")
    print("figure: held-back lines for 256 two-byte forgeries = %d" % log.count(held))
    attacks().ensure_call(scene)
    admin_stages.stage_recorder_ends_call(suite, scene)
    scene.recorder = scene.admin_peer = None


def random_media(call, count, ahead_ms):
    """`count` media datagrams of 1,000 random bytes under a's id, half of
    legacy video, half of audio, numbered `ahead_ms` ahead of a's latest."""
    latest = call.latest_media()
    forged = []
    for index in range(count):
        number = same_side(latest.group_timestamp + ahead_ms + 2 * index, latest.group_timestamp)
        datatype = LEGACY_VIDEO if index % 2 == 0 else AUDIO_PACKET
        forged.append(datagram(MEDIA, datatype, CALLER_ID, call.session, number, os.urandom(1000)))
    return forged


def tone_share_under(scene, forgeries):
    """The share of a's tone that b hears while x sends `forgeries` from a's
    media endpoint, MEDIA_FORGERY_RATE a second."""
    latest = scene.call.latest_media()
    sender = threading.Thread(target=scene.send, args=((A["address"], latest.sport), (B["address"], latest.dport),
                                                        forgeries, 1.0 / MEDIA_FORGERY_RATE))
    sender.start()
    try:
        return attacks().tone_share(scene)
    finally:
        sender.join()


def stage_random_media(scene):
    """Legacy video (datatype 7) and 1,000-byte audio packets of random
    bytes from a's media endpoint under fresh numbers: refused, and b still
    hears a's tone."""
    since = time.time()
    forged = random_media(scene.call, MEDIA_FORGERY_RATE * suite.SINK_RECORDING_SECONDS, 500)
    share = tone_share_under(scene, forged)
    print("figure: share of a's tone heard under random media = %.2f" % share)
    expect(share >= attacks().TONE_SHARE_HEARD, "b heard %.0f %% of a's tone under random media" % (100 * share))
    scene.call.expect_going_on(since)


def stage_far_media_number(scene):
    """One media datagram from a's media endpoint numbered at the far end of
    a's numbers: refused, it moves nothing, and b goes on hearing a's tone."""
    call = scene.call
    since = time.time()
    latest = call.latest_media()
    number = FAR_NUMBERS[latest.group_timestamp & 1]
    scene.send((A["address"], latest.sport), (B["address"], latest.dport),
               [datagram(MEDIA, LEGACY_VIDEO, CALLER_ID, call.session, number, os.urandom(1000))])
    share = attacks().tone_share(scene)
    print("figure: share of a's tone heard after a far media number = %.2f" % share)
    expect(share >= attacks().TONE_SHARE_HEARD, "b heard %.0f %% of a's tone after the far number" % (100 * share))
    call.expect_going_on(since)


def expect_taken(client, mark, codes, what):
    """No refusal of `codes` nor any held-back text in the client's log since
    `mark`."""
    text = client.log_since(mark)
    refused = [code for code in codes if "REFUSED message code=%d " % code in text]
    expect(not refused, "%s: %s refused codes %s" % (what, client.side, refused))
    expect(GATE_LINES[1] not in text, "%s: %s held back a short text" % (what, client.side))


def fresh_recorder(scene):
    """The recorder bound to b anew; gives its session and b's port."""
    scene.recorder, session, port = attacks().bound_peer(scene, admin_stages.RECORDER)
    return session, port


def stage_failure_text(text, scene):
    """The recorder's failure with the text ends the call: b takes its 88 and
    shows it, a takes b's 142 with the same text and shows it, and neither
    refuses or holds back anything of it."""
    fresh_recorder(scene)
    marks = {client.side: client.log_mark() for client in (scene.a, scene.b)}
    acted = admin_stages.stage_recorder_ends_call(suite, scene, text)
    scene.recorder = scene.admin_peer = None
    print("figure: a failure of %d characters (%d bytes) ended the call; b acted %.2f s after the send" %
          (len(text), len(text.encode()), acted))
    expect_taken(scene.b, marks["b"], (FAILURE,), "the recorder's %r" % text)
    expect_taken(scene.a, marks["a"], (PEER_TEXT,), "b's 142 of %r" % text)


def stage_session_items(scene):
    """An 80 whose item name is not ASCII, from the bound recorder: b uploads
    it to the service as it came."""
    fresh_recorder(scene)
    mark = scene.b.log_mark()
    before = len(scene.requests("SessionItemInfosUploadRequest"))
    text = "<Request><Session>4242</Session><Items><Item>%s</Item></Items></Request>" % SESSION_ITEM_NAME
    sent = time.time()
    scene.recorder.command("send %d %s" % (UPLOAD_SESSION_ITEMS, text))
    scene.recorder.wait_for("SENT code=%d" % UPLOAD_SESSION_ITEMS)
    try:
        upload = wait_for(lambda: scene.requests("SessionItemInfosUploadRequest")[before:], 10,
                          "b's upload of the session items")[0]
    finally:
        scene.recorder.stop()
        scene.recorder = None
    print("figure: the session items of %r were uploaded %.2f s after the send" % (SESSION_ITEM_NAME,
                                                                                      time.time() - sent))
    expect(SESSION_ITEM_NAME in (upload.get("data") or ""), "b uploaded %r" % upload.get("data"))
    expect_taken(scene.b, mark, (UPLOAD_SESSION_ITEMS,), "the recorder's session items")


class Junk:
    """Random bytes of random lengths from a genuine sender's endpoint to b,
    `rate` a second, under the sender's id and session and fresh numbers of
    its side read from `latest`, its newest datagram in the capture."""

    def __init__(self, scene, source, port, latest, codes, rate):
        scene.sent_plans += 1
        form = {"junk": {"number": latest.group_timestamp, "number_at": latest.time, "codes": list(codes),
                         "sender": latest.sender, "receiver": CALLEE_ID, "session": latest.session,
                         "datatype": SIGNALLING}}
        path = scene.write("junk-%d.json" % scene.sent_plans, form)
        self.process = Process(["ip", "netns", "exec", scene.network.names["x"], "/usr/bin/python3",
                                os.path.join(os.path.dirname(os.path.abspath(__file__)), "forge.py"), "flood",
                                source[0], str(source[1]), B["address"], str(port), str(rate), "600", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        scene.processes.append(self.process)
        self.scene, self.source, self.sender, self.codes = scene, source, latest.sender, set(codes)
        self.started = time.time()
        time.sleep(JUNK_LEAD_SECONDS)

    def stop(self):
        """Ends the junk; prints how much of it the capture shows."""
        self.process.stop()
        seconds = time.time() - self.started
        time.sleep(1)  # the capture is written a little after the fact
        seen = [d for d in self.scene.from_to(self.source[0], B["address"], self.started)
                if d.sport == self.source[1] and d.sender == self.sender and d.code in self.codes]
        print("figure: %d junk datagrams in %.1f s (%.1f a second) in the capture" % (len(seen), seconds,
                                                                                      len(seen) / seconds))


def expect_acted(acted, rate, what):
    print("figure: %s acted %.2f s after its send under junk at %g a second" % (what, acted, rate))
    expect(acted <= ACT_SECONDS, "%s acted %.2f s after its send under junk at %g a second" % (what, acted, rate))


def stage_hang_up_under_junk(rate, scene):
    """Junk from a's endpoint under the call's session (as CLOSEs and peer
    texts); then a logs in again, which hangs up: b takes a's CLOSE within
    2 s."""
    call, a, b = scene.call, scene.a, scene.b
    invitation = call.invitations()[0]
    junk = Junk(scene, (A["address"], invitation.sport), invitation.dport, call.latest_media(), (CLOSE, PEER_TEXT),
                rate)
    try:
        mark = b.log_mark()
        sent = time.time()
        login = threading.Thread(target=a.bridge, args=("/101/", suite.login_text(A)))
        login.start()
        acted = admin_stages.wait_for_line(b, admin_stages.CLOSE_RECEIVED, 30, mark) - sent
    finally:
        junk.stop()
    ended = admin_stages.wait_for_line(b, suite.STATISTICS_END, 15, mark) - sent
    login.join()
    wait_for(lambda: a.bridge("/102/", A["UserName"])[0] == "HTTP/1.1 200 OK", 60, "a's login again")
    print("figure: b ended the call %.2f s after a's hang-up" % ended)
    expect_acted(acted, rate, "a's hang-up")
    counted = re.search(r"\n RefusedFromNetwork  = (\d+)   \n", suite.statistics_block(b.log_since(mark)))
    refused = int(counted.group(1)) if counted else 0
    print("figure: b's statistics count %d messages refused during the call" % refused)
    expect(refused > 0, "b's statistics counted no refusal under junk")


def peer_junk(scene, user, codes, rate):
    """`user` (admin-peer) bound to b anew, and junk from its endpoint under
    its key; gives the peer and the junk."""
    peer, _, port = attacks().bound_peer(scene, user)
    latest = [d for d in scene.from_to(suite.WEB_ADDRESS, B["address"]) if d.sender == int(user["UserNumID"])][-1]
    return peer, Junk(scene, (suite.WEB_ADDRESS, latest.sport), port, latest, codes, rate)


def stage_barge_in_under_junk(rate, scene):
    """Junk from the administrator's endpoint under its key (as barge-ins and
    the short texts of its key); the administrator's barge-in shows within
    2 s."""
    scene.admin_peer, junk = peer_junk(scene, admin_stages.ADMIN, (BARGE_IN_REQUEST, FAILURE, UPLOAD_SESSION_ITEMS),
                                       rate)
    try:
        acted = admin_stages.stage_text_barge_in(suite, scene, "Supervisor joins at %g junk a second" % rate)
    finally:
        junk.stop()
        scene.admin_peer.stop()
        scene.admin_peer = None
    expect_acted(acted, rate, "the administrator's barge-in")


def stage_failure_under_junk(rate, scene):
    """Junk from the recorder's endpoint under its key (as failures and
    session items); the recorder's failure ends the call, b acting within
    2 s."""
    scene.recorder, junk = peer_junk(scene, admin_stages.RECORDER, (FAILURE, UPLOAD_SESSION_ITEMS), rate)
    try:
        acted = admin_stages.stage_recorder_ends_call(suite, scene, LONG_FAILURE)
    finally:
        junk.stop()
        scene.recorder = scene.admin_peer = None
    expect_acted(acted, rate, "the recorder's failure")


def hang_up_a(scene):
    """a logs in again, which ends its call with b; gives once a is logged in
    and b ended the call. a's control queue drops the same login within 4 s
    of the last as a repeat: then it is sent again."""
    mark = scene.b.log_mark()
    for _ in range(3):
        status, body = scene.a.bridge("/101/", suite.login_text(A))
        expect(status == "HTTP/1.1 200 OK" and body == "OK", "a's login again was answered %r %r" % (status, body))
        try:
            scene.b.wait_for_log(suite.STATISTICS_END, 5, mark)
            break
        except AssertionError:
            continue
    scene.b.wait_for_log(suite.STATISTICS_END, 1, mark)
    wait_for(lambda: scene.a.bridge("/102/", A["UserName"])[0] == "HTTP/1.1 200 OK", 60, "a's login again")


def log_in_b_again(scene):
    """b logs in again, which ends a call that only a session's expiry would
    end; the stand-in lists b's hosts anew."""
    registration = attacks().log_in(scene, scene.b)
    scene.configure_standin({"host_lists": {B["UserNumID"]: registration["hosts"]}})


def play_legacy_media(peer, datatype, seconds):
    """The peer's media of `datatype` for `seconds`, at the pace of the sound
    each message carries (video alone as often as audio)."""
    pace = LEGACY_MESSAGE_MS[datatype] / 1000
    started = time.time()
    for index in range(int(seconds / pace)):
        time.sleep(max(0.0, started + index * pace - time.time()))
        peer.command("media %d" % datatype)


def stage_legacy_media(scene):
    """An older sender (admin-peer) calls b, which takes the call, and sends
    each legacy form in turn at a sender's pace, built from real speech
    frames and encoded pictures: b's speaker carries its tone under 5, 10
    and 9, b takes its audio packets and refuses none of its media, and its
    CLOSE drops its player. (b then logs in again, which ends the call that
    only the session's expiry would end.)"""
    b = scene.b
    if scene.call is not None and not scene.call.ended():
        hang_up_a(scene)
    peer, _, _ = attacks().bound_peer(scene, admin_stages.ADMIN)
    try:
        mark = b.log_mark()
        peer.command("call %d" % LEGACY_CALL_SESSION)
        peer.wait_for("CALL ON session=%d" % LEGACY_CALL_SESSION, 15)
        b.wait_for_log(suite.CALL_STATE_ON, 15, mark)
        shares = {}
        for datatype in (5, 10, 9, 7):
            recording = admin_stages.SinkRecording(scene, b)
            play_legacy_media(peer, datatype, LEGACY_FORM_SECONDS)
            time.sleep(LEGACY_PLAY_OUT_SECONDS)
            samples = recording.samples()
            # From when the cushion filled to when the last message was sent.
            heard = [t for t in admin_stages.tone_windows(samples, LEGACY_TONE_HZ)
                     if LEGACY_CUSHION_SECONDS <= t < LEGACY_FORM_SECONDS]
            shares[datatype] = len(heard) * 0.05 / (LEGACY_FORM_SECONDS - LEGACY_CUSHION_SECONDS)
        # Its CLOSE drops its player, whose statistics b writes then; the
        # session itself stays until it expires.
        peer.command("hang-up")
        peer.wait_for("SENT code=%d" % CLOSE)
        b.wait_for_log(admin_stages.CLOSE_RECEIVED, 5, mark)
        taken = int(wait_for(lambda: re.search(LEGACY_PACKETS_TAKEN, b.log_since(mark), re.S), 10,
                             "b's statistics of the older sender's audio").group(1))
    finally:
        peer.stop()
    log = b.log_since(mark)
    log_in_b_again(scene)
    sent = sum(int(LEGACY_FORM_SECONDS * 1000 / LEGACY_MESSAGE_MS[datatype]) * LEGACY_PACKETS[datatype]
               for datatype in LEGACY_MESSAGE_MS)
    print("figure: share of the older sender's tone heard on b's speaker by datatype: %s; b took %d of its %d audio "
          "packets" % (", ".join("%d: %.2f" % item for item in shares.items()), taken, sent))
    expect(taken >= 0.9 * sent, "b took %d of the older sender's %d audio packets" % (taken, sent))
    for datatype in (5, 10, 9):
        expect(shares[datatype] >= attacks().TONE_SHARE_HEARD, "b's speaker carried %.0f %% of the tone of datatype "
               "%d" % (100 * shares[datatype], datatype))
    refused = re.findall(r"REFUSED message code=%d datatype=(\d+) Sender_ID=%s " %
                         (MEDIA, admin_stages.ADMIN["UserNumID"]), log)
    expect(not refused, "b refused the older sender's media of datatypes %s" % sorted(set(refused)))


STAGES = [
    ("short-text-tries", "1- and 2-byte recording failures and peer texts, then the recorder's own",
     stage_short_text_tries),
    ("random-media", "legacy video and random audio media from a's endpoint", stage_random_media),
    ("far-media-number", "one media datagram numbered at the end of a's numbers", stage_far_media_number),
]
STAGES += [(name, "the recorder's failure %r ends the call" % text, functools.partial(stage_failure_text, text))
           for name, text in FAILURE_TEXTS]
STAGES.append(("session-items-non-ascii", "the recorder's session items named in more than ASCII are uploaded",
               stage_session_items))
for rate in JUNK_RATES:
    STAGES += [("hang-up-under-junk-%g" % rate, "a's hang-up under junk at %g a second" % rate,
                functools.partial(stage_hang_up_under_junk, rate)),
               ("barge-in-under-junk-%g" % rate, "a barge-in under junk at %g a second" % rate,
                functools.partial(stage_barge_in_under_junk, rate)),
               ("failure-under-junk-%g" % rate, "a recorder's failure under junk at %g a second" % rate,
                functools.partial(stage_failure_under_junk, rate))]
STAGES.append(("legacy-media", "an older sender's media forms play", stage_legacy_media))
CALL_STAGES = tuple(name for name, _, _ in STAGES if name not in ("session-items-non-ascii", "legacy-media"))
