#!/usr/bin/python3
"""A hostile host on the acceptance suite's network: the suite's world (the
stand-in web service and two logged-in clients, a calling b) and a fourth
namespace, x at 10.77.0.9, whose forging script (forge.py) sends what a
stranger or an on-path attacker could. Each stage sends one kind of forgery
and checks its effects on the clients' logs and sound, the capture and the
stand-in's records: the forgery changes nothing, and the genuine message of
its kind is still acted on.

Every stage runs even when an earlier one failed (a call that a forgery
ended is placed anew); the failures are listed at the end.

Usage: attacks.py --build BUILD_DIR [--source SOURCE_DIR] [--stage NAME]...
Exits 77 (skipped) only where no network namespace can be made.
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import acceptance as suite  # noqa: E402
import admin_stages  # noqa: E402
import attacks_budget  # noqa: E402
import attacks_busy  # noqa: E402
import attacks_fragments  # noqa: E402
import attacks_gate  # noqa: E402
import attacks_lists  # noqa: E402
import capture  # noqa: E402
from testsupport.harness import Process, expect, inside, read, wait_for  # noqa: E402

ATTACKER = "10.77.0.9"
ATTACKER_PORT = 47000
A, B = suite.USERS["a"], suite.USERS["b"]
CALLER_ID, CALLEE_ID = int(A["UserNumID"]), int(B["UserNumID"])
ADMIN_ID, RECORDER_ID = int(admin_stages.ADMIN["UserNumID"]), int(admin_stages.RECORDER["UserNumID"])
SIGNALLING = 2
INVITATION, ACCEPTANCE, CLOSE, PEER_TEXT, BARGE_IN_RELAY, CAMERA_COMMAND = 131, 133, 139, 142, 151, 167
BINDING_REQUEST, BINDING_ANSWER = 70, 71
RECORD_COMMAND = 108
MEDIA = suite.MEDIA_PACKET
SHOW_LINE = "OrvikCommon::showMessage [START]"
QUESTION = admin_stages.QUESTION_LINE.split("%s")[0]
BEST_LINK_LINE = "SETTING BEST UDP LINK"
START_CAPTURING = "START CAPTURING (ME)"
STOP_CAPTURING = "  STOP CAPTURING (ME)"
# A forgery's effects show within this time, when they show at all.
SETTLE_SECONDS = 2.5
# How long what was captured may take to be read back from the capture.
CAPTURE_LAG_SECONDS = 5
# Datagrams a second of the floods: a few thousand, of the tens of thousands
# one sender reaches. Before the receiver kept up with fragments, 3,000 a
# second cost from 30 % to all of the partner's tone.
FRAGMENT_FLOOD_RATE = 5000
COMMAND_FLOOD_RATE = 3000
# The share of the partner's tone windows heard under a flood. Without one it
# comes out from 0.8 to 1.5: the speaker's windows are counted against the
# microphone's over the same 4 s, which the call's delay shifts by a burst or
# two.
TONE_SHARE_HEARD = 0.6
# What a flood of refused datagrams may add to the log beyond the call's own.
FLOOD_LOG_BYTES = 32 * 1024
BRIDGE_ANSWER_SECONDS = 1.0
# Often enough that a's invitation always comes within a few seconds of one.
FORGED_INVITATION_RATE = 10
# Media replayed or reflected, of each kind, while the caller is stopped.
REPLAY_SECONDS = 2


class AttackScene(suite.Scene):
    # No stage reads what x sends from its own address or from the spoofed
    # range (spoof_flood.py): its floods stay out of the capture. b's answers
    # to them, and what x sends claiming a's or the service's address, stay in.
    capture_filter = "udp and not src host %s and not src net 198.18.0.0/15" % ATTACKER

    def __init__(self, build, source):
        super().__init__(build, source, further_hosts={"x": ATTACKER})
        self.sent_plans = 0
        self.call = None
        self.recorder = None
        self.admin_peer = None

    def forge(self, *arguments):
        return inside(self.network.names["x"], "/usr/bin/python3", os.path.join(HERE, "forge.py"), *arguments)

    def write(self, name, content):
        path = os.path.join(self.work, name)
        with open(path, "w") as file:
            json.dump(content, file)
        return path

    def send(self, source, destination, payloads, spacing=0.0):
        """Sends `payloads` from x, claiming `source`, `spacing` seconds apart."""
        self.replay(source, destination, [(index * spacing, payload) for index, payload in enumerate(payloads)])

    def replay(self, source, destination, datagrams):
        """Sends datagrams given as (time, bytes) from x, claiming `source`,
        at the pace of their times."""
        self.sent_plans += 1
        start = datagrams[0][0]
        plan = {"source": list(source), "destination": list(destination),
                "datagrams": [[moment - start, raw.hex()] for moment, raw in datagrams]}
        self.forge("send", self.write("plan-%d.json" % self.sent_plans, plan))

    def flood(self, destination, rate, seconds, form):
        """A flood from x's own address in the background."""
        self.sent_plans += 1
        path = self.write("form-%d.json" % self.sent_plans, form)
        process = Process(["ip", "netns", "exec", self.network.names["x"], "/usr/bin/python3",
                           os.path.join(HERE, "forge.py"), "flood", ATTACKER, str(ATTACKER_PORT + 1), destination[0],
                           str(destination[1]), str(rate), str(seconds), path],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def sign(self, fields):
        """A signed server command from the stand-in's signing key."""
        text = inside(self.network.names["web"], "curl", "-s", "--noproxy", "*", "--data-binary", json.dumps(fields),
                      "http://%s/standin/sign" % suite.WEB_ADDRESS).stdout
        expect(text.startswith("<Request>"), "the stand-in signed nothing: %r" % text)
        return text

    def from_to(self, source, destination, since=0.0):
        return [d for d in capture.between(self.datagrams(), source, destination) if d.time >= since]


def header(code, sender, receiver, session, payload):
    """A whole signalling datagram with a message number of its own."""
    number = int.from_bytes(os.urandom(3), "big") + 1
    return suite.datagram_header(code, SIGNALLING, sender, receiver, session, len(payload), number=number) + payload


def as_from_caller(raw, code=None):
    """A datagram of b's to a, made out as a's to b (and given `code`)."""
    code_byte = raw[24:25] if code is None else bytes([code])
    return raw[:16] + CALLER_ID.to_bytes(4, "big") + CALLEE_ID.to_bytes(4, "big") + code_byte + raw[25:]


def whole(datagram):
    """Whether the capture holds all of the datagram (not only the first of
    its IP fragments)."""
    return len(datagram.payload) == datagram.length


def all_logs(client):
    """The text of every log in the client's data folder."""
    return "\n".join(read(path) for path in client.log_files() if os.path.isfile(path))


class Call:
    """The call a places to b, and what the capture tells of it."""

    def __init__(self, scene):
        self.scene = scene
        self.marks = {client.side: client.log_mark() for client in (scene.a, scene.b)}
        self.placed = time.time()
        status, body = scene.a.bridge("/113/", suite.call_request_text(A))
        expect(status == "HTTP/1.1 200 OK" and body == "OK", "a's call was answered %r %r" % (status, body))
        for client in (scene.a, scene.b):
            wait_for(lambda: suite.CALL_STATE_ON in client.log_since(self.marks[client.side]), 30,
                     "%s to turn the call on" % client.side)
        # Both sides have turned the call on; the capture, which shows the
        # media, may lag well behind under a flood.
        self.on_at = time.time()
        for source, destination in ((A, B), (B, A)):
            wait_for(lambda: self.media(source, destination, self.placed), 20,
                     "media from %s to %s" % (source["UserName"], destination["UserName"]))

    def media(self, source, destination, since):
        return [d for d in self.scene.from_to(source["address"], destination["address"], since) if d.code == MEDIA]

    def invitations(self):
        return [d for d in self.scene.from_to(A["address"], B["address"], self.placed) if d.code == INVITATION]

    def latest_media(self, source=A, destination=B):
        return self.media(source, destination, self.placed)[-1]

    @property
    def session(self):
        return self.latest_media().session

    @property
    def signalling_port(self):
        """b's port for the call's control messages."""
        return self.invitations()[0].dport

    def ended(self):
        return any(suite.STATISTICS_END in client.log_since(self.marks[client.side])
                   for client in (self.scene.a, self.scene.b))

    def expect_going_on(self, since):
        """The call outlived whatever was sent at `since`: no side ended it,
        and media still flow both ways."""
        time.sleep(max(0.0, since + SETTLE_SECONDS - time.time()))
        for client in (self.scene.a, self.scene.b):
            text = client.log_since(self.marks[client.side])
            expect(suite.STATISTICS_END not in text and suite.REMOTE_ABORT_LINE not in text,
                   "%s ended the call" % client.side)
        # The capture is written a little after the fact, later still on a
        # loaded machine: the media of that last second may take a while to
        # show there.
        for source, destination in ((A, B), (B, A)):
            wait_for(lambda: self.media(source, destination, since + SETTLE_SECONDS - 1.0), CAPTURE_LAG_SECONDS,
                     "media from %s to %s in the last second" % (source["UserName"], destination["UserName"]))


def expect_no_new(client, mark, text, what):
    count = client.log_since(mark).count(text)
    expect(count == 0, "%s: %d new %r lines in %s's log" % (what, count, text, client.side))


# The world: logins, the peers' stand-in entries, the call.

def log_in(scene, client):
    before = len(scene.requests("UserHostInfosRegistration", client.user))
    status, body = client.bridge("/101/", suite.login_text(client.user))
    expect(status == "HTTP/1.1 200 OK" and body == "OK", "%s's login was answered %r %r" % (client.side, status, body))
    wait_for(lambda: client.bridge("/102/", client.user["UserName"])[0] == "HTTP/1.1 200 OK", 60,
             "%s's login to complete" % client.side)
    return wait_for(lambda: scene.requests("UserHostInfosRegistration", client.user)[before:], 30,
                    "%s's host registration" % client.side)[0]


def set_up(scene):
    scene.start_capture()
    scene.start_standin()
    certify_logins_now(scene)
    for client in (scene.a, scene.b):
        client.start()
    registration = log_in(scene, scene.b)
    scene.configure_standin({"host_lists": {B["UserNumID"]: registration["hosts"]}})
    log_in(scene, scene.a)
    scene.call = Call(scene)


def ensure_call(scene):
    """A live call for the next stage: a new one where a forgery ended the last."""
    if scene.call is None or scene.call.ended():
        time.sleep(2)
        scene.call = Call(scene)


# The stages.

def expect_forgeries_ignored(scene, port, forgeries, relayed_codes, what):
    """Sends `forgeries` from x to b's `port`: the call goes on, b shows
    nothing, and b sends a none of `relayed_codes`."""
    b = scene.b
    mark = b.log_mark()
    since = time.time()
    scene.send((ATTACKER, ATTACKER_PORT), (B["address"], port), forgeries, spacing=0.2)
    scene.call.expect_going_on(since)
    expect_no_new(b, mark, SHOW_LINE, what)
    relayed = [d.code for d in scene.from_to(B["address"], A["address"], since) if d.code in relayed_codes]
    expect(not relayed, "b sent %s to a after %s" % (relayed, what))


def stage_forged_session_messages(scene):
    """CLOSE, a peer text, a barge-in relay and a camera command with the
    caller's id and the call's session and 8 random bytes, from x: the call
    goes on, and b shows nothing."""
    call = scene.call
    expect_forgeries_ignored(scene, call.signalling_port,
                             [header(code, CALLER_ID, CALLEE_ID, call.session, os.urandom(8))
                              for code in (CLOSE, PEER_TEXT, BARGE_IN_RELAY, CAMERA_COMMAND)],
                             (CLOSE, PEER_TEXT, BARGE_IN_RELAY), "the forged session messages")


def stage_garbage_invitations(scene):
    """Invitations of 2 garbage bytes from x upload no log."""
    uploads = len(scene.requests("UserLogfileReport"))
    print("figure: %d log uploads by now (the genuine invitations')" % uploads)
    since = time.time()
    scene.send((ATTACKER, ATTACKER_PORT), (B["address"], scene.call.signalling_port),
               [header(INVITATION, 31337 + index, CALLEE_ID, 999, os.urandom(2)) for index in range(5)], spacing=0.2)
    time.sleep(3)
    later = [r for r in scene.requests("UserLogfileReport") if r["time"] >= since]
    expect(not later, "%d log uploads followed 5 garbage invitations" % len(later))


def stage_replayed_and_reflected_media(scene):
    """While a is stopped, a's media from earlier in the call and b's own
    media turned back to it under a's id, both from a's address: b's
    speaker stays silent."""
    call, a = scene.call, scene.a
    # Room for media to replay from earlier in the call, after its first second.
    start = call.media(A, B, call.placed)[0].time + 1
    time.sleep(max(0.0, start + 3 * REPLAY_SECONDS - time.time()))
    latest = call.latest_media()
    earlier = [d for d in call.media(A, B, start) if whole(d) and d.time < start + REPLAY_SECONDS]
    own = [d for d in call.media(B, A, time.time() - REPLAY_SECONDS) if whole(d)]
    expect(len(earlier) >= 5 * REPLAY_SECONDS and len(own) >= 5 * REPLAY_SECONDS,
           "too little media in the capture to replay: %d and %d messages" % (len(earlier), len(own)))
    reflected = [(d.time, as_from_caller(d.raw)) for d in own]
    pid = a.program_stat()[0]
    os.kill(pid, signal.SIGSTOP)
    try:
        time.sleep(1.0)  # what b had buffered of a plays out
        recording = admin_stages.SinkRecording(scene, scene.b)
        source, destination = (A["address"], latest.sport), (B["address"], latest.dport)
        scene.replay(source, destination, [(d.time, d.raw) for d in earlier])
        scene.replay(source, destination, reflected)
        time.sleep(max(0.0, recording.started + 2 * REPLAY_SECONDS + 0.5 - time.time()))
        samples = recording.samples()
    finally:
        os.kill(pid, signal.SIGCONT)
    for who, frequency in (("a's replayed", A["tone"]), ("b's own reflected", B["tone"])):
        heard = admin_stages.tone_windows(samples, frequency)
        expect(not heard, "b's speaker played %s tone in %d windows of 50 ms" % (who, len(heard)))
    scene.call.expect_going_on(time.time())


def stage_reflected_binding(scene):
    """b's own binding request, sent back to it from x as an answer under
    a's id, does not move a's link to x."""
    call, b = scene.call, scene.b
    requests = [d for d in scene.from_to(B["address"], A["address"]) if d.code == BINDING_REQUEST]
    expect(requests, "b sent no binding request to a")
    answer = as_from_caller(requests[-1].raw, BINDING_ANSWER)
    answered_port = [d for d in scene.from_to(A["address"], B["address"]) if d.code == BINDING_REQUEST][-1].dport
    since = time.time()
    scene.send((ATTACKER, ATTACKER_PORT), (B["address"], answered_port), [answer])
    call.expect_going_on(since)
    to_attacker = scene.from_to(B["address"], ATTACKER, since)
    expect(not to_attacker, "b sent %d datagrams to x after the reflected binding (codes %s)" %
           (len(to_attacker), sorted({d.code for d in to_attacker})))
    links = all_logs(b).split(BEST_LINK_LINE)[1:]
    expect(not [link for link in links if ATTACKER in link[:400]], "b set a's best link to x's address")


def tone_share(scene):
    """The share of a's microphone tone windows that b's speaker carries,
    over one recording of both."""
    samples = suite.record_devices(scene, {"a": "@DEFAULT_SOURCE@", "b": "speaker.monitor"})
    spoken = len(admin_stages.tone_windows(samples["a"], A["tone"]))
    heard = len(admin_stages.tone_windows(samples["b"], A["tone"]))
    expect(spoken > 0, "a's microphone carried no tone")
    return heard / spoken


def stage_fragment_flood(scene):
    """Never-completing fragments from x to b's media socket: b's speaker
    still carries a's tone."""
    call = scene.call
    quiet = tone_share(scene)
    latest = call.latest_media()
    form = {"fragments": {"session": latest.session, "sender": CALLER_ID, "receiver": CALLEE_ID, "code": MEDIA,
                          "datatype": latest.datatype}}
    flood = scene.flood((B["address"], latest.dport), FRAGMENT_FLOOD_RATE, suite.SINK_RECORDING_SECONDS + 1, form)
    time.sleep(0.5)
    flooded = tone_share(scene)
    flood.stop()
    print("figure: b's speaker carried %.0f %% of a's tone windows, %.0f %% under %d fragments a second" %
          (100 * quiet, 100 * flooded, FRAGMENT_FLOOD_RATE))
    expect(flooded >= TONE_SHARE_HEARD, "under the fragment flood b heard %.0f %% of a's tone, %.0f %% before" %
           (100 * flooded, 100 * quiet))


def timed_login_check(client):
    started = time.time()
    status, _ = client.bridge("/102/", client.user["UserName"])
    elapsed = time.time() - started
    expect(status == "HTTP/1.1 200 OK", "%s's login check answered %r after %.1f s" % (client.side, status, elapsed))
    return elapsed


def stage_command_flood(scene):
    """Two seconds of record commands that fail their signature check, from
    x: b's bridge answers within 1 s, and b's log grows by little."""
    b = scene.b
    bogus = scene.sign({"RequestName": "StartRecordRequest", "UserName": B["UserName"], "TrafficFogKey": "fog",
                        "SessionID": "1", "ServerNumID": "9", "HostType": "34", "IP": ATTACKER, "Port": "5000",
                        "_signer": "stranger"})
    payloads = [header(RECORD_COMMAND, 500 + index, 0, 1000 + index, bogus.encode() + b"\0") for index in range(512)]
    size = os.path.getsize(b.log)
    time.sleep(2)
    own_growth = os.path.getsize(b.log) - size
    size = os.path.getsize(b.log)
    flood = scene.flood((B["address"], scene.call.signalling_port), COMMAND_FLOOD_RATE, 2,
                        {"payloads": [payload.hex() for payload in payloads]})
    time.sleep(1)
    during = timed_login_check(b)
    flood.popen.wait(30)
    after = timed_login_check(b)
    growth = os.path.getsize(b.log) - size
    print("figure: b's login check took %.2f s under the command flood, %.2f s after it; its log grew by %d bytes "
          "(%d in 2 s without it)" % (during, after, growth, own_growth))
    expect(max(during, after) < BRIDGE_ANSWER_SECONDS, "b's login check took %.2f s and %.2f s" % (during, after))
    expect(growth <= own_growth + FLOOD_LOG_BYTES, "b's log grew by %d bytes under the flood, %d without it" %
           (growth, own_growth))


def record_command_fields(request, session_id, **changes):
    fields = {"RequestName": request, "UserName": B["UserName"], "TrafficFogKey": B["TrafficFogKey"],
              "SessionID": session_id, "ServerNumID": "9", "HostType": "34", "IP": suite.WEB_ADDRESS,
              "Port": "5000"}
    fields.update(changes)
    return fields


class CommandSender:
    """Sends signed commands to b as datagrams: each with a header of its own,
    so that no two are one message's repeats."""

    def __init__(self, scene):
        self.scene = scene
        self.count = 0

    def datagram(self, command):
        self.count += 1
        return header(RECORD_COMMAND, 600 + self.count, 0, 2000 + self.count, command.encode() + b"\0")

    def genuine(self, command, port=None):
        """From the service's address to b's `port`, the call's control port
        unless given."""
        port = port or self.scene.call.signalling_port
        suite.send_udp(self.scene.network.names["web"], (suite.WEB_ADDRESS, 40001), (B["address"], port),
                       [self.datagram(command)])

    def forged(self, commands):
        self.scene.send((ATTACKER, ATTACKER_PORT), (B["address"], self.scene.call.signalling_port),
                        [self.datagram(command) for command in commands], spacing=0.5)


def expect_capturing_lines(b, mark, starts, stops, what):
    """b's log since `mark` comes to show `starts` starts and `stops` stops
    of its capture, and stays there."""
    def counts():
        text = b.log_since(mark)
        return text.count(START_CAPTURING), text.count(STOP_CAPTURING)

    deadline = time.time() + 10
    while counts() != (starts, stops) and time.time() < deadline:
        time.sleep(0.1)
    time.sleep(1.5)  # room for a late one
    expect(counts() == (starts, stops), "%s: b started capturing %d times and stopped %d times, not %d and %d" %
           ((what,) + counts() + (starts, stops)))


def stage_replayed_record_commands(scene):
    """A start and a stop from the service's address act once; the same
    bytes again from x act no more; a new start (another session) acts.
    (The signed text holds no time or counter, so the stop and the start
    sent by turns would each act again, as a genuine restart of the same
    session does: no check at the client can tell them apart.)"""
    b, sender = scene.b, CommandSender(scene)
    start = scene.sign(record_command_fields("StartRecordRequest", "4301"))
    stop = scene.sign(record_command_fields("StopRecordRequest", "4301"))
    mark = b.log_mark()
    sender.genuine(start)
    expect_capturing_lines(b, mark, 1, 0, "the genuine start")
    sender.forged([start])
    expect_capturing_lines(b, mark, 1, 0, "the start sent again from x")
    sender.genuine(stop)
    expect_capturing_lines(b, mark, 1, 1, "the genuine stop")
    sender.forged([stop, stop])
    expect_capturing_lines(b, mark, 1, 1, "the stop sent again from x")
    sender.genuine(scene.sign(record_command_fields("StartRecordRequest", "4302")))
    expect_capturing_lines(b, mark, 2, 1, "a genuine start of another session")
    sender.genuine(scene.sign(record_command_fields("StopRecordRequest", "4302")))
    expect_capturing_lines(b, mark, 2, 2, "its genuine stop")


def recut(command, texts):
    """A signed command with the texts of neighbouring elements cut anew:
    `texts` gives each element's new text; what they join to is the same."""
    for name, text in texts.items():
        command, replaced = re.subn("<%s>[^<]*</%s>" % (name, name), "<%s>%s</%s>" % (name, text, name), command)
        expect(replaced == 1, "the command has no single %s" % name)
    return command


def stage_recut_record_commands(scene):
    """A start command with characters moved between neighbouring fields
    verifies no more; the command as signed still starts capturing."""
    b, sender = scene.b, CommandSender(scene)
    key = B["TrafficFogKey"]
    signed = scene.sign(record_command_fields("StartRecordRequest", "4310", IP="10.77.0.10", SinkNodeType="35"))
    # The user name and the traffic key are free texts side by side: a re-cut
    # between them names another user, whom b looks up and forwards the
    # command to, and whose client refuses it for want of its own key.
    recuts = [{"HostType": "341", "IP": "0.77.0.10"}, {"IP": "10.77.0.1", "Port": "05000"},
              {"Port": "50003", "SinkNodeType": "5"},
              {"UserName": B["UserName"] + key[0], "TrafficFogKey": key[1:]}]
    mark = b.log_mark()
    for texts in recuts:
        sender.forged([recut(signed, texts)])
        expect_capturing_lines(b, mark, 0, 0, "the command re-cut as %s" % texts)
    sender.genuine(signed)
    expect_capturing_lines(b, mark, 1, 0, "the command as signed")
    sender.genuine(scene.sign(record_command_fields("StopRecordRequest", "4310", IP="10.77.0.10",
                                                    SinkNodeType="35")))
    expect_capturing_lines(b, mark, 1, 1, "its stop")


def certify_logins_now(scene):
    """The stand-in certifies the users and the admin peers with a login time
    of now, as the service does at each login: an admin peer started again is
    a new login (with a new key), not a repeat of its last one."""
    users = suite.standin_users()
    for peer in (admin_stages.ADMIN, admin_stages.RECORDER):
        users[peer["UserName"]] = dict(peer, CertificateUserLoginTime=str(int(time.time())))
    scene.configure_standin({"users": users})


def bound_peer(scene, user):
    """admin-peer as `user`, bound to b; gives it with the session number and
    b's port of its newest datagram to b."""
    certify_logins_now(scene)
    peer = admin_stages.start_peer(scene, suite, user)
    admin_stages.bind_peer(peer, suite, scene.b)
    peer_id = int(user["UserNumID"])
    sent = wait_for(lambda: [d for d in scene.from_to(suite.WEB_ADDRESS, B["address"]) if d.sender == peer_id], 5,
                    "a datagram from %s to b in the capture" % user["UserName"])
    return peer, sent[-1].session, sent[-1].dport


def stage_forged_barge_in(scene):
    """A barge-in request from x under a bound administrator's id starts
    nothing and is not relayed; the administrator's own still shows on
    both sides."""
    scene.admin_peer, session, port = bound_peer(scene, admin_stages.ADMIN)
    expect_forgeries_ignored(scene, port, [header(admin_stages.BARGE_IN_REQUEST, ADMIN_ID, CALLEE_ID, session,
                                                  os.urandom(24))], (BARGE_IN_RELAY,), "the forged barge-in")
    ensure_call(scene)
    admin_stages.stage_text_barge_in(suite, scene)


def stage_forged_recording_failure(scene):
    """A recording failure from x under the id of the recorder bound to b
    ends nothing and shows nothing; the recorder's own still ends the call,
    with b's CLOSE to a."""
    scene.recorder, session, port = bound_peer(scene, admin_stages.RECORDER)
    expect_forgeries_ignored(scene, port, [header(admin_stages.CRITICAL_RECORDING_FAILED, RECORDER_ID, CALLEE_ID,
                                                  session, os.urandom(24))], (PEER_TEXT, CLOSE),
                             "the forged recording failure")
    ensure_call(scene)
    admin_stages.stage_recorder_ends_call(suite, scene)
    scene.recorder = scene.admin_peer = None


def stage_moved_padding_invitation(scene):
    """A caller (admin-peer) invites a, which asks and is told no; the same
    request again with the last "=" of its IV moved to its key (the signed
    text the same) asks no second time."""
    a = scene.a
    peer = admin_stages.start_peer(scene, suite, admin_stages.ADMIN)
    try:
        admin_stages.bind_peer(peer, suite, a)
        display = a.display()
        mark = a.log_mark()
        peer.command("invite 7001")
        peer.wait_for("SENT code=%d" % INVITATION)
        box = wait_for(lambda: display.find("Question"), 30, "a's question about the peer's call")[0]
        admin_stages.click_answer(display, box, yes=False)
        wait_for(lambda: not display.find("Question"), 10, "a's question box to go")
        expect(a.log_since(mark).count(QUESTION) == 1, "a did not ask once about the peer's call")
        since = time.time()
        peer.command("invite-moved-padding")
        peer.wait_for("SENT code=%d" % INVITATION)
        time.sleep(SETTLE_SECONDS + 1)
        asking = display.find("Question")
        for box in asking:  # a stays free for the calls that follow
            admin_stages.click_answer(display, box, yes=False)
        expect(not asking, "a asks about the peer's call again")
        asked = a.log_since(mark).count(QUESTION)
        expect(asked == 1, "a asked %d times about one call" % asked)
        answers = [d for d in scene.from_to(A["address"], suite.WEB_ADDRESS, since) if d.code == ACCEPTANCE]
        expect(not answers, "a accepted the request's copy")
    finally:
        peer.stop()


def stage_forged_invitations(scene):
    """Invitations under a's id from x ten times a second: a's own
    invitation of a new call is still taken."""
    forged = [header(INVITATION, CALLER_ID, CALLEE_ID, 4000 + index, os.urandom(64)) for index in range(8)]
    flood = scene.flood((B["address"], scene.call.signalling_port), FORGED_INVITATION_RATE, 60,
                        {"payloads": [f.hex() for f in forged]})
    try:
        time.sleep(2)
        wait_for(lambda: scene.call is None or scene.call.ended(), 15, "the last call to end")
        scene.call = Call(scene)
    finally:
        flood.stop()


STAGES = [
    ("forged-session-messages", "forged CLOSE, peer text, barge-in relay and camera command",
     stage_forged_session_messages),
    ("garbage-invitations", "garbage invitations upload no log", stage_garbage_invitations),
    ("replayed-media", "replayed and reflected media are not played", stage_replayed_and_reflected_media),
    ("reflected-binding", "a reflected binding request moves no link", stage_reflected_binding),
    ("fragment-flood", "the partner's tone under never-completing fragments", stage_fragment_flood),
    ("forged-barge-in", "a forged barge-in request, then the administrator's", stage_forged_barge_in),
    ("forged-recording-failure", "a forged recording failure, then the recorder's",
     stage_forged_recording_failure),
    ("moved-padding-invitation", "a refused invitation again, its IV's padding moved to its key",
     stage_moved_padding_invitation),
    ("forged-invitations", "forged invitations do not block the caller's", stage_forged_invitations),
    # The record commands name recorders that are not there, which b, once
    # capturing, reports as a failure that interrupts calls: after the calls.
    ("replayed-commands", "resent record commands toggle nothing", stage_replayed_record_commands),
    ("recut-commands", "re-cut record commands do not verify", stage_recut_record_commands),
    # Last: before a mend, this flood stalls b for a minute and more.
    ("command-flood", "the bridge and the log under bogus record commands", stage_command_flood),
]
BUDGET_STAGES, LAST_BUDGET_STAGES = attacks_budget.stages(sys.modules[__name__])
STAGES[-1:-1] = BUDGET_STAGES
STAGES += LAST_BUDGET_STAGES
# The stages that need a live call: one is placed anew where a forgery ended
# the last.
CALL_STAGES = ("forged-session-messages", "garbage-invitations", "replayed-media", "reflected-binding",
               "fragment-flood", "forged-barge-in", "forged-recording-failure")
# The receive gate's forms and windows, with the other stages of a live call.
GATE_STAGES_AT = [name for name, _, _ in STAGES].index("replayed-commands")
STAGES[GATE_STAGES_AT:GATE_STAGES_AT] = attacks_gate.STAGES
CALL_STAGES += attacks_gate.CALL_STAGES
STAGES[GATE_STAGES_AT:GATE_STAGES_AT] = attacks_busy.STAGES
STAGES[GATE_STAGES_AT:GATE_STAGES_AT] = attacks_fragments.STAGES
CALL_STAGES += attacks_fragments.CALL_STAGES
# a asks about a call only when free: where the stages before left it so.
LISTS_STAGES_AT = [name for name, _, _ in STAGES].index("forged-invitations")
STAGES[LISTS_STAGES_AT:LISTS_STAGES_AT] = attacks_lists.STAGES


# Stages that run only when named (`--stage NAME`). The two that claim a's
# address or fresh ones log a out and in again for every rate, a minute and
# more of the suite's serial time, for figures of the budget that the unit
# tests of VerificationBudget also hold.
NAMED_ONLY_STAGES = ("claimed-peer-address", "fresh-address-flood")


def run_stages(scene, chosen):
    """Runs the stages (those named, or all but NAMED_ONLY_STAGES); gives
    their failures as one text, or None."""
    set_up(scene)
    failures = []
    for name, title, step in STAGES:
        if (chosen and name not in chosen) or (not chosen and name in NAMED_ONLY_STAGES):
            continue
        started = time.time()
        try:
            if name in CALL_STAGES:
                ensure_call(scene)
            step(scene)
            print("stage %s: %s: passed (%.1f s)" % (name, title, time.time() - started), flush=True)
        except Exception as error:  # a fault of the harness in one stage: the others still run
            if not isinstance(error, (AssertionError, subprocess.CalledProcessError, OSError)):
                traceback.print_exc()
            print("stage %s: %s: FAILED (%.1f s): %s" % (name, title, time.time() - started, error), flush=True)
            failures.append("%s: %s" % (name, error))
    return "; ".join(failures) or None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--stage", action="append", default=[],
                        choices=[name for name, _, _ in STAGES],
                        help="run only this stage (and the set-up); may be given again")
    options = parser.parse_args()
    return suite.run_and_report(lambda: AttackScene(os.path.abspath(options.build), os.path.abspath(options.source)),
                                lambda scene: run_stages(scene, options.stage))


if __name__ == "__main__":
    sys.exit(main())
