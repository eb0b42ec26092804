#!/usr/bin/python3
"""Signals end the client in order, on the acceptance suite's network: b logs
in, a calls it, and

  1. SIGTERM to a during the call,
  2. SIGINT to b during a second call (a started anew),
  3. SIGINT to a, logged in and idle since b went,

each end the signalled client as closing its main window does. In a call the
partner gets a CLOSE (seen in the capture), the stand-in gets the "userkill"
report, the log gets the call's statistics; always the log tells of the
logoff and then of the shutdown's cleanup, and the exit status is 0.

Usage: orderly_end.py --build BUILD_DIR [--source SOURCE_DIR]
Exits 77 (skipped) only where no network namespace can be made.
"""

import argparse
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import acceptance as suite  # noqa: E402
import capture  # noqa: E402
from testsupport.harness import expect, read, wait_for  # noqa: E402

CLOSE = 139
SIGNAL_LINE = "  MyApp : signal %d, closing as the main window does  "
KILLED_IN_CALL_LINE = "  :::::::::::::ERROR::::::::IN CALL:::APP KILLED!!!  "
LOGOFF_LINE = " --------------- LOGOFF ----------- "
CLEANUP_LINE = "--------------- CLEANUP EXECUTED ----------- "
# The shutdown's logoff alone waits 3.2 s; the rest is the web service's.
END_SECONDS = 30
# Media both ways before the signal, for the statistics to count.
MEDIA_SECONDS = 2


class Log:
    """A client's log from a point on: the text written since."""

    def __init__(self, client):
        self.client = client
        self.start = client.log_mark()

    def __call__(self):
        return self.client.log_since(self.start)


def send_signal(client, number):
    """Sends `number` to the client program (not to its virtual display);
    gives the time it was sent."""
    found = client.program_stat()
    expect(found is not None, "%s's program is not running" % client.side)
    sent = time.time()
    os.kill(found[0], number)
    return sent


def expect_orderly_end(client, log, number):
    """The client ended with status 0, its log telling of the signal and then
    of the logoff and the shutdown's cleanup."""
    status = client.exit_status(END_SECONDS)
    expect(status == 0, "%s ended with status %r after signal %d" % (client.side, status, number))
    text = log()
    lines = [SIGNAL_LINE % number, LOGOFF_LINE, CLEANUP_LINE]
    positions = [text.find(line) for line in lines]
    expect(-1 not in positions and positions == sorted(positions),
           "%s's log lacks %s in this order:\n%s" % (client.side, lines, text[-3000:]))


def end_call_by_signal(scene, client, peer, logs, number):
    """Signals `client` during its call with `peer`, whose texts since the
    call began `logs` gives by side."""
    user, peer_user = client.user, peer.user
    reports_before = len(scene.session_reports())
    sent = send_signal(client, number)
    expect_orderly_end(client, logs[client.side], number)
    closes = [d for d in capture.between(scene.datagrams(), user["address"], peer_user["address"])
              if d.code == CLOSE and d.time >= sent]
    expect(closes, "%s sent %s no CLOSE after signal %d" % (client.side, peer.side, number))
    killed = suite.report_text("userkill", user, peer_user)
    reports = scene.session_reports()[reports_before:]
    expect(killed in reports, "%s reported %s, not %r" % (client.side, reports, killed))
    text = logs[client.side]()
    expect(KILLED_IN_CALL_LINE in text, "%s's log lacks the line of a call ended by the user" % client.side)
    # A receiver that the last call's sender closed stays 12 s: the second call's pictures may not show yet.
    suite.expect_sent_media(client.side, suite.statistics_block(text))
    wait_for(lambda: suite.REMOTE_ABORT_LINE in logs[peer.side](), 15,
             "%s to see the call closed by %s" % (peer.side, client.side))


def place_call(scene):
    """a (started and logged in anew) calls b, and media flow both ways for
    a while; gives the logs of both from the call on, by side."""
    logs = {client.side: Log(client) for client in (scene.a, scene.b)}
    placed = time.time()
    suite.call_from_a(scene, (logs["a"], logs["b"]))
    for source, destination in ((scene.a.user, scene.b.user), (scene.b.user, scene.a.user)):
        wait_for(lambda: [d for d in capture.between(scene.datagrams(), source["address"], destination["address"])
                          if d.code == suite.MEDIA_PACKET and d.time >= placed], 20,
                 "media from %s to %s" % (source["UserName"], destination["UserName"]))
    time.sleep(MEDIA_SECONDS)
    return logs


def run_stages(scene):
    scene.start_capture()
    scene.start_standin()
    for client in (scene.a, scene.b):
        client.start()
    suite.log_in_callee(scene)
    a, b = scene.a, scene.b

    steps = [
        ("SIGTERM to the caller in a call", lambda: end_call_by_signal(scene, a, b, place_call(scene),
                                                                         signal.SIGTERM)),
        ("SIGINT to the callee in a second call", lambda: second_call_ended_by_callee(scene)),
        ("SIGINT to the idle caller", lambda: idle_end(scene)),
    ]
    for name, step in steps:
        started = time.time()
        step()
        print("stage %s: passed (%.1f s)" % (name, time.time() - started), flush=True)


def second_call_ended_by_callee(scene):
    a, b = scene.a, scene.b
    a.put_log_aside()
    a.launch()
    end_call_by_signal(scene, b, a, place_call(scene), signal.SIGINT)


def idle_end(scene):
    """a, logged in, its call gone: nothing to report, only the logoff."""
    a = scene.a
    # Idle once it has closed the call that b's end cut.
    wait_for(lambda: suite.STATISTICS_END in read(a.log), 15, "a to close its call")
    log = Log(a)
    reports_before = len(scene.session_reports())
    send_signal(a, signal.SIGINT)
    expect_orderly_end(a, log, signal.SIGINT)
    expect(KILLED_IN_CALL_LINE not in log(), "a, idle, took itself for killed in a call")
    reports = scene.session_reports()[reports_before:]
    expect(not reports, "a, idle, reported %s" % reports)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    options = parser.parse_args()
    return suite.run_in_scene(options.build, options.source, run_stages)


if __name__ == "__main__":
    sys.exit(main())
