#!/usr/bin/python3
"""The running client, logged in against the stand-in web service, which holds
its answers for 10 s, under a flood of what sets off worker tasks: signed
record commands naming unknown users by datagram from 127.0.0.2 (each command
sent many times, each starting one lookup), and CallTerminal call requests on
the bridge (each a report to the service on a worker).

It shows that the client's threads stay within the worker pool, that no more
requests reach the service at once than there are workers, that the tasks
without room are dropped with a log line, and that the bridge keeps answering
a login check within 2 s.

Uses the namespaces, stand-in and client of login_end_to_end_test.py.
Usage: worker_flood_test.py CLIENT SOURCE_DIR
Exits 77 (skipped) where no network namespace can be made.
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import login_end_to_end_test as harness  # noqa: E402
from testsupport.harness import ORIGIN  # noqa: E402

HELD_SECONDS = 10
WORKERS = 4  # the worker pool's size
THREAD_MARGIN = 3
DATAGRAMS = 2000
CALL_REQUESTS = 300
UNKNOWN_USERS = 10
HELD_REQUESTS = ["ValidateCallRequestXmlParams", "UserNumericIDRequest", "UserHostInfosRequest"]

# Runs in the client's namespace: the datagrams from 127.0.0.2 to receiver A,
# then the call requests to the bridge, each on a connection of its own.
FLOOD = r"""
import http.client, json, socket, struct, sys, time
commands, datagrams, calls, origin, session_id, token = json.loads(sys.argv[1])
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sender.bind(("127.0.0.2", 0))
for i in range(datagrams):
    payload = commands[i % len(commands)].encode() + b"\0"
    header = struct.pack(">IIHHIIIBB", 7, 7, len(payload), 1, 1000 + i, 500, 0, 108, 2)
    sender.sendto(header + payload, ("127.0.0.1", 61115))
    if i % 20 == 19:
        time.sleep(0.002)  # a pace the receive buffer keeps up with: the flood is in the count
for i in range(calls):
    body = ("<Params><task>CallTerminal</task><clientLoginSessionId>%s</clientLoginSessionId>"
            "<clientLoginSessionToken>%s</clientLoginSessionToken><remoteQuarnelUid>peer%d</remoteQuarnelUid>"
            "</Params>" % (session_id, token, i))
    connection = http.client.HTTPConnection("127.0.0.1", 63115, timeout=30)
    connection.request("POST", "/119/", body, {"Origin": origin})
    connection.getresponse().read()
    connection.close()
print("flooded", flush=True)
"""


def thread_count(pid):
    try:
        return len(os.listdir("/proc/%d/task" % pid))
    except (FileNotFoundError, ProcessLookupError):
        return 0


def sign_command(scene, user):
    fields = {"RequestName": "StartRecordRequest", "UserName": user, "TrafficFogKey": "fog", "SessionID": "1",
              "ServerNumID": "9", "HostType": "34", "IP": "10.77.0.9", "Port": "5000"}
    return scene.network.inside(scene.network.sender, "curl", "-s", "--noproxy", "*", "--data-binary",
                                json.dumps(fields), "http://%s/standin/sign" % scene.service_host).stdout


def check_login_answer(scene):
    started = time.time()
    status, body = scene.bridge("/102/", harness.USER)
    elapsed = time.time() - started
    harness.expect(status == "HTTP/1.1 200 OK" and body == "OK", "the login check answered %r %r" % (status, body))
    harness.expect(elapsed < 2, "the login check took %.1f s" % elapsed)


def flood(scene):
    scene.start_standin()
    scene.start_client()
    scene.wait_for_log("Bridge p=63115 . ")
    status, _ = scene.bridge("/101/", harness.login_text(scene.service_host))
    harness.expect(status.startswith("HTTP/1.1 200"), "the login request was answered %r" % status)
    harness.wait_for(lambda: [r for r in scene.records() if r.get("request") == "UserHostInfosRegistration"],
                     30, "the host registration")
    check_login_answer(scene)
    commands = [sign_command(scene, "unknown%d" % i) for i in range(UNKNOWN_USERS)]
    harness.expect(all("<Request>" in command for command in commands), "the stand-in did not sign")
    scene.configure_standin({"delay": {name: HELD_SECONDS for name in HELD_REQUESTS}})

    pid = scene.client.popen.pid
    before = thread_count(pid)
    records_before = len(scene.records())
    flood_start = time.time()
    sender = harness.Process(["ip", "netns", "exec", scene.network.client, "/usr/bin/python3", "-c", FLOOD,
                              json.dumps([commands, DATAGRAMS, CALL_REQUESTS, ORIGIN, harness.TOKENS[1],
                                          harness.TOKENS[2]])])
    scene.processes.append(sender)
    most = before
    next_check = 0
    while time.time() - flood_start < HELD_SECONDS:
        most = max(most, thread_count(pid))
        if time.time() >= next_check:
            check_login_answer(scene)
            next_check = time.time() + 1
        time.sleep(0.1)
    harness.expect(sender.popen.wait(20) == 0, "the flood did not go out whole")
    harness.expect(most <= before + WORKERS + THREAD_MARGIN,
                   "threads grew from %d to %d under the flood" % (before, most))

    held = [r for r in scene.records()[records_before:]
            if r.get("held") and r["time"] < flood_start + HELD_SECONDS]
    harness.expect(0 < len(held) <= WORKERS, "%d held requests reached the service at once" % len(held))
    log = harness.read(scene.log)
    harness.expect("WorkerTask type 13 dropped: the worker queue is full" in log, "no drop line in the log")
    # Each command starts its lookup once, however often it comes again.
    harness.expect(log.count(" ---New CMD_REC[108] ") == UNKNOWN_USERS,
                   "%d commands started a lookup" % log.count(" ---New CMD_REC[108] "))
    harness.expect("CMD_REC[108] AGAIN for waiting" in log, "the copies of the commands did not reach the agent")
    check_login_answer(scene)
    harness.expect(scene.client.alive(), "the client ended")
    print("threads %d before, at most %d; %d held requests; %d drop lines" %
          (before, most, len(held), log.count("WorkerTask type 13 dropped")))


def main():
    client, source = sys.argv[1:3]
    # A sanitizer build unwinds whole stacks at every allocation for its leak
    # report; that makes each signature check on the manager thread take
    # milliseconds, which this test, about the client's own bounds, does not
    # measure.
    os.environ["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=1"]))
    try:
        scene = harness.Scene(client, source)
    except harness.Skip as reason:
        print(reason)
        return 77
    try:
        flood(scene)
    except AssertionError as failure:
        print("FAILED: %s\n--- client log (end) ---\n%s" % (failure, harness.read(scene.log)[-20000:]))
        return 1
    finally:
        scene.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
