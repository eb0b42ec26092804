#!/usr/bin/python3
"""Administrators' kill orders between running clients, on the handshake
test's two network namespaces: the stand-in web service (and, where used, the
test peer admin-peer) at 10.77.0.2 beside client a, client b at 10.77.0.3.

Scenarios (the first argument):
  kill       a, logged in as an administrator (user type 3), posts /107/ with
             b's user name; a finds b through the service, binds with it and
             sends the order: b ends with status 0 within a few seconds
  peer-kill  a test peer of user type 2 binds with b and sends b's own
             traffic key as COMMAND_FORCE_TERMINATE: b logs the rejection and
             still answers /102/; then an administrator's test peer sends the
             same and b ends with status 0
  peer-barge-in  the same two test peers ask b for a barge-in (150): b refuses
             the plain user's and its controller takes the administrator's

Usage: admin_end_to_end_test.py SCENARIO CLIENT ADMIN_PEER SOURCE_DIR
Exits 77 (skipped) where no network namespace can be made.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from login_end_to_end_test import expect, read, wait_for  # noqa: E402
from peer_handshake_end_to_end_test import USERS, Scene  # noqa: E402
from testsupport.harness import LineProcess, read_records, run_scene  # noqa: E402

ADMIN = "aliceuser"
TARGET = "bobuser"
NOT_ADMIN_LINE = "   REJECTED : NOT ADMIN CERTIFICATE   "
RECEIPT = "COMMAND_FORCE_TERMINATE from:  %s "
BARGE_IN_REFUSED_LINE = "   LIVE_MONITORING_BARGEIN REJECTED : NOT ADMIN CERTIFICATE   "
BARGE_IN_LINE = " rcv LOCALMSG_BARGE_IN_MODE_ACTIVATED %s "
FORCE_TERMINATE = 73
BARGE_IN_REQUEST = 150
PEERS = {"plainpeer": {"UserNumID": "4201", "TypeOfUser": "2", "TrafficFogKey": "plain-fog-Hs55"},
         "adminpeer": {"UserNumID": "4202", "TypeOfUser": "3", "TrafficFogKey": "admin-fog-Vc90"}}
# Seconds for the order to reach b, and for b to end after it: its logoff
# and shutdown take about six seconds of their own.
ORDER_SECONDS = 10
END_SECONDS = 20


def configure(scene, types):
    """The users with their types, b findable by name, and no relay node in
    the registration answers (nothing is sent beyond the namespaces)."""
    users = {user["UserName"]: {"Name": user["UserName"] + " Example", "UserNumID": user["UserNumID"],
                                "TrafficFogKey": user["TrafficFogKey"], "CertificateUserLoginTime": "1781600000",
                                "TypeOfUser": types.get(user["UserName"], "2")} for user in USERS.values()}
    users.update(PEERS)
    b = USERS["b"]
    settings = {"users": users, "numeric_ids": {TARGET: b["UserNumID"]},
                "host_lists": {b["UserNumID"]: [{"HostType": "35", "UserNumID": b["UserNumID"], "IP": b["address"],
                                                 "Port": "61115"}]},
                "registration": {"UserNumID": "0", "IP": "", "Port": ""}}
    scene.a.inside("curl", "-s", "--noproxy", "*", "--data-binary", json.dumps(settings),
                   "http://%s/standin/config" % scene.service_host)


class AdminPeer(LineProcess):
    """admin-peer in a's namespace, logged in as `user`."""

    def __init__(self, scene, program, user, user_type):
        super().__init__(user, ["ip", "netns", "exec", scene.network.client, program, "--service", scene.service_host,
                                "--service-key-file", os.path.join(scene.work, "standin-public.txt"), "--user", user,
                                "--type", user_type, "--log", os.path.join(scene.work, user + ".log")])
        scene.processes.append(self.process)
        self.wait_for("LOGGED IN user=%s " % user)

    def bind(self):
        b = USERS["b"]
        self.command("connect %s 61115" % b["address"])
        self.wait_for("BOUND id=%s user=%s type=2" % (b["UserNumID"], TARGET))
        return self

    def send(self, code, text):
        self.command("send %d %s" % (code, text))
        self.wait_for("SENT code=%d" % code)


def records(scene):
    return read_records(os.path.join(scene.work, "record.jsonl"))


def start_both(scene, types):
    scene.start_standin()
    configure(scene, types)
    for client in (scene.a, scene.b):
        scene.start(client)
        scene.login(client)


def expect_ended(client):
    wait_for(lambda: not client.process.alive(), END_SECONDS, "%s to end" % client.name)
    expect(client.process.popen.returncode == 0, "%s ended with status %r" % (client.name,
                                                                            client.process.popen.returncode))


def expect_no_traffic_key(*logs):
    for log in logs:
        content = read(log)
        for user in list(USERS.values()) + list(PEERS.values()):
            expect(user["TrafficFogKey"] not in content, "%s holds a traffic key" % log)


def kill(scene, _peer_program):
    start_both(scene, {ADMIN: "3"})
    status = scene.a.bridge("/107/", TARGET)
    expect(status.startswith("HTTP/1.1 200"), "a: /107/ was answered %r" % status)
    scene.b.wait_for_log(RECEIPT % ADMIN, ORDER_SECONDS)
    expect_ended(scene.b)
    lookups = [record for record in records(scene) if record.get("request") == "UserNumericIDRequest"]
    expect([dict(record["children"]).get("UserName") for record in lookups] == [TARGET],
           "a looked up %s" % lookups)
    expect(scene.a.process.alive(), "a ended too")
    expect_no_traffic_key(scene.a.log, scene.b.log)


def peer_kill(scene, peer_program):
    scene.start_standin()
    configure(scene, {})
    scene.start(scene.b)
    scene.login(scene.b)
    key = USERS["b"]["TrafficFogKey"]
    AdminPeer(scene, peer_program, "plainpeer", "2").bind().send(FORCE_TERMINATE, key)
    scene.b.wait_for_log(NOT_ADMIN_LINE, ORDER_SECONDS)
    status = scene.b.bridge("/102/", TARGET)
    expect(status == "HTTP/1.1 200 OK", "b: /102/ was answered %r after the rejection" % status)
    expect(scene.b.process.alive(), "b ended on a plain user's order")
    AdminPeer(scene, peer_program, "adminpeer", "3").bind().send(FORCE_TERMINATE, key)
    scene.b.wait_for_log(RECEIPT % "adminpeer", ORDER_SECONDS)
    expect_ended(scene.b)
    expect_no_traffic_key(scene.b.log)


def barge_in_text(title):
    """A text barge-in for both sides, for 5 s, as an administrator's client
    writes its nine fields."""
    return "0|0|1|3|5|0|%s|Listen in|" % title


def peer_barge_in(scene, peer_program):
    scene.start_standin()
    configure(scene, {})
    scene.start(scene.b)
    scene.login(scene.b)
    plain, admin = barge_in_text("plain user barges in"), barge_in_text("Supervisor joins")
    AdminPeer(scene, peer_program, "plainpeer", "2").bind().send(BARGE_IN_REQUEST, plain)
    scene.b.wait_for_log(BARGE_IN_REFUSED_LINE, ORDER_SECONDS)
    AdminPeer(scene, peer_program, "adminpeer", "3").bind().send(BARGE_IN_REQUEST, admin)
    scene.b.wait_for_log(BARGE_IN_LINE % admin, ORDER_SECONDS)
    expect(BARGE_IN_LINE % plain not in read(scene.b.log), "b took the plain user's barge-in")
    expect(scene.b.process.alive(), "b ended")


SCENARIOS = {"kill": kill, "peer-kill": peer_kill, "peer-barge-in": peer_barge_in}


def main():
    scenario, program, peer_program, source = sys.argv[1:5]
    return run_scene(scenario, lambda: Scene(program, source), lambda scene: SCENARIOS[scenario](scene, peer_program),
                     lambda scene: [("a", scene.a.log), ("b", scene.b.log)])


if __name__ == "__main__":
    sys.exit(main())
