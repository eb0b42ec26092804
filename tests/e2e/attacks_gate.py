"""Attack stages against the receive gate's forms and windows: a forger at
x that sends with a bound peer's address and port, the ids and the session
read from the clear headers, and fresh message numbers of the right side.
Whatever it sends decrypts to random bytes. attacks.py registers the stages.
"""

import importlib
import os
import threading
import time

import acceptance as suite
import admin_stages
from testsupport.harness import expect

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


STAGES = [
    ("short-text-tries", "1- and 2-byte recording failures and peer texts, then the recorder's own",
     stage_short_text_tries),
    ("random-media", "legacy video and random audio media from a's endpoint", stage_random_media),
    ("far-media-number", "one media datagram numbered at the end of a's numbers", stage_far_media_number),
]
CALL_STAGES = tuple(name for name, _, _ in STAGES)
