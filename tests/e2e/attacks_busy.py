"""Attack stage of the attack suite (attacks.py) against the BUSY answers of a
client in a call: x floods b, in its call with a, with spoofed invitations
in envelope form, enough to use up b's limit on BUSY answers, and a third
user calls b. The test peer admin-peer, in the web namespace, plays that
user (the administrator's identity): it binds to b before the flood, as a
caller's handshake does, and places its call during it. attacks.py
registers the stage.
"""

import importlib
import time

import acceptance as suite
import admin_stages
from attacks_budget import spoofed_flood
from envelope_form import envelope_form
from testsupport.harness import expect

B = suite.USERS["b"]
INVITATION, BUSY = 131, 141
# Spoofed invitations a second; b answers at most 10 BUSY a second to what
# does not open as genuine.
SPOOFED_RATES = (50, 1000)
# The flood runs this long before the call, so that it has used the limit up
# (its 10 answers at once go within 0.2 s even at 50 a second). Each spoofed
# invitation adds a few lines to b's log, which rotates it about every 1,100.
FLOOD_AHEAD_SECONDS = 1
FLOOD_SECONDS = 10
BUSY_WITHIN_SECONDS = 3.0


def attacks():
    """The attack suite's helpers (it imports this module to register the
    stage, so it is looked up when the stage runs)."""
    return importlib.import_module("attacks")


def stage_busy_for_genuine_caller(scene):
    """The third user's call to b, in a call with a, under spoofed
    invitations at each rate: it gets its BUSY within 3 s, and the call of a
    and b goes on."""
    base = attacks()
    base.ensure_call(scene)
    destination = (B["address"], scene.call.signalling_port)
    spoofed = [base.header(INVITATION, 43000 + i, base.CALLEE_ID, 9000 + i, envelope_form()) for i in range(256)]
    peer = admin_stages.start_peer(scene, suite, admin_stages.ADMIN)
    try:
        admin_stages.bind_peer(peer, suite, scene.b)
        since = time.time()
        for index, rate in enumerate(SPOOFED_RATES):
            flood = spoofed_flood(scene, destination, rate, FLOOD_SECONDS, spoofed)
            try:
                time.sleep(FLOOD_AHEAD_SECONDS)
                peer.command("invite %d" % (7300 + index))
                sent_at = peer.wait_for("SENT code=%d" % INVITATION)[0]
                answered_at = peer.wait_for("RECEIVED code=%d " % BUSY, BUSY_WITHIN_SECONDS + 5)[0]
            finally:
                flood.stop()
            took = answered_at - sent_at
            print("figure: under %d spoofed invitations a second, the third user's call to b (in a call) was answered "
                  "BUSY in %.2f s" % (rate, took), flush=True)
            expect(took <= BUSY_WITHIN_SECONDS, "BUSY took %.2f s under %d spoofed invitations a second" % (took, rate))
        scene.call.expect_going_on(since)
        # The floods rotated b's log more than once, which the call's marks do
        # not survive: the stages that follow read the call's logs from here.
        scene.call.marks = {client.side: client.log_mark() for client in (scene.a, scene.b)}
    finally:
        peer.stop()


STAGES = [
    ("busy-for-genuine-caller", "a third user's call gets its BUSY under spoofed invitations",
     stage_busy_for_genuine_caller),
]
