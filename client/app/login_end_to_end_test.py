#!/usr/bin/python3
"""The real client in a network namespace of its own, with a second namespace
on a veth pair as its network: the client is 10.77.0.2, the sender and the
stand-in web service are 10.77.0.3.

Scenarios (the first argument):
  refusal        datagrams carrying local codes from the network are refused
  login          a login through the bridge registers the certificate and the
                 own host with the stand-in
  refused-login  the service refuses the certificate: message box, exit 0
  bad-host       the login names a host text that could bend the URL
  bind-a, bind-b a receiver port is taken: the client ends with status 255

Usage: login_end_to_end_test.py SCENARIO CLIENT SOURCE_DIR
Exits 77 (skipped) where no network namespace can be made.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
from testsupport.harness import (Process, Skip, bridge_request, expect, launch_standin, read, read_records, run,  # noqa: E402
                                 run_scene, start_virtual_display, wait_for)

CLIENT_ADDRESS = "10.77.0.2"
SENDER_ADDRESS = "10.77.0.3"
SERVICE_BASE = "/quarnel"
TOKENS = ["frontTk", "sidTk00001", "secretTk0002", "tk3", "tk4", "contractTk5", "siteTk6", "groupTk7", "gnameTk8",
          "tnameTk9", "tidTk10", "emergTk11", "recTk12", "profileTk13", "inipTk14"]
USER = "aliceuser"


class Network:
    """Two namespaces joined by a veth pair; removed at the end."""

    def __init__(self):
        tag = str(os.getpid())
        self.client = "vc" + tag
        self.sender = "vs" + tag
        self.made = []
        try:
            for name in (self.client, self.sender):
                run("ip", "netns", "add", name)
                self.made.append(name)
        except (subprocess.CalledProcessError, FileNotFoundError):
            self.close()
            raise Skip("cannot make network namespaces (needs root)")
        run("ip", "link", "add", "c" + tag, "netns", self.client, "type", "veth", "peer", "name", "s" + tag,
            "netns", self.sender)
        for name, link, address in ((self.client, "c" + tag, CLIENT_ADDRESS), (self.sender, "s" + tag, SENDER_ADDRESS)):
            self.inside(name, "ip", "link", "set", "lo", "up")
            self.inside(name, "ip", "addr", "add", address + "/24", "dev", link)
            self.inside(name, "ip", "link", "set", link, "up")

    def inside(self, name, *command, check=True):
        return run("ip", "netns", "exec", name, *command, check=check)

    def close(self):
        for name in self.made:
            run("ip", "netns", "del", name, check=False)
        self.made = []


class Scene:
    """The network, the stand-in in the sender's namespace, a virtual display
    and the client in the client's namespace."""

    def __init__(self, client, source):
        self.work = tempfile.mkdtemp()
        self.data = os.path.join(self.work, "user/AppData/Local/Dalvenor/Vistrel")
        os.makedirs(self.data)
        self.log = os.path.join(self.data, "vistrel.0.log")
        self.record = os.path.join(self.work, "standin-record.jsonl")
        self.processes = []
        self.network = Network()
        self.client_program = client
        self.source = source
        self.client = None

    def close(self):
        for process in reversed(self.processes):
            process.stop()
        self.network.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def start_standin(self):
        process, self.service_port, self.service_key = launch_standin(
            self.network.sender, SENDER_ADDRESS, self.source, self.work, self.record)
        self.processes.append(process)
        self.service_host = "%s:%d" % (SENDER_ADDRESS, self.service_port)

    def configure_standin(self, settings):
        self.network.inside(self.network.sender, "curl", "-s", "--noproxy", "*", "--data-binary", json.dumps(settings),
                            "http://%s/standin/config" % self.service_host)

    def records(self):
        return read_records(self.record)

    def start_client(self, arguments=()):
        display, self.display = start_virtual_display()
        self.processes.append(display)
        environment = dict(os.environ, DISPLAY=self.display, VISTREL_USER_ROOT=os.path.join(self.work, "user"),
                           VISTREL_SHARED_ROOT=os.path.join(self.work, "shared"),
                           VISTREL_SERVER_PUBLIC_KEY=getattr(self, "service_key", ""))
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            environment.pop(name, None)
        self.client = Process(["ip", "netns", "exec", self.network.client, self.client_program, *arguments],
                              env=environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(self.client)

    def wait_for_log(self, text, seconds=15):
        return wait_for(lambda: text in read(self.log), seconds, repr(text))

    def bridge(self, path, body):
        """Status line and body of a bridge request from the client's own
        namespace."""
        return bridge_request(self.network.client, path, body)

    def send_datagram(self, namespace, address, port, code, datatype, payload):
        header = struct.pack(">IIHHIIIBB", 7, 7, len(payload) + 1, 1, 99, 500, 0, code, datatype)
        script = ("import socket,sys; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                  "s.sendto(bytes.fromhex(sys.argv[1]), (sys.argv[2], int(sys.argv[3])))")
        self.network.inside(namespace, "/usr/bin/python3", "-c", script,
                            (header + payload.encode() + b"\0").hex(), address, str(port))

    def client_ports(self):
        listing = self.network.inside(self.network.client, "ss", "-Hulnp").stdout
        return sorted({int(match) for match in re.findall(r":(\d+)\s.*MacVistrel", listing)})

    def exit_status(self, seconds):
        wait_for(lambda: not self.client.alive(), seconds, "the client's end")
        return self.client.popen.returncode


def login_text(host):
    fields = ["0", "", "", "Alice Example", "", "", USER, "", "", "--".join(TOKENS), "http", "authority", host,
              "address", SERVICE_BASE, "end"]
    return "|".join(fields)


CLOSE_WINDOW = """
import sys
from Xlib import X, display, protocol
screen = display.Display()
window = screen.create_resource_object("window", int(sys.argv[1]))
protocols = screen.intern_atom("WM_PROTOCOLS")
delete = screen.intern_atom("WM_DELETE_WINDOW")
window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
screen.flush()
"""


def close_window(scene, title, closed, seconds, what, only_visible=True):
    """Asks the window named `title` to close, the way a window manager does,
    until `closed()` holds: a request that comes while the toolkit still sets
    the window up may go unheard."""
    search = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + ["--name", "^%s$" % title]
    looks = []

    def on_display(*command):
        return scene.network.inside(scene.network.client, "env", "DISPLAY=" + scene.display, *command, check=False)

    def attempt():
        if closed():
            return True
        found = on_display(*search).stdout.split()
        looks.append(len(found))
        for window in found:
            on_display("/usr/bin/python3", "-c", CLOSE_WINDOW, window)
        time.sleep(0.4)
        return False

    try:
        wait_for(attempt, seconds, what)
    except AssertionError as failure:
        # What the display showed, to tell a window that never came from one
        # that did not hear the request.
        names = [on_display("xdotool", "getwindowname", window).stdout.strip()
                 for window in on_display("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()]
        raise AssertionError("%s; %r found in %d of %d looks; visible windows: %s" %
                             (failure, title, sum(1 for count in looks if count), len(looks), names)) from None


def close_message_box(scene, title, closed_text):
    close_window(scene, title, lambda: closed_text in read(scene.log), 15, "the message box to close")


def refusal(scene):
    scene.start_standin()
    scene.start_client()
    scene.wait_for_log("Bridge p=63115 . ")
    host_list = "PEhvc3RMaXN0PjxIb3N0PjxJUD4xMC43Ny4wLjM8L0lQPjwvSG9zdD48L0hvc3RMaXN0Pg=="
    sent = [(101, 2, login_text(scene.service_host)), (101, 3, login_text(scene.service_host)), (105, 2, ""),
            (107, 2, USER), (172, 2, host_list), (173, 2, "MODE_STANDARD")]
    for port in (61115, 61114):
        for code, datatype, payload in sent:
            scene.send_datagram(scene.network.sender, CLIENT_ADDRESS, port, code, datatype, payload)
    scene.send_datagram(scene.network.client, "127.0.0.1", 61115, 101, 3, login_text(scene.service_host))
    for code, datatype, _ in sent:
        line = "REFUSED local-only message code=%d datatype=%d from addr=%s" % (code, datatype, SENDER_ADDRESS)
        wait_for(lambda: read(scene.log).count(line) >= 2, 10, line)
    scene.wait_for_log("REFUSED local-only message code=101 datatype=3 from addr=127.0.0.1")
    time.sleep(1)
    log = read(scene.log)
    expect("LOGIN Data:::::" not in log, "a login text from the network was read")
    expect("----INCOMMING.  COMMAND_SEND_TERMINATE_ORDER to:" not in log, "a kill order from the network was read")
    expect(scene.records() == [], "the stand-in was asked: %s" % scene.records())
    expect(scene.client.alive(), "the client ended")
    status, body = scene.bridge("/102/", USER)
    expect(status.startswith("HTTP/1.1 418") and body == "NO", "the bridge answered %r %r" % (status, body))


def login(scene):
    scene.start_standin()
    scene.start_client()
    scene.wait_for_log("Bridge p=63115 . ")
    status, _ = scene.bridge("/101/", login_text(scene.service_host))
    expect(status.startswith("HTTP/1.1 200"), "the login request was answered %r" % status)
    scene.wait_for_log("    Agent:::ID=1234   Agent:::SSRC=", 30)
    scene.wait_for_log("  -- Certificate VALID   PASS!!!!!!!!!!! NumID =1234 -- Type=2 --", 30)
    registration = wait_for(lambda: [r for r in scene.records() if r.get("request") == "UserHostInfosRegistration"],
                            30, "the host registration")[0]
    certificate = [r for r in scene.records() if r.get("request") == "CertificateRegistration"][0]
    expect(certificate["path"] == SERVICE_BASE + "/api-xml/clientservice.xml.php", "path " + certificate["path"])
    expect(dict(certificate["children"])["AuthenticationProof"] == "--".join(TOKENS), "the proof differs")
    expect(certificate["proof_ok"], "the proof of key possession failed")
    expect(scene.records().index(certificate) < scene.records().index(registration), "registration order")
    hosts = registration["hosts"]
    expect(len(hosts) == 1 and hosts[0]["HostType"] == "36" and hosts[0]["IP"] == CLIENT_ADDRESS and
           hosts[0]["UserNumID"] == "1234", "hosts %s" % hosts)
    # The registered port is the client's third receiver; the client may hold
    # other sockets besides (a relay node's certificate request has its own).
    registered = int(hosts[0]["Port"])
    bound = scene.client_ports()
    expect(registered not in (61115, 61114) and registered in bound,
           "registered port %d, bound by the client: %s" % (registered, bound))
    status, body = scene.bridge("/102/", USER)
    expect(status == "HTTP/1.1 200 OK" and body == "OK", "own name: %r %r" % (status, body))
    status, body = scene.bridge("/102/", "someoneelse")
    expect(status.startswith("HTTP/1.1 418"), "another name: %r" % status)
    for folder, _, files in os.walk(scene.data):
        for name in files:
            with open(os.path.join(folder, name), "rb") as file:
                content = file.read()
            for token in TOKENS:
                expect(token.encode() not in content, "%s holds the token %s" % (name, token))


def failed_login(scene, host, refuse):
    scene.start_standin()
    if refuse:
        scene.configure_standin({"refuse": {"CertificateRegistration": "DENIED"}})
    scene.start_client()
    scene.wait_for_log("Bridge p=63115 . ")
    status, _ = scene.bridge("/101/", login_text(host(scene)))
    expect(status.startswith("HTTP/1.1 200"), "the login request was answered %r" % status)
    scene.wait_for_log(" CERTIFICATE REGISTRATION ERROR : ", 30)
    scene.wait_for_log("Certificate Request Error encountered. We recommend you to re-login. Thanks")
    scene.wait_for_log("timeout=20000", 5)
    close_message_box(scene, "Application Warning", "---------------END----------- ")
    status = scene.exit_status(20)
    expect(status == 0, "exit status %s" % status)
    log = read(scene.log)
    expect("--------------- CLEANUP EXECUTED ----------- " in log, "no cleanup line")
    expect(log.index("OrvikCommon::showMessage [START]") < log.index("---------------END----------- "),
           "the registration ended before the message box")
    requests = [r["request"] for r in scene.records()]
    expect(requests == (["CertificateRegistration"] if refuse else []), "the stand-in recorded %s" % requests)


def bind_failure(scene, port, line):
    blocker = Process(["ip", "netns", "exec", scene.network.client, "/usr/bin/python3", "-c",
                       "import socket,time; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                       "s.bind(('0.0.0.0', %d)); print('bound', flush=True); time.sleep(60)" % port],
                      stdout=subprocess.PIPE, text=True)
    scene.processes.append(blocker)
    expect(blocker.popen.stdout.readline().strip() == "bound", "the port could not be taken")
    scene.start_client()
    status = scene.exit_status(20)
    expect(status == 255, "exit status %s" % status)
    expect(line in read(scene.log), "the log lacks %r" % line)


SCENARIOS = {
    "refusal": refusal,
    "login": login,
    "refused-login": lambda scene: failed_login(scene, lambda s: s.service_host, True),
    "bad-host": lambda scene: failed_login(scene, lambda s: "user@" + s.service_host, False),
    "bind-a": lambda scene: bind_failure(
        scene, 61115, "  ERROR:....ClientCoreAgent::StartLoopBackUDPReceiver[1] Failed ret= -1 "),
    "bind-b": lambda scene: bind_failure(
        scene, 61114, "  ERROR:....ClientCoreAgent::StartLoopBackUDPReceiver [2] Failed ret= -1 "),
}


def main():
    scenario, client, source = sys.argv[1:4]
    return run_scene(scenario, lambda: Scene(client, source), SCENARIOS[scenario], lambda scene: [("client log", scene.log)])


if __name__ == "__main__":
    sys.exit(main())
