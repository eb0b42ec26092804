"""Stages of the attack suite (attacks.py) against what received input may
cost b: the verification budget under spoofed floods, the opening of
invitations, BUSY answers and lookups of unknown users. attacks.py registers
them with `stages(attacks)`, handing over its own module for the scene's
helpers.
"""

import os
import re
import subprocess
import time

import acceptance as suite
import flood_sender
from envelope_form import envelope_form
from testsupport.harness import Process, expect, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
B = suite.USERS["b"]
CERT_REQUEST, CERT_ANSWER, INVITATION, BUSY, RECORD_COMMAND = 65, 66, 131, 141, 108
# Spoofed floods: as fast as the forging script goes from one process.
SPOOFED_RATE = 20000
# The genuine command is resent once a second, as the service's client does.
COMMAND_ACTS_SECONDS = 3.0
CALL_UP_SECONDS = 5.0
# BUSY answers: one per destination in 2 s, 10 a second in all.
BUSY_PER_SECOND = 10
BUSY_FLOOD_RATE = 3000
BUSY_FLOOD_SECONDS = 3
LOOKUP_FLOOD_RATE = 3000
LOOKUP_FLOOD_SECONDS = 5
FLOOD_LOG_BYTES = 32 * 1024
UNKNOWN_USER = "nobodyknown"
# Floods that claim a known sender's address, and floods from a wide range
# of fresh addresses, before the genuine sender's input comes.
CLAIMED_RATES = (100, 1000)
FRESH_RATES = (50, 1000, SPOOFED_RATE)
GENUINE_WITHIN_SECONDS = 3.0
CERTIFICATE_CHECKED = "--------IN.  CERT_REQST."
RESPONSIVE_SECONDS = 0.5
FLOOD_LINE = "FLOOD CLAIMING KNOWN SENDER addr=%s"


def spoofed_flood(scene, destination, rate, seconds, payloads, address=None):
    """A flood from x, each datagram claiming a source port of its own, and
    an address of its own unless `address` is given."""
    path = scene.write("spoofed-%d.json" % len(scene.processes), {"payloads": [p.hex() for p in payloads]})
    process = Process(["ip", "netns", "exec", scene.network.names["x"], "/usr/bin/python3",
                       os.path.join(HERE, "spoof_flood.py"), destination[0], str(destination[1]), str(rate),
                       str(seconds), path] + ([address] if address else []),
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    scene.processes.append(process)
    return process


def full_speed_flood(scene, destination, seconds, payloads):
    """A flood from x's own address, as fast as one sender goes."""
    pool = os.path.join(scene.work, "pool-%d" % len(scene.processes))
    flood_sender.write_pool(pool, payloads)
    process = Process(["ip", "netns", "exec", scene.network.names["x"], "/usr/bin/python3",
                       os.path.join(HERE, "flood_sender.py"), pool, destination[0], str(destination[1]), "0",
                       str(seconds)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    scene.processes.append(process)
    return process


def bogus_certificates(scene, count):
    """a's certificate request from the capture, each copy with one
    character of its longest Base64 text changed: well formed, never
    verified."""
    requests = [d for d in scene.datagrams() if d.code == CERT_REQUEST and d.source == suite.USERS["a"]["address"]
                and len(d.payload) == d.length]
    expect(requests, "no whole certificate request of a's in the capture")
    document = requests[-1].payload
    run = max(re.finditer(rb"[A-Za-z0-9+/]{64,}", document), key=lambda match: len(match.group()))
    bogus = []
    for index in range(count):
        at = run.start() + 8 + index % (len(run.group()) - 16)
        changed = b"A" if document[at:at + 1] != b"A" else b"B"
        bogus.append(document[:at] + changed + document[at + 1:])
    return bogus


def acted(base, b, mark):
    return base.START_CAPTURING in b.log_since(mark)


def resend_until(sender, command, done, seconds):
    """Sends `command` from the service's address once a second, as the
    service resends, until `done()` or `seconds` pass; gives the seconds
    from the first copy."""
    sent_at = time.time()
    while not done() and time.time() - sent_at < seconds:
        sender.genuine(command, suite.RECEIVER_A_PORT)
        resent_at = time.time()
        while not done() and time.time() - resent_at < 1.0:
            time.sleep(0.05)
    return time.time() - sent_at


def stage_command_under_spoofed_flood(base, scene):
    """Bogus certificate requests from spoofed addresses while a genuine
    start of recording comes once a second from the web namespace's address
    (the service's, and admin-peer's where it is bound): it acts within 3 s."""
    b = scene.b
    destination = (B["address"], suite.RECEIVER_A_PORT)
    payloads = [base.header(CERT_REQUEST, 700 + i, base.CALLEE_ID, 3000 + i, certificate)
                for i, certificate in enumerate(bogus_certificates(scene, 256))]
    start = scene.sign(base.record_command_fields("StartRecordRequest", "4401"))
    sender = base.CommandSender(scene)
    flood = spoofed_flood(scene, destination, SPOOFED_RATE, 30, payloads)
    try:
        time.sleep(2)
        mark = b.log_mark()
        took = resend_until(sender, start, lambda: acted(base, b, mark), 20)
    finally:
        flood.stop()
    print("figure: the genuine command acted %.1f s after its first copy under %d spoofed certificate requests a "
          "second" % (took, SPOOFED_RATE))
    expect(took <= COMMAND_ACTS_SECONDS, "the genuine command acted after %.1f s" % took)
    # The service resends a command once a second until it is acknowledged:
    # the flood's last datagrams may still fill b's socket when the first
    # copy comes.
    resend_until(sender, scene.sign(base.record_command_fields("StopRecordRequest", "4401")),
                 lambda: base.STOP_CAPTURING in b.log_since(mark), COMMAND_ACTS_SECONDS)
    base.expect_capturing_lines(b, mark, 1, 1, "the genuine stop")


def stage_invitations_at_idle_callee(base, scene):
    """a logs out, so b is idle; bogus invitations from x as fast as it
    sends: b's login check stays fast, and a's call, once a is back, comes
    up within 5 s."""
    a, b = scene.a, scene.b
    before_logout = b.log_mark()
    status, _ = a.bridge("/105/", "")
    expect(status == "HTTP/1.1 200 OK", "a's logout was answered %r" % status)
    a.exit_status(15)
    scene.call = None
    wait_for(lambda: suite.STATISTICS_END in b.log_since(before_logout), 30, "b to end the call")
    payloads = [base.header(INVITATION, 31337 + i, base.CALLEE_ID, 5000 + i, envelope_form()) for i in range(256)]
    flood = full_speed_flood(scene, (B["address"], suite.RECEIVER_A_PORT), 120, payloads)
    try:
        time.sleep(1)
        checks = [base.timed_login_check(b) for _ in range(5)]
        # The old run's log holds the bridge's line already: the new run's
        # line in a log of its own tells that a's bridge listens.
        a.put_log_aside()
        base.certify_logins_now(scene)
        a.launch()
        base.log_in(scene, a)
        placed = time.time()
        scene.call = base.Call(scene)
        took = scene.call.on_at - placed
        checks.append(base.timed_login_check(b))
    finally:
        flood.stop()
    print("figure: under bogus invitations at full speed b's login check took at most %.2f s and a's call came up "
          "in %.1f s" % (max(checks), took))
    expect(max(checks) < base.BRIDGE_ANSWER_SECONDS, "b's login check took up to %.2f s" % max(checks))
    expect(took <= CALL_UP_SECONDS, "a's call came up after %.1f s" % took)


def stage_busy_answers_in_call(base, scene):
    """Bogus invitations during the call, each from a port of x of its own
    (a destination of its own for b's answer), and from x's own port without
    envelope form: b's BUSY answers stay within their limits, and none goes
    to what is no envelope."""
    base.ensure_call(scene)
    destination = (B["address"], scene.call.signalling_port)
    formed = [base.header(INVITATION, 41000 + i, base.CALLEE_ID, 6000 + i, envelope_form()) for i in range(256)]
    garbage = [base.header(INVITATION, 42000 + i, base.CALLEE_ID, 7000 + i, os.urandom(28)) for i in range(256)]
    since = time.time()
    spoofed = spoofed_flood(scene, destination, BUSY_FLOOD_RATE, BUSY_FLOOD_SECONDS, formed, base.ATTACKER)
    scene.flood(destination, BUSY_FLOOD_RATE, BUSY_FLOOD_SECONDS, {"payloads": [g.hex() for g in garbage]})
    spoofed.popen.wait(BUSY_FLOOD_SECONDS + 30)
    time.sleep(base.SETTLE_SECONDS)
    answers = [d for d in scene.datagrams()
               if d.time >= since and d.source == B["address"] and d.destination == base.ATTACKER and d.code == BUSY]
    busy = len(answers)
    to_attacker = [d for d in answers if d.dport == base.ATTACKER_PORT + 1]
    allowed = BUSY_PER_SECOND * (BUSY_FLOOD_SECONDS + base.SETTLE_SECONDS + 1)
    print("figure: b answered %d BUSY to %d bogus invitations a second for %d s" %
          (busy, 2 * BUSY_FLOOD_RATE, BUSY_FLOOD_SECONDS))
    expect(0 < busy <= allowed, "b answered %d BUSY, from 1 to %d expected" % (busy, allowed))
    expect(not to_attacker, "b answered %d BUSY to invitations that are no envelope" % len(to_attacker))
    scene.call.expect_going_on(since)


def stage_lookup_of_unknown_user(base, scene):
    """One signed command for a user b does not know, resent from x 3,000
    times a second for 5 s: one lookup at the stand-in, and b's log grows by
    little."""
    b = scene.b
    command = scene.sign(base.record_command_fields("StartRecordRequest", "4501", UserName=UNKNOWN_USER,
                                                    TrafficFogKey="fog"))
    payloads = [base.header(RECORD_COMMAND, 800 + i, 0, 8000 + i, command.encode() + b"\0") for i in range(512)]
    lookups = len(scene.requests("UserNumericIDRequest"))
    size = os.path.getsize(b.log)
    flood = scene.flood((B["address"], suite.RECEIVER_A_PORT), LOOKUP_FLOOD_RATE, LOOKUP_FLOOD_SECONDS,
                        {"payloads": [p.hex() for p in payloads]})
    flood.popen.wait(LOOKUP_FLOOD_SECONDS + 30)
    time.sleep(base.SETTLE_SECONDS)
    made = len(scene.requests("UserNumericIDRequest")) - lookups
    growth = os.path.getsize(b.log) - size
    print("figure: %d lookups and %d bytes of b's log for one command resent %d times a second for %d s" %
          (made, growth, LOOKUP_FLOOD_RATE, LOOKUP_FLOOD_SECONDS))
    expect(made == 1, "b looked the unknown user up %d times" % made)
    expect(growth <= FLOOD_LOG_BYTES, "b's log grew by %d bytes" % growth)


def bogus_commands(base, scene, count):
    """Record commands for b signed by a key the service never had: well
    formed, each new bytes, never verified, none with b's traffic key."""
    bogus = scene.sign(base.record_command_fields("StartRecordRequest", "1", TrafficFogKey="fog",
                                                  _signer="stranger"))
    return [bogus.replace("<SessionID>1</SessionID>", "<SessionID>%d</SessionID>" % (1000 + index))
            for index in range(count)]


def command_acts_within(base, scene, session_id):
    """Sends b the service's genuine start of recording once a second from
    the service's address; gives the seconds until b acted, and stops it."""
    b = scene.b
    sender = base.CommandSender(scene)
    start = scene.sign(base.record_command_fields("StartRecordRequest", session_id))
    mark = b.log_mark()
    took = resend_until(sender, start, lambda: acted(base, b, mark), 20)
    sender.genuine(scene.sign(base.record_command_fields("StopRecordRequest", session_id)), suite.RECEIVER_A_PORT)
    return took


def stage_command_under_claimed_service_address(base, scene):
    """Bogus record commands claiming the service host's address at 100 and
    1,000 a second, then as fast as x sends: the service's genuine command
    acts within 3 s at the first two rates; at full speed b's bridge answers
    its login check within 0.5 s (on a build without the sanitizer) and b's
    log names the claimed address."""
    b = scene.b
    destination = (B["address"], suite.RECEIVER_A_PORT)
    commands = bogus_commands(base, scene, 1024)
    payloads = [base.header(RECORD_COMMAND, 900 + i, 0, 9000 + i, c.encode() + b"\0") for i, c in enumerate(commands)]
    took = {}
    checks = []
    mark = b.log_mark()
    for index, rate in enumerate(CLAIMED_RATES + (SPOOFED_RATE,)):
        flood = spoofed_flood(scene, destination, rate, 60, payloads, suite.WEB_ADDRESS)
        try:
            time.sleep(2)
            if rate == SPOOFED_RATE:
                checks = [base.timed_login_check(b) for _ in range(5)]
            took[rate] = command_acts_within(base, scene, str(4601 + index))
        finally:
            flood.stop()
        time.sleep(base.SETTLE_SECONDS)
    named = (FLOOD_LINE % suite.WEB_ADDRESS) in b.log_since(mark)
    for rate, seconds in took.items():
        print("figure: the service's genuine command acted %.1f s after its first copy under %d bogus commands a "
              "second claiming the service's address" % (seconds, rate))
    print("figure: under that flood at full speed b's login check took at most %.2f s; the flood line %s" %
          (max(checks), "names the address" if named else "is missing"))
    # At full speed the flood leaves b's socket room for few of the service's
    # copies: b stays responsive and says who is claimed, and the command acts
    # when a copy gets through.
    for rate in CLAIMED_RATES:
        expect(took[rate] <= GENUINE_WITHIN_SECONDS, "at %d a second the command acted after %.1f s" %
               (rate, took[rate]))
    # The sanitizer build spends several times a Release build's time on each
    # datagram: its thread falls behind a full-speed flood by the build's
    # cost, which the figure shows.
    if not suite.sanitized(scene.build):
        expect(max(checks) < RESPONSIVE_SECONDS, "b's login check took up to %.2f s" % max(checks))
    expect(named, "b's log does not name the claimed address %s" % suite.WEB_ADDRESS)


def logged_out(base, scene):
    """a logs out, which ends the call, and waits for b to end it."""
    a, b = scene.a, scene.b
    before = b.log_mark()
    status, _ = a.bridge("/105/", "")
    expect(status == "HTTP/1.1 200 OK", "a's logout was answered %r" % status)
    a.exit_status(15)
    scene.call = None
    wait_for(lambda: suite.STATISTICS_END in b.log_since(before), 30, "b to end the call")


def relaunch_a(base, scene):
    """a starts again with a fresh certificate and logs in."""
    scene.a.put_log_aside()
    base.certify_logins_now(scene)
    scene.a.launch()
    base.log_in(scene, scene.a)


def call_after_new_login(base, scene, flood):
    """a logs out, which ends the call; `flood()` starts; a starts again,
    logs in and calls b. Gives when a placed the call and the seconds until
    the call was on."""
    logged_out(base, scene)
    process = flood()
    try:
        time.sleep(2)
        relaunch_a(base, scene)
        placed = time.time()
        scene.call = base.Call(scene)
        return placed, scene.call.on_at - placed
    finally:
        process.stop()


def contact_after_new_login(base, scene, flood):
    """As call_after_new_login, but the call is only placed: gives the
    seconds from the placement until b logged a's certificate request as
    checked (None after 10 s). A capture at full speed loses datagrams, so
    b's log tells. The flood then stops; the call comes on or fails by
    itself, and the next stage places its own."""
    logged_out(base, scene)
    process = flood()
    try:
        time.sleep(2)
        relaunch_a(base, scene)
        mark = scene.b.log_mark()
        placed = time.time()
        status, body = scene.a.bridge("/113/", suite.call_request_text(suite.USERS["a"]))
        expect(status == "HTTP/1.1 200 OK" and body == "OK", "a's call was answered %r %r" % (status, body))
        try:
            wait_for(lambda: CERTIFICATE_CHECKED in scene.b.log_since(mark), 10, "b's check of a's first contact")
        except AssertionError:
            return None
        return time.time() - placed
    finally:
        process.stop()
        scene.call = None


def stage_call_under_claimed_peer_address(base, scene):
    """Bogus certificate requests claiming a's address at 100 and 1,000 a
    second while a calls b: the call is on within 3 s."""
    destination = (B["address"], suite.RECEIVER_A_PORT)
    payloads = [base.header(CERT_REQUEST, 700 + i, base.CALLEE_ID, 3000 + i, certificate)
                for i, certificate in enumerate(bogus_certificates(scene, 1024))]
    took = {}
    for rate in CLAIMED_RATES:
        _, took[rate] = call_after_new_login(
            base, scene, lambda: spoofed_flood(scene, destination, rate, 120, payloads, suite.USERS["a"]["address"]))
        print("figure: a's call was on %.1f s after it was placed under %d bogus certificate requests a second "
              "claiming a's address" % (took[rate], rate))
    for rate, seconds in took.items():
        expect(seconds <= GENUINE_WITHIN_SECONDS, "at %d a second a's call was on after %.1f s" % (rate, seconds))


def stage_first_contact_under_fresh_addresses(base, scene):
    """Bogus certificate requests from a wide range of fresh addresses at 50,
    1,000 a second and as fast as x sends while a, newly logged in, calls b:
    b answers a's first certificate request within 3 s, and at the first two
    rates the call comes on. At full speed the flood fills b's incoming
    list, where each further datagram of a's handshake (the channel request,
    the invitation's fragments) finds room by chance: there only the check
    is held to 3 s."""
    destination = (B["address"], suite.RECEIVER_A_PORT)
    payloads = [base.header(CERT_REQUEST, 700 + i, base.CALLEE_ID, 3000 + i, certificate)
                for i, certificate in enumerate(bogus_certificates(scene, 1024))]
    answered = {}
    for rate in FRESH_RATES:
        flood = lambda: spoofed_flood(scene, destination, rate, 120, payloads)  # noqa: E731
        if rate == SPOOFED_RATE:
            answered[rate] = contact_after_new_login(base, scene, flood)
            expect(answered[rate] is not None, "at %d a second b did not check a's first contact" % rate)
            print("figure: b checked a's first contact %.1f s after a placed its call under %d bogus certificate "
                  "requests a second from fresh addresses" % (answered[rate], rate))
            continue
        placed, _ = call_after_new_login(base, scene, flood)
        asks = [d.time for d in scene.from_to(suite.USERS["a"]["address"], B["address"], placed) if d.code == CERT_REQUEST]
        answers = [d.time for d in scene.from_to(B["address"], suite.USERS["a"]["address"], placed) if d.code == CERT_ANSWER]
        expect(asks and answers, "at %d a second: %d requests from a, %d answers from b" %
               (rate, len(asks), len(answers)))
        answered[rate] = min(answers) - min(asks)
        print("figure: b answered a's first contact %.1f s after its first request under %d bogus certificate "
              "requests a second from fresh addresses" % (answered[rate], rate))
    for rate, seconds in answered.items():
        expect(seconds <= GENUINE_WITHIN_SECONDS, "at %d a second b answered a after %.1f s" % (rate, seconds))


def stages(base):
    """The stages as attacks.py lists them, bound to its module: those that
    run among the others, and those that run after all of them."""
    def bound(step):
        return lambda scene: step(base, scene)

    among = [
        ("busy-answers", "bogus invitations in a call draw few BUSY answers", bound(stage_busy_answers_in_call)),
        ("unknown-user-lookup", "one command for an unknown user resent: one lookup",
         bound(stage_lookup_of_unknown_user)),
    ]
    last = [
        # Places a new call, which the stages above do not expect.
        ("idle-invitation-flood", "a call comes up under bogus invitations at full speed",
         bound(stage_invitations_at_idle_callee)),
        # Starts b's capture, which the others' calls would not survive.
        ("spoofed-certificate-flood", "a genuine command acts under spoofed certificate requests",
         bound(stage_command_under_spoofed_flood)),
        ("claimed-service-address", "the service's command acts under bogus commands claiming its address",
         bound(stage_command_under_claimed_service_address)),
        # Log a out and in again, each time with a new call.
        ("claimed-peer-address", "a's call comes up under bogus checks claiming a's address",
         bound(stage_call_under_claimed_peer_address)),
        ("fresh-address-flood", "a new peer's first contact is answered under spoofed checks from fresh addresses",
         bound(stage_first_contact_under_fresh_addresses)),
    ]
    return among, last
