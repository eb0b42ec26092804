#!/usr/bin/python3
"""Two real clients on a veth pair, each in a network namespace of its own:
client a and the stand-in web service at 10.77.0.2, client b at 10.77.0.3.
Both log in through their bridges; a CONNECT_NODE naming b makes a run the
peer handshake with b.

Usage: peer_handshake_end_to_end_test.py CLIENT SOURCE_DIR
Exits 77 (skipped) where no network namespace can be made.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
from login_end_to_end_test import CLIENT_ADDRESS, SENDER_ADDRESS, SERVICE_BASE, TOKENS, Network  # noqa
from testsupport.harness import (Process, bridge_request, expect, launch_standin, read, run_scene,  # noqa: E402
                                 start_virtual_display, wait_for)

USERS = {
    "a": {"UserName": "aliceuser", "UserNumID": "4101", "TrafficFogKey": "alice-fog-Zr81", "address": CLIENT_ADDRESS},
    "b": {"UserName": "bobuser", "UserNumID": "4102", "TrafficFogKey": "bob-fog-Kq27", "address": SENDER_ADDRESS},
}


class Client:
    def __init__(self, work, name, namespace, network):
        self.name = name
        self.namespace = namespace
        self.network = network
        self.user_root = os.path.join(work, name, "user")
        self.data = os.path.join(self.user_root, "AppData/Local/Dalvenor/Vistrel")
        os.makedirs(self.data)
        self.log = os.path.join(self.data, "vistrel.0.log")
        self.process = None

    def inside(self, *command, check=True):
        return self.network.inside(self.namespace, *command, check=check)

    def bridge(self, path, body):
        return bridge_request(self.namespace, path, body)[0]

    def wait_for_log(self, text, seconds=30):
        return wait_for(lambda: text in read(self.log), seconds, "%s: %r" % (self.name, text))


class Scene:
    def __init__(self, program, source):
        self.work = tempfile.mkdtemp()
        self.processes = []
        self.network = Network()
        self.program = program
        self.source = source
        self.a = Client(self.work, "a", self.network.client, self.network)
        self.b = Client(self.work, "b", self.network.sender, self.network)

    def close(self):
        for process in reversed(self.processes):
            process.stop()
        self.network.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_standin(self):
        process, port, self.service_key = launch_standin(self.network.client, CLIENT_ADDRESS, self.source, self.work,
                                                         os.path.join(self.work, "record.jsonl"))
        self.processes.append(process)
        self.service_host = "%s:%d" % (CLIENT_ADDRESS, port)
        users = {user["UserName"]: {"Name": user["UserName"] + " Example", "UserNumID": user["UserNumID"],
                                    "TrafficFogKey": user["TrafficFogKey"], "CertificateUserLoginTime": "1781600000"}
                 for user in USERS.values()}
        self.a.inside("curl", "-s", "--noproxy", "*", "--data-binary", json.dumps({"users": users}),
                      "http://%s/standin/config" % self.service_host)

    def start(self, client):
        virtual_display, display = start_virtual_display()
        self.processes.append(virtual_display)
        environment = dict(os.environ, DISPLAY=display, VISTREL_USER_ROOT=client.user_root,
                           VISTREL_SHARED_ROOT=os.path.join(self.work, client.name, "shared"),
                           VISTREL_SERVER_PUBLIC_KEY=self.service_key)
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            environment.pop(name, None)
        client.process = Process(["ip", "netns", "exec", client.namespace, self.program], env=environment,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(client.process)
        client.wait_for_log("Bridge p=63115 . ")

    def login(self, client):
        user = USERS[client.name]
        fields = ["0", "", "", user["UserName"] + " Example", "", "", user["UserName"], "", "", "--".join(TOKENS),
                  "http", "authority", self.service_host, "address", SERVICE_BASE, "end"]
        status = client.bridge("/101/", "|".join(fields))
        expect(status.startswith("HTTP/1.1 200"), "%s: the login was answered %r" % (client.name, status))
        client.wait_for_log("    Agent:::ID=%s   Agent:::SSRC=" % user["UserNumID"])


def host_list(user):
    document = ("<?xml version=\"1.0\" ?><HostList><Host><HostType>35</HostType><UserNumID>%s</UserNumID><MAC></MAC>"
                "<IP>%s</IP><Port>61115</Port><HttpRessourcePath></HttpRessourcePath><HostPublicKey></HostPublicKey>"
                "<TrafficFogKey></TrafficFogKey></Host></HostList>" % (user["UserNumID"], user["address"]))
    return base64.b64encode(document.encode()).decode()


def handshake(scene):
    scene.start_standin()
    for client in (scene.a, scene.b):
        scene.start(client)
        scene.login(client)
    b = USERS["b"]
    scene.a.bridge("/172/", host_list(b))
    scene.a.wait_for_log("  ----IN.  SSSION_AES128_ACCEPT----LEN=256   Sender_ID=%s   addr=%s" %
                         (b["UserNumID"], SENDER_ADDRESS))
    scene.b.wait_for_log("  --------IN.  CERT_REQST.----LEN=")
    scene.b.wait_for_log("  --------IN.  _AES128CHANNEL_REQUEST.--- LEN=")
    # b logs out and ends: a hears the binding go, so both held one key and
    # b knew a's endpoint.
    status = scene.b.bridge("/105/", "")
    expect(status.startswith("HTTP/1.1 200"), "b: the logout was answered %r" % status)
    scene.a.wait_for_log("  --------IN.  BINDING_DESTROY----  Sender_ID=%s . " % b["UserNumID"])
    wait_for(lambda: not scene.b.process.alive(), 15, "b to end")
    expect(scene.b.process.popen.returncode == 0, "b ended with status %r" % scene.b.process.popen.returncode)
    for client in (scene.a, scene.b):
        log = read(client.log)
        # What the sound libraries report of a machine without sound devices
        # is theirs, not the handshake's.
        failed = [line for line in log.splitlines() if "FAILED" in line and "Sound library: " not in line]
        expect(not failed, "%s logged FAILED lines: %s" % (client.name, failed[:3]))
        for user in USERS.values():
            expect(user["TrafficFogKey"] not in log, "%s's log holds a traffic key" % client.name)


def main():
    program, source = sys.argv[1:3]
    return run_scene("handshake", lambda: Scene(program, source), handshake, lambda scene: [("a", scene.a.log), ("b", scene.b.log)])


if __name__ == "__main__":
    sys.exit(main())
