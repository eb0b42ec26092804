#!/usr/bin/python3
"""End-to-end acceptance suite: two real clients, the stand-in web service and
a real browser, each in a network namespace that the suite makes.

  web  10.77.0.1  bridge br0, the stand-in web service on port 80, tcpdump
  a    10.77.0.2  client a (usera, type 2), driven by headless Chromium
  b    10.77.0.3  client b (userb, type 1: takes calls without a prompt),
                  driven by curl

Nothing leaves the machine: no namespace is linked to the host's, and none has
a default route. The stages are named steps; a stage that is off prints
"skipped". On failure the clients' log tails, the stand-in's records and the
capture's codes are printed, and the whole scene is kept under
BUILD/e2e-artifacts.

Usage: acceptance.py --build BUILD_DIR [--source SOURCE_DIR] [--stage STAGE]...
                     [--admin-peer PATH]
The admin stages need the test peer admin-peer, which test builds make: on a
build without it they are skipped unless --admin-peer names one.
Exits 77 (skipped) only where no network namespace can be made.
"""

import argparse
import base64
import json
import math
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import admin_stages  # noqa: E402
import aligned_recording  # noqa: E402
import capture  # noqa: E402
from envelope_form import envelope_form  # noqa: E402
import figures  # noqa: E402
import thread_costs  # noqa: E402
from thread_costs import process_in_session, stat_cpu_seconds, stat_fields  # noqa: E402
import tones  # noqa: E402
from tones import goertzel_power  # noqa: E402
import windows  # noqa: E402
from testsupport.harness import (BRIDGE, Process, Skip, bridge_request, expect, inside, launch_standin,  # noqa: E402
                                 read, read_records, run, wait_for, without_proxies)

WEB_ADDRESS = "10.77.0.1"
PAGE_PORT = 8080
OTHER_ORIGIN_PORT = 8081
RECEIVER_A_PORT = 61115
SESSION_ID = 4242
THIRD_PARTY_ID = 7777
STATISTICS_BEGIN = "\n ----GlobalStatisticsForSessionBEGIN---SessionID =%d \n" % SESSION_ID
STATISTICS_END = "\n ----GlobalStatisticsForSessionEND---------\n"
BUSY_DATAGRAM_BYTES = 78
CALL_STATE_ON = "UpdateCallState::AFTER::SW_RESTORE"
INVITATION_LINE = "---- INCOMMING__INVITE -----"
REMOTE_ABORT_LINE = "ABORT-(closed by remote user)"
CAMERA_PAUSED_LINE = "Camera capture paused: the preview is not seen and no call sends video"
CAMERA_RESUMED_LINE = "Camera capture resumed"
SESSION_INFOS_DATA = base64.b64encode(b"Visit 4242").decode()

# Which stage runs; a stage is switched on by the work whose results it checks.
STAGES = {
    "signalling": True,       # login, signalling and call state
    "media": True,            # needs the audio streams, video coding and video path
    "received-audio": True,   # needs the stream units and echo cancellation
    "remote-screen": True,    # needs the remote screens
    "admin": True,            # ring, barge-in and the recorder's end of a further call
}
RING_TONE = 1250


def tokens(letter):
    """Fifteen web session tokens; 1 and 2 are the login session id and token."""
    names = ["front", "session", "token", "t3", "t4", "contract", "site", "group", "gname", "tname", "tid", "emerg",
             "rec", "profile", "inip"]
    return ["%s%s%s" % (name, letter.upper(), "Q7x9" if name == "token" else "") for name in names]


USERS = {
    "a": {"UserName": "usera", "Name": "User A", "UserNumID": "5101", "TypeOfUser": "2",
          "TrafficFogKey": "usera-fog-Kd83Lp", "address": "10.77.0.2",
          "tone": 440, "tone_seed": 1, "tokens": tokens("a")},
    "b": {"UserName": "userb", "Name": "User B", "UserNumID": "5102", "TypeOfUser": "1",
          "TrafficFogKey": "userb-fog-Wm27Zt", "address": "10.77.0.3",
          "tone": 660, "tone_seed": 2, "tokens": tokens("b")},
}


def login_text(user):
    fields = [""] * 16
    fields[0], fields[3], fields[6] = "0", user["Name"], user["UserName"]
    fields[9], fields[10], fields[12], fields[15] = "--".join(user["tokens"]), "http", WEB_ADDRESS, "end"
    return "|".join(fields)


def call_request_text(caller, callee=USERS["b"]):
    return "%s|%s|%s|site6|appointment9|%d|0" % (caller["tokens"][1], caller["tokens"][2], callee["UserName"],
                                                 int(time.time()) + 3600)


def call_button_text(caller, callee):
    fields = [""] * 16
    fields[0], fields[1], fields[2] = str(RECEIVER_A_PORT), callee["address"], str(SESSION_ID)
    fields[4], fields[5], fields[6], fields[7] = callee["Name"], callee["UserName"], caller["UserName"], \
        callee["UserNumID"]
    fields[9], fields[15] = "--".join(caller["tokens"]), "end"
    return "|".join(fields)


def report_text(status, reporter, peer):
    """The decoded Data of a call's status report."""
    return "status=%s&sessionid=%d&local_user_id=%s&remote_user_id=%s&capture_status=blank" % (
        status, SESSION_ID, reporter["UserName"], peer["UserName"])


def secrets():
    """What no log may hold: each user's login token and traffic key."""
    return [text for user in USERS.values() for text in (user["tokens"][2], user["TrafficFogKey"])]


def standin_users():
    users = {user["UserName"]: {name: user[name] for name in ("Name", "UserNumID", "TypeOfUser", "TrafficFogKey")}
             for user in USERS.values()}
    for user in users.values():
        user["CertificateUserLoginTime"] = str(int(time.time()))
        # Certificates carry the full name in Base64.
        user["Name"] = base64.b64encode(user["Name"].encode()).decode()
    return users


def standin_reports(caller, callee):
    """The stand-in's report answers; the call check's answer names the call
    from `caller` to `callee`."""
    call_button = call_button_text(caller, callee)
    # The answer's Data is needed too: "600|" splits into one field, which
    # the client reads as no time left.
    return {"UserSessionInfosReport": {"end_time": "600", "Data": SESSION_INFOS_DATA},
            "ValidateUserVideoCallRequestParams": {"Data": base64.b64encode(call_button.encode()).decode()}}


# How much the tone's player keeps queued on each microphone (a null sink
# whose monitor is the client's source). The sink renders, and its monitor
# hands the client's capture stream a block, several times per queue: at
# 20 ms every 5 ms or so, far more often than a real microphone's source
# posts for a 60 ms capture period. call_cost.py can set it.
MICROPHONE_LATENCY_MS = 20


class Network:
    """Namespaces web, a and b (and any further hosts by side and address); a
    bridge br0 in web, reached from the others through veth pairs. Removed at
    the end."""

    def __init__(self, further_hosts=None):
        tag = str(os.getpid())
        self.addresses = dict({side: USERS[side]["address"] for side in ("a", "b")}, **(further_hosts or {}))
        self.names = dict({"web": "e2eweb" + tag}, **{side: "e2e%s%s" % (side, tag) for side in self.addresses})
        self.made = []
        try:
            for name in self.names.values():
                run("ip", "netns", "add", name)
                self.made.append(name)
        except (subprocess.CalledProcessError, FileNotFoundError):
            self.close()
            raise Skip("cannot make network namespaces (needs root)")
        try:
            self.connect()
        except subprocess.CalledProcessError:
            self.close()
            raise

    def connect(self):
        web = self.names["web"]
        for name in self.names.values():
            inside(name, "ip", "link", "set", "lo", "up")
        inside(web, "ip", "link", "add", "br0", "type", "bridge")
        inside(web, "ip", "addr", "add", WEB_ADDRESS + "/24", "dev", "br0")
        inside(web, "ip", "link", "set", "br0", "up")
        for side, address in self.addresses.items():
            self.attach(side, address)

    def attach(self, side, address):
        """Links namespace `side` to br0 at `address`."""
        tag = str(os.getpid())
        web = self.names["web"]
        outer, inner = "w%s%s" % (side, tag), "v%s%s" % (side, tag)
        run("ip", "link", "add", inner, "netns", self.names[side], "type", "veth", "peer", "name", outer,
            "netns", web)
        inside(web, "ip", "link", "set", outer, "master", "br0")
        inside(web, "ip", "link", "set", outer, "up")
        inside(self.names[side], "ip", "addr", "add", address + "/24", "dev", inner)
        inside(self.names[side], "ip", "link", "set", inner, "up")

    def add(self, side, address):
        """One more namespace, `side`, on br0 at `address`."""
        name = "e2e%s%d" % (side, os.getpid())
        run("ip", "netns", "add", name)
        self.made.append(name)
        self.names[side] = name
        inside(name, "ip", "link", "set", "lo", "up")
        self.attach(side, address)

    def close(self):
        for name in self.made:
            run("ip", "netns", "del", name, check=False)
        self.made = []


class Client:
    """One client with everything of its own: home and data folders, sound
    files, a PulseAudio daemon with a tone-burst microphone, a virtual display."""

    def __init__(self, scene, side):
        self.scene = scene
        self.side = side
        self.user = USERS[side]
        self.namespace = scene.network.names[side]
        self.folder = os.path.join(scene.work, side)
        self.home = os.path.join(self.folder, "home")
        self.user_root = os.path.join(self.folder, "user")
        self.shared_root = os.path.join(self.folder, "shared")
        self.runtime = os.path.join(self.folder, "runtime")
        self.data = os.path.join(self.user_root, "AppData/Local/Dalvenor/Vistrel")
        self.output = os.path.join(self.folder, "client.out")
        self.earlier_logs = []
        self.process = None
        resources = os.path.join(self.data, "MacVistrel.app/Contents/Resources")
        for folder in (self.home, self.shared_root, resources):
            os.makedirs(folder)
        os.makedirs(self.runtime, mode=0o700)
        sound = ["sox", "-n", "-r", "8000", "-c", "1", "-b", "16"]
        run(*sound, os.path.join(resources, "ring.wav"), "synth", "0.4", "sine", str(RING_TONE), "vol", "0.4", "pad", "0",
            "0.2", "repeat", "1")
        for folder in (resources, self.folder):  # the prompt is also looked up beside the process
            run(*sound, os.path.join(folder, "bargein_prompt1.wav"), "synth", "1", "sine", "550", "vol", "0.3")
        # The microphone's tone bursts, long enough for any call here.
        self.tone = os.path.join(self.folder, "tone.wav")
        tones.write_bursts(self.tone, self.user["tone"], self.user["tone_seed"], 300)

    def inside(self, *command, check=True):
        return inside(self.namespace, *command, check=check)

    def sound_environment(self):
        return dict(without_proxies(os.environ), HOME=self.runtime, XDG_RUNTIME_DIR=self.runtime,
                    PULSE_SERVER="unix:%s/native" % self.runtime)

    def start_sound(self):
        environment = self.sound_environment()
        # "ip netns exec" becomes the sound server: one process id.
        self.sound_server = Process(
            ["ip", "netns", "exec", self.namespace, "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--disallow-exit", "--use-pid-file=no",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=%s/native" % self.runtime,
             "--load=module-null-sink sink_name=speaker norewinds=1",
             "--load=module-null-sink sink_name=microphone norewinds=1"],
            env=environment, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "pulse.log"), "w"))
        self.scene.processes.append(self.sound_server)
        wait_for(lambda: subprocess.run(["pactl", "info"], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0, 15, "%s's sound server" % self.side)
        for command in (["set-default-sink", "speaker"], ["set-default-source", "microphone.monitor"]):
            run("pactl", *command, env=environment)
        self.scene.processes.append(Process(
            ["paplay", "--device=microphone", "--latency-msec=%d" % MICROPHONE_LATENCY_MS, self.tone],
            env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def start(self):
        self.start_sound()
        self.launch()

    def launch(self):
        """Starts the client program (again) on the running sound server."""
        environment = dict(self.sound_environment(), HOME=self.home, VISTREL_USER_ROOT=self.user_root,
                           VISTREL_SHARED_ROOT=self.shared_root, VISTREL_CAMERA="synthetic",
                           VISTREL_SERVER_PUBLIC_KEY=self.scene.service_key)
        if self.scene.camera_noise:
            environment["VISTREL_SYNTHETIC_CAMERA_NOISE"] = "1"
        environment.pop("DISPLAY", None)
        self.process = Process(["ip", "netns", "exec", self.namespace, "xvfb-run", "-a", "-s",
                                "-screen 0 1280x1024x24", self.scene.program], env=environment, cwd=self.folder,
                               stdout=open(self.output, "w"), stderr=subprocess.STDOUT)
        self.scene.processes.append(self.process)
        self.wait_for_log("Bridge p=63115 . ", 60)

    def main_logs(self):
        """The main log's files that exist: the client rotates it over three."""
        paths = [os.path.join(self.data, "vistrel.%d.log" % index) for index in range(3)]
        return [path for path in paths if os.path.exists(path)]

    @property
    def log(self):
        """The main log file the client writes now: the newest of its files (a page that asks often fills one)."""
        present = self.main_logs()
        return max(present, key=os.path.getmtime) if present else os.path.join(self.data, "vistrel.0.log")

    def put_log_aside(self):
        """Keeps the logs of a run that ended, which the next start would
        overwrite, where the secrets check still reads them."""
        for path in sorted(self.main_logs(), key=os.path.getmtime):
            kept = os.path.join(self.folder, "earlier-run.%d.log" % len(self.earlier_logs))
            os.rename(path, kept)
            self.earlier_logs.append(kept)

    def bridge(self, path, body):
        return bridge_request(self.namespace, path, body)

    def log_mark(self):
        """Where the main log ends now, for log_since."""
        path = self.log
        return path, len(read(path))

    def log_since(self, mark):
        """What the client logged after `mark`: the rest of the file it wrote
        then and, once it has rotated its log, the file it writes now."""
        path, length = mark
        written = read(path)[length:]
        current = self.log
        return written if current == path else written + read(current)

    def wait_for_log(self, text, seconds=30, since=None):
        """Waits for `text` in the log, after the mark `since` when given."""
        return wait_for(lambda: text in (self.log_since(since) if since else read(self.log)), seconds,
                        "%s's log: %r" % (self.side, text))

    def exit_status(self, seconds):
        wait_for(lambda: not self.process.alive(), seconds, "%s to end" % self.side)
        return self.process.popen.returncode

    def program_stat(self, name="MacVistrel"):
        """The process id and the /proc stat fields after the name of the
        client program, or of the program `name` beside it (found among the
        processes of its session), or None."""
        return process_in_session(name, self.process.popen.pid)

    def cpu_seconds(self):
        """User and system time of the client program, in seconds."""
        found = self.program_stat()
        return stat_cpu_seconds(found and found[1])

    def sound_server_cpu_seconds(self):
        """User and system time of the client's sound server, in seconds."""
        return stat_cpu_seconds(stat_fields(self.sound_server.popen.pid))

    def display_cpu_seconds(self):
        """User and system time of the client's virtual display, in seconds."""
        display = self.program_stat("Xvfb")
        return stat_cpu_seconds(display and display[1])

    def threads(self):
        """The client program's threads of the moment (thread_costs.threads)."""
        found = self.program_stat()
        return {} if found is None else thread_costs.threads(found[0])

    def context_switches(self):
        """The client program's context switches so far, voluntary or not,
        summed over its threads of the moment."""
        return thread_costs.context_switches(self.threads())

    def display(self):
        """The client program's virtual display."""
        found = self.program_stat()
        expect(found is not None, "%s's program is not running" % self.side)
        return windows.Display(self.namespace,
                               dict(without_proxies(os.environ), **windows.display_environment(found[0])))

    def log_files(self):
        yield from self.earlier_logs
        for root in (self.user_root, self.shared_root):
            for folder, _, files in os.walk(root):
                for name in files:
                    if not name.endswith(".wav"):
                        yield os.path.join(folder, name)


def requester(record):
    """The user name that a stand-in record was sent by (host requests name
    it "Requestor")."""
    children = dict(record.get("children", []))
    return children.get("UserName") or children.get("Requestor")


class Scene:
    """The namespaces, the stand-in and the two clients; with `camera_noise`
    the clients' test-pattern cameras carry camera-like noise, whose
    pictures span several datagrams each, as a real camera's do."""

    def __init__(self, build, source, further_hosts=None, admin_peer=None, camera_noise=False):
        self.build = build
        self.source = source
        self.camera_noise = camera_noise
        self.program = os.path.join(build, "client/app/MacVistrel")
        # The test peer: test builds make it; another build's serves a Release client.
        self.admin_peer_program = admin_peer or os.path.join(build, "testsupport/adminpeer/admin-peer")
        self.work = tempfile.mkdtemp(prefix="vistrel-e2e-")
        self.record = os.path.join(self.work, "standin-record.jsonl")
        self.capture = os.path.join(self.work, "br0.pcap")
        self.growing_capture = capture.GrowingCapture(self.capture)
        self.processes = []
        self.network = Network(further_hosts)
        try:
            self.a = Client(self, "a")
            self.b = Client(self, "b")
        except Exception:
            self.network.close()
            raise

    def close(self, keep):
        for process in reversed(self.processes):
            process.stop()
        self.network.close()
        kept = os.path.join(self.build, "e2e-artifacts")
        shutil.rmtree(kept, ignore_errors=True)
        if keep:
            try:
                shutil.copytree(self.work, kept, symlinks=True)
            except shutil.Error:
                pass  # a socket or a file that went meanwhile: the rest is copied
        shutil.rmtree(self.work, ignore_errors=True)
        return kept

    # The web namespace: capture and stand-in.

    # What the capture keeps: a scene whose floods no check reads leaves them
    # out, as millions of them would fill the disk and the test's memory.
    capture_filter = "udp"

    def start_capture(self):
        errors = os.path.join(self.work, "tcpdump.out")
        self.processes.append(Process(
            ["ip", "netns", "exec", self.network.names["web"], "tcpdump", "-i", "br0", "-U", "-B", "16384", "-n",
             "-s", "0", "-Z", "root", "-w", self.capture, self.capture_filter],
            stdout=subprocess.DEVNULL, stderr=open(errors, "w")))
        wait_for(lambda: "listening on" in read(errors), 15, "tcpdump")

    def datagrams(self):
        try:
            return self.growing_capture.datagrams()
        except ValueError:
            return []

    def start_standin(self):
        process, _, self.service_key = launch_standin(self.network.names["web"], WEB_ADDRESS, self.source, self.work,
                                                      self.record, port=80)
        self.processes.append(process)
        # No relay: the clients reach each other directly.
        self.configure_standin({"registration": {"UserNumID": "0", "IP": "", "Port": "0"}})
        self.configure_standin({"users": standin_users(), "reports": standin_reports(USERS["a"], USERS["b"])})

    def ask_standin(self, path, settings):
        """The stand-in's answer to `settings` posted to its /standin/`path`."""
        return inside(self.network.names["web"], "curl", "-s", "--noproxy", "*", "--data-binary",
                      json.dumps(settings), "http://%s/standin/%s" % (WEB_ADDRESS, path)).stdout

    def configure_standin(self, settings):
        answer = self.ask_standin("config", settings)
        expect(answer == "OK", "the stand-in took no configuration: %r" % answer)

    def records(self):
        return read_records(self.record)

    def requests(self, name, user=None):
        return [record for record in self.records() if record.get("request") == name and
                (user is None or requester(record) == user["UserName"])]

    def session_reports(self):
        return [record.get("data") or "" for record in self.requests("UserSessionInfosReport")]

    # The browser in a's namespace.

    def start_page_server(self):
        config = {"bridge": BRIDGE, "user": USERS["a"]["UserName"], "login": login_text(USERS["a"]),
                  "call": call_request_text(USERS["a"]), "poll_attempts": 120, "mode": "login-and-call"}
        path = os.path.join(self.work, "page-config.json")
        with open(path, "w") as file:
            json.dump(config, file)
        server = Process(["ip", "netns", "exec", self.network.names["a"], "/usr/bin/python3",
                          os.path.join(HERE, "page_server.py"), path, self.work, str(PAGE_PORT),
                          str(OTHER_ORIGIN_PORT)], stdout=subprocess.PIPE, env=without_proxies(os.environ))
        self.processes.append(server)
        expect(server.popen.stdout.readline().strip() == b"serving", "the page server did not start")

    def browse(self, url, result_name, seconds=90):
        """Loads `url` in a fresh headless Chromium in a's namespace; gives
        what the page's fetches got."""
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        result = os.path.join(self.work, result_name)
        browser = Process(["ip", "netns", "exec", self.network.names["a"], "chromium", "--headless", "--no-sandbox",
                           "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                           "--disable-sync", "--no-first-run", "--no-proxy-server", "--user-data-dir=" + profile, url],
                          env=dict(without_proxies(os.environ), HOME=profile), stdout=subprocess.DEVNULL,
                          stderr=open(os.path.join(self.work, result_name + ".chromium.log"), "w"))
        self.processes.append(browser)
        try:
            wait_for(lambda: os.path.exists(result), seconds, "the page at %s to report" % url)
        finally:
            browser.stop()
        with open(result) as file:
            return json.load(file)

    def failure_report(self):
        parts = []
        for client in (self.a, self.b):
            parts.append("--- %s: log (end) ---\n%s" % (client.side, read(client.log)[-6000:]))
            parts.append("--- %s: output (end) ---\n%s" % (client.side, read(client.output)[-3000:]))
        parts.append("--- stand-in records ---\n" + "\n".join(
            "%s %s %s" % (record.get("request"), requester(record),
                          record.get("data") or "") for record in self.records()))
        parts.append("--- capture: code/datatype per direction ---\n" + capture.summary(self.datagrams()))
        return "\n".join(parts)


def sanitized(build):
    """Whether the client was built with AddressSanitizer: several times
    slower per datagram, and its allocator keeps freed blocks in quarantine,
    so that neither its speed under a flood nor its resident size tell what
    a Release build does."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        return "VISTREL_SANITIZE:BOOL=ON" in cache.read()


def send_udp(namespace, source, destination, payloads):
    """Sends each payload from `source` (address, port) to `destination`
    from inside `namespace`."""
    script = ("import socket,sys\ns=socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
              "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\ns.bind((sys.argv[1], int(sys.argv[2])))\n"
              "for p in sys.argv[5:]: s.sendto(bytes.fromhex(p), (sys.argv[3], int(sys.argv[4])))\n")
    inside(namespace, "/usr/bin/python3", "-c", script, source[0], str(source[1]), destination[0],
           str(destination[1]), *[payload.hex() for payload in payloads])


def datagram_header(code, datatype, sender, receiver, session, payload_length, number=9001, fragment_count=1):
    """A datagram's header; `number` is both its group and its sequence number."""
    return struct.pack(">IIHHIIIBB", number, number, payload_length, fragment_count, session, sender, receiver, code,
                       datatype)


# Stage 1: login, signalling and call state.

def log_in_callee(scene):
    """b logs in; the stand-in lists the hosts it registers, which it gives."""
    ub = USERS["b"]
    status, body = scene.b.bridge("/101/", login_text(ub))
    expect(status == "HTTP/1.1 200 OK" and body == "OK", "b's login was answered %r %r" % (status, body))
    registration = wait_for(lambda: scene.requests("UserHostInfosRegistration", ub), 60, "b's host registration")[0]
    expect(scene.requests("CertificateRegistration", ub), "b registered no certificate")
    scene.configure_standin({"host_lists": {ub["UserNumID"]: registration["hosts"]}})
    return registration["hosts"]


def call_from_a(scene, logs):
    """a logs in and calls b through its bridge, as the page would; waits
    until each of `logs` (functions giving a log's text to look in) shows the
    call on."""
    a, ua = scene.a, USERS["a"]
    status, body = a.bridge("/101/", login_text(ua))
    expect(status == "HTTP/1.1 200 OK" and body == "OK", "a's login was answered %r %r" % (status, body))
    wait_for(lambda: a.bridge("/102/", ua["UserName"])[0] == "HTTP/1.1 200 OK", 60, "a's login to complete")
    status, body = a.bridge("/113/", call_request_text(ua))
    expect(status == "HTTP/1.1 200 OK" and body == "OK", "a's call was answered %r %r" % (status, body))
    for log in logs:
        wait_for(lambda: CALL_STATE_ON in log(), 30, "the call")


def stage_signalling_call(scene):
    a, b = scene.a, scene.b
    ua, ub = USERS["a"], USERS["b"]
    log_in_callee(scene)

    # The page from an origin that the bridge does not allow: its preflight
    # passes, its request does not.
    other = scene.browse("http://127.0.0.1:%d/" % OTHER_ORIGIN_PORT, "other-origin.json")
    expect(other == [{"path": "/102/", "status": 418, "body": "NO"}], "the other origin's page got %s" % other)

    page = scene.browse("http://localhost:%d/" % PAGE_PORT, "page.json")
    expect(all("error" not in entry for entry in page), "a fetch of the page failed: %s" % page)
    by_path = {entry["path"]: entry for entry in page}
    for path in ("/101/", "/113/"):
        expect(by_path.get(path, {}).get("status") == 200 and by_path[path]["body"] == "OK",
               "the page's %s got %s" % (path, by_path.get(path)))
    expect(by_path.get("/102/", {}).get("status") == 200, "the page's login check never reached 200: %s" % page)

    # A login registers its hosts from a worker once the certificate is in,
    # while the page, told "logged in", may already place its call: the two
    # go in either order.
    for user in (ua, ub):
        for name in ("CertificateRegistration", "UserHostInfosRegistration"):
            wait_for(lambda: scene.requests(name, user), 30, "%s from %s" % (name, user["UserName"]))
    wait_for(lambda: [r for r in scene.requests("UserHostInfosRequest", ua)
                      if dict(r["children"]).get("UserNumID") == ub["UserNumID"]], 30, "a's host request for b")
    names = [record["request"] for record in scene.records() if requester(record) == ua["UserName"]]
    expect(names.index("CertificateRegistration") < names.index("UserHostInfosRegistration") and
           names.index("ValidateUserVideoCallRequestParams") < names.index("UserHostInfosRequest"),
           "a's requests came in the order %s" % names)

    # On the wire: the handshake, then the invitation twice and the acceptance twice.
    def between(source, destination):
        return capture.between(scene.datagrams(), source["address"], destination["address"])

    handshake = {65, 66, 67, 68, 70, 71}
    wait_for(lambda: handshake <= {d.code for d in between(ua, ub) + between(ub, ua)}, 30, "the handshake")
    wait_for(lambda: len(capture.messages(between(ub, ua), 133)) >= 2, 30, "two acceptances from b")
    for client in (a, b):
        client.wait_for_log(CALL_STATE_ON, 30)
    invitations = capture.messages(between(ua, ub), 131)
    expect(len(invitations) == 2, "a sent %d invitations" % len(invitations))
    expect(len(capture.messages(between(ub, ua), 133)) == 2, "b sent more than two acceptances")
    first_invitation = min(d.time for d in invitations)
    exchanged = between(ua, ub) + between(ub, ua)
    late = [code for code in handshake if min(d.time for d in exchanged if d.code == code) > first_invitation]
    expect(not late, "the handshake's %s came only after the invitation" % late)

    expected = [report_text("session_requested", ua, ub), report_text("accepted", ub, ua),
                report_text("caller_received_accepted", ua, ub)]
    # Both sides report the acceptance after a pause of 5 s of the design's own.
    wait_for(lambda: all(text in scene.session_reports() for text in expected), 30, "the three call reports")
    reports = scene.session_reports()
    for text in expected:
        expect(reports.count(text) == 1, "%d reports %r in %s" % (reports.count(text), text, reports))


def stage_signalling_busy(scene):
    """A third party's invitation during the call gets one BUSY."""
    b, ub = scene.b, USERS["b"]
    payload = envelope_form()
    header = datagram_header(131, 2, THIRD_PARTY_ID, int(ub["UserNumID"]), 999, len(payload))
    send_udp(scene.network.names["web"], (WEB_ADDRESS, 40000), (ub["address"], RECEIVER_A_PORT), [header + payload])
    b.wait_for_log("!!!! CANNOT PROCESS INCOMMING DOUBLE CALL. !!!!", 15)
    time.sleep(1)  # room for a second answer, which must not come
    answers = capture.between(scene.datagrams(), ub["address"], WEB_ADDRESS)
    expect(len(answers) == 1, "b answered the third party %d times" % len(answers))
    busy = answers[0]
    expect((busy.code, busy.datatype, busy.receiver, busy.session) == (141, 2, THIRD_PARTY_ID, 999) and
           len(busy.payload) + capture.HEADER_SIZE == BUSY_DATAGRAM_BYTES,
           "the answer was %s" % (busy[:-2],))


def statistics_block(log):
    start = log.find(STATISTICS_BEGIN)
    end = log.find(STATISTICS_END, start)
    return log[start:end + len(STATISTICS_END)] if start >= 0 and end >= 0 else ""


# The lines of the statistics block in their order.
STATISTICS_LINES = [
    r"\n SessionDuration = (?P<duration>[0-9.]+) seconds \n", r"\n ---OUT----\n",
    r"\n VideoCapturedCounter  = \d+ \n", r"\n VideoCapturedCounterPerSecond  = [0-9.]+ \n",
    r"\n VideoEncCounter  = \d+ \n", r"\n VideoBytesSentCounterPerSecond = [0-9.]+ Kbit/s \n",
    r"\n VideoSourceTimeBase = \d+  \n\n VideoSourceTimeStamp = \d+   \n",
    r"\n VideoOutProdSyncerRounds = \d+   \n", r"\n VideoExtraCounter = \d+   \n", r"\n VideoMixCounter = \d+   \n",
    r"\n VideoSoloCounter = \d+   \n\n", r"\n AudioSentCounter  = \d+  \n",
    r"\n AudioBytesSentCounterPerSecond = [0-9.]+ Kbit/s  \n", r"\n ----IN-------------------\n",
    r"\n VideoPlayedCounter  = \d+   \n", r"\n VideoPlayedCounterPerSecond  = [0-9.]+   \n",
    r"\n VideoBytesReceived = [0-9.]+ Kbit/s  \n", r"\n VideoLateCounter  = \d+   \n",
    r"\n VideoDecoderErrCnt  = \d+   \n", r"\n VideoRemoteProdCounter  = \d+   \n",
    r"\n VideoRemoteConsumCounter  = \d+   \n", r"\n RefusedFromNetwork  = \d+   \n",
]


def stage_signalling_hang_up(scene):
    """a logs out during the call: the call ends on both sides; b writes its
    statistics once; a replay of a's invitations after that finds no one."""
    a, b, ua, ub = scene.a, scene.b, USERS["a"], USERS["b"]
    status, body = a.bridge("/105/", "")
    expect(status == "HTTP/1.1 200 OK", "a's logout was answered %r %r" % (status, body))
    exit_status = a.exit_status(15)
    expect(exit_status == 0, "a ended with status %r" % exit_status)
    expect(report_text("err_logout_insession", ua, ub) in scene.session_reports(),
           "a did not report the logout in session: %s" % scene.session_reports())
    from_a = capture.between(scene.datagrams(), ua["address"], ub["address"])
    if STAGES["media"]:
        expect_media_statistics("a", statistics_block(read(a.log)))
    closes = [d.time for d in from_a if d.code == 139]
    destroys = [d.time for d in from_a if d.code == 72]
    expect(closes and destroys and min(closes) < min(destroys), "a sent CLOSE at %s, BINDING_DESTROY at %s" %
           (closes, destroys))

    b.wait_for_log(STATISTICS_END, 30)
    if STAGES["media"]:
        b.wait_for_log(REMOTE_ABORT_LINE, 15)
    log = read(b.log)
    block = statistics_block(log)
    position = 0
    for line in STATISTICS_LINES:
        match = re.compile(line).search(block, position)
        expect(match, "b's statistics lack %r after position %d:\n%s" % (line, position, block))
        if "duration" in match.groupdict():
            expect(float(match.group("duration")) >= 1, "the call lasted %s s" % match.group("duration"))
        position = match.end()
    if STAGES["media"]:
        expect_media_statistics("b", block)

    # a's invitations once more, from a's address after its end: nothing happens.
    invitations = [d for d in capture.between(scene.datagrams(), ua["address"], ub["address"]) if d.code == 131]
    reports_before = scene.session_reports()
    calls_before = read(b.log).count(CALL_STATE_ON)
    invitations_before = read(b.log).count(INVITATION_LINE)
    replay_start = time.time()
    for source_port in sorted({d.sport for d in invitations}):
        send_udp(scene.network.names["a"], (ua["address"], source_port), (ub["address"], invitations[0].dport),
                 [d.raw for d in invitations if d.sport == source_port])
    time.sleep(3)
    replayed = [d for d in capture.between(scene.datagrams(), ua["address"], ub["address"]) if d.time >= replay_start]
    expect(len(replayed) == len(invitations), "the capture shows %d of %d replayed datagrams" %
           (len(replayed), len(invitations)))
    answered = [d for d in capture.between(scene.datagrams(), ub["address"], ua["address"]) if d.time >= replay_start]
    expect(not answered, "b answered the replayed invitations: %s" % [(d.code, d.datatype) for d in answered])
    expect(scene.session_reports() == reports_before, "a report followed the replay: %s" % scene.session_reports())
    expect(read(b.log).count(INVITATION_LINE) > invitations_before, "the replay did not reach b's controller")
    expect(read(b.log).count(CALL_STATE_ON) == calls_before, "b turned the call on for a replay")
    expect(read(b.log).count(STATISTICS_BEGIN) == 1, "b wrote its statistics other than once")
    reports = scene.session_reports()
    for status, reporter, peer in (("session_requested", ua, ub), ("accepted", ub, ua),
                                   ("caller_received_accepted", ua, ub)):
        count = reports.count(report_text(status, reporter, peer))
        expect(count == 1, "%d reports of %r by the end of the call: %s" % (count, status, reports))


def stage_signalling_idle_logout(scene):
    """b, idle now, logs out: it ends and reports nothing."""
    b = scene.b
    reports_before = scene.session_reports()
    status, body = b.bridge("/105/", "")
    expect(status == "HTTP/1.1 200 OK", "b's logout was answered %r %r" % (status, body))
    exit_status = b.exit_status(15)
    expect(exit_status == 0, "b ended with status %r" % exit_status)
    expect(scene.session_reports() == reports_before, "b reported at its logout: %s" % scene.session_reports())


def stage_signalling_secrets(scene):
    for client in (scene.a, scene.b):
        expect(os.path.getsize(client.log) > 0, "%s wrote no log" % client.side)
        for path in client.log_files():
            with open(path, "rb") as file:
                content = file.read()
            for secret in secrets():
                expect(secret.encode() not in content, "%s holds %r" % (path, secret))
    uploads = scene.requests("UserLogfileReport")
    expect(any(upload.get("data") for upload in uploads), "no log copy was uploaded")
    for upload in uploads:
        for secret in secrets():
            expect(secret not in (upload.get("data") or ""), "an uploaded log holds %r" % secret)


# Stage 2: media. A bundle needs an audio packet and a frame, so media flow
# only once the audio streams, the video coding and the video path are in.

MEDIA_WINDOW_SECONDS = 5
MEDIA_PACKET = 217
MEDIA_DATATYPES = (100, 101)  # 100: the bundle's frame is a key frame
# A plaintext bundle is N (1 byte), V (4), the frame's width and height (2 + 2)
# and then the encoder's Annex B stream, which opens with a start code: payload
# bytes 9-12. Sessions encrypt with a counter-mode cipher of the same length,
# so an encrypted bundle shows a start code there by chance only (2^-24).
START_CODES = (b"\0\0\0\1", b"\0\0\1")
ENCODER_OPEN_LINE = "VideoCodecHandler->InitEncoder = 0 "
PLAYER_LAUNCH_LINE = " --------->>>>>>>>LAUNCH ORVIKPLAYER  : Sender_ID= %s "


# What each client costs over the media window, and what the servers that it
# hands sound and pictures to spend: figures for the record, never checks, as
# they depend on the build and the machine.
COST_FIGURES = (("CPU", "% of one core", lambda client: 100 * client.cpu_seconds()),
                ("context switches", "/s", lambda client: client.context_switches()),
                ("sound server CPU", "% of one core", lambda client: 100 * client.sound_server_cpu_seconds()),
                ("X server CPU", "% of one core", lambda client: 100 * client.display_cpu_seconds()))


def show_costs(clients, seconds, digits=1):
    """Waits `seconds` and prints what each of `clients` cost meanwhile:
    COST_FIGURES, then each of its thread names' CPU share and wake-ups a
    second (thread_costs.py); gives the window's start and end."""
    counts_before = {client.side: [count(client) for _, _, count in COST_FIGURES] for client in clients}
    threads_before = {client.side: client.threads() for client in clients}
    started = time.time()
    time.sleep(seconds)
    ended = time.time()
    for client in clients:
        threads_after = client.threads()
        for (name, unit, count), before in zip(COST_FIGURES, counts_before[client.side]):
            figures.show("%s's %s" % (client.side, name), (count(client) - before) / (ended - started), unit, digits)
        for group in thread_costs.groups(threads_before[client.side], threads_after, ended - started):
            among = " over %d thread%s" % (group.count, "" if group.count == 1 else "s")
            figures.show("%s's threads %r CPU" % (client.side, group.name), group.cpu_percent,
                         "% of one core" + among, 2)
            figures.show("%s's threads %r wake-ups" % (client.side, group.name), group.wake_ups, "/s" + among)
        show_memory(client)
    return started, ended


def show_memory(client):
    """The client's resident memory, and the GL driver's libraries if it has
    loaded them: it draws nothing with GL."""
    found = client.program_stat()
    pid = found and found[0]
    resident = pid and thread_costs.memory_bytes(pid)
    figures.show("%s's resident memory" % client.side, resident and resident / 2 ** 20, "MiB")
    libraries = thread_costs.gl_driver_libraries(pid) if pid else []
    print("%s's GL driver libraries: %s" % (client.side, ", ".join(libraries) or "none"), flush=True)


def stage_media(scene):
    started, ended = show_costs((scene.a, scene.b), MEDIA_WINDOW_SECONDS)
    everything = scene.datagrams()
    for source, destination in ((USERS["a"], USERS["b"]), (USERS["b"], USERS["a"])):
        way = "%s -> %s" % (source["UserName"], destination["UserName"])
        media = [d for d in capture.messages(capture.between(everything, source["address"], destination["address"]),
                                             MEDIA_PACKET) if d.datatype in MEDIA_DATATYPES]
        in_window = [d for d in media if started <= d.time < ended]
        expect(len(in_window) >= 5 * MEDIA_WINDOW_SECONDS, "%s: %d media messages in %d s" %
               (way, len(in_window), MEDIA_WINDOW_SECONDS))
        expect(any(d.datatype == 100 for d in media), "%s: no key-frame bundle" % way)
        # A plaintext bundle has its frame's start code here.
        clear = [d for d in media if d.payload[9:13] == START_CODES[0] or d.payload[9:12] == START_CODES[1]]
        expect(not clear, "%s: %d media messages carry a start code in the clear" % (way, len(clear)))
    for client, peer in ((scene.a, USERS["b"]), (scene.b, USERS["a"])):
        log = read(client.log)
        expect(ENCODER_OPEN_LINE in log, "%s's encoder did not open" % client.side)
        expect(PLAYER_LAUNCH_LINE % peer["UserNumID"] in log, "%s launched no player for %s" %
               (client.side, peer["UserName"]))


def stage_video_windows(scene):
    """Each client's own camera picture moves in "Your Webcam", and the peer's
    video shows in a mapped "Remote" window."""
    displays = {client.side: client.display() for client in (scene.a, scene.b)}
    webcams = {side: wait_for(lambda: display.find("Your Webcam"), 10, "%s's webcam window" % side)[0]
               for side, display in displays.items()}
    first = {side: displays[side].grab(window) for side, window in webcams.items()}
    time.sleep(1)
    for side, window in webcams.items():
        second = displays[side].grab(window)
        expect(first[side] and second, "%s's webcam window could not be grabbed" % side)
        expect(first[side] != second, "%s's webcam window did not change within 1 s" % side)
    for side, display in displays.items():
        remote = wait_for(lambda: display.find("Remote"), 10, "%s's remote window" % side)
        expect(len(remote) == 1 and display.viewable(remote[0]), "%s shows remote windows %s" % (side, remote))


def capture_thread_count(client):
    return sum(1 for state in client.threads().values() if state.name == "cam-frames")


def minimise_webcam(client):
    """Minimises the client's main window outside a call and waits for its
    camera to pause; gives the window's id."""
    display = client.display()
    webcam = wait_for(lambda: display.find("Your Webcam"), 10, "%s's webcam window" % client.side)[0]
    before = client.log_mark()
    display.minimise(webcam)
    client.wait_for_log(CAMERA_PAUSED_LINE, 10, before)
    return webcam


def stage_minimised_camera(scene):
    """Outside a call, b's camera pauses while its main window is minimised
    (its capture thread ends) and its picture moves again once restored."""
    b = scene.b
    display = b.display()
    expect(capture_thread_count(b) == 1, "b captures with %d threads before" % capture_thread_count(b))
    webcam = minimise_webcam(b)
    expect(capture_thread_count(b) == 0, "b still has a capture thread while minimised")
    minimised = b.log_mark()
    display.restore(webcam)
    b.wait_for_log(CAMERA_RESUMED_LINE, 10, minimised)
    first = display.grab(webcam)
    time.sleep(1)
    expect(first and first != display.grab(webcam), "b's webcam window did not change within 1 s of its restore")


def statistics_number(block, name, unit=""):
    match = re.search(r"\n %s\s*= ([0-9.]+) %s" % (name, unit), block)
    return float(match.group(1)) if match else 0


def expect_sent_media(side, block):
    """The counters that show media went out, from a statistics block."""
    for name in ("AudioSentCounter", "VideoEncCounter"):
        expect(statistics_number(block, name) > 0, "%s's %s is 0" % (side, name))


def expect_media_counters(side, block):
    """The counters that show media went both ways, from a statistics block."""
    expect_sent_media(side, block)
    expect(statistics_number(block, "VideoPlayedCounter") > 0, "%s's VideoPlayedCounter is 0" % side)
    expect(statistics_number(block, "VideoBytesReceived", "Kbit/s") > 0, "%s received no video bytes" % side)


def expect_media_statistics(side, block):
    """Media went both ways, and every received picture decoded."""
    expect_media_counters(side, block)
    errors = re.search(r"\n VideoDecoderErrCnt  = (\d+) ", block)
    expect(errors and errors.group(1) == "0", "%s's decoder errors: %s" % (side, errors and errors.group(1)))


# Stage 3: received audio. Each client's speaker carries the peer's tone.

SINK_RECORDING_SECONDS = 4  # several bursts and their arrival
DELAY_RECORDING_SECONDS = 12  # enough bursts that the delay figure holds still
SAMPLE_RATE = tones.SAMPLE_RATE


def loudest_burst_dbfs(samples):
    window = SAMPLE_RATE // 4  # one burst
    levels = []
    for start in range(0, len(samples) - window + 1, window // 2):
        piece = samples[start:start + window]
        rms = math.sqrt(sum(sample * sample for sample in piece) / window)
        levels.append(20 * math.log10(max(rms, 1e-9) / 32768))
    return max(levels, default=-200)


def record_together(scene, devices, seconds):
    """Each (side, device) of `devices`, recorded over one common window of
    about `seconds`: samples by (side, device)."""
    clients = {client.side: client for client in (scene.a, scene.b)}
    recordings = aligned_recording.record_together(
        [(clients[side].namespace, clients[side].sound_environment(), device) for side, device in devices],
        seconds, SAMPLE_RATE, scene.processes)
    return dict(zip(devices, recordings))


def record_devices(scene, devices, seconds=SINK_RECORDING_SECONDS):
    """The device that `devices` names for each side, recorded over one
    common window: samples by side."""
    samples = record_together(scene, list(devices.items()), seconds)
    return {side: samples[side, device] for side, device in devices.items()}


def expect_tone(where, samples, wanted, other):
    ratio = 10 * math.log10(max(goertzel_power(samples, wanted), 1e-9) / max(goertzel_power(samples, other), 1e-9))
    level = loudest_burst_dbfs(samples)
    expect(ratio >= 10, "%s: the %d Hz tone is %.1f dB above the %d Hz one" % (where, wanted, ratio, other))
    expect(level > -40, "%s: the bursts reach %.1f dBFS" % (where, level))


# What pactl lists for each direction: its listing, the heading of each
# stream's block and the device's name in the block's latency line.
STREAM_LISTINGS = {"playback": ("sink-inputs", "Sink Input #", "Sink"),
                   "capture": ("source-outputs", "Source Output #", "Source")}


def stream_latencies_ms(client, direction):
    """(buffer, device) latency in ms of each of the client program's
    streams of the direction, as its sound server reports them."""
    listing_name, heading, device = STREAM_LISTINGS[direction]
    listing = run("pactl", "list", listing_name, env=client.sound_environment(), check=False).stdout
    latencies = []
    for block in listing.split(heading)[1:]:
        found = dict(re.findall(r"(Buffer|%s) Latency: (\d+) usec" % device, block))
        if "[MacVistrel]" in block and len(found) == 2:
            latencies.append((int(found["Buffer"]) // 1000, int(found[device]) // 1000))
    return latencies


def stage_received_audio(scene):
    """Both microphones and both speakers, recorded over one window: each
    microphone carries its own tone (or the speaker check means nothing),
    each speaker the peer's; the bursts' shift from a microphone to the
    peer's speaker is the mouth-to-ear delay, a figure for the record."""
    microphone, speaker = "@DEFAULT_SOURCE@", "speaker.monitor"
    samples = record_together(scene, [(side, device) for side in ("a", "b") for device in (microphone, speaker)],
                              DELAY_RECORDING_SECONDS)
    delays = []
    for speaking, hearing in (("a", "b"), ("b", "a")):
        tone, other = USERS[speaking]["tone"], USERS[hearing]["tone"]
        expect_tone("%s's microphone" % speaking, samples[speaking, microphone], tone, other)
        expect_tone("%s's speaker" % hearing, samples[hearing, speaker], tone, other)
        delay, bursts = tones.burst_delay_ms(samples[speaking, microphone], samples[hearing, speaker], tone)
        figures.show("mouth-to-ear delay %s -> %s" % (speaking, hearing), delay, "ms over %d bursts" % bursts, 0)
        delays.append(delay)
    figures.show("mouth-to-ear delay, mean of both ways", None if None in delays else statistics.mean(delays),
                 "ms", 0)
    show_stream_latencies(scene)


def show_stream_latencies(scene):
    """Where the mouth-to-ear delay goes: the share that waits in the sound
    devices, for the record."""
    for client in (scene.a, scene.b):
        for direction, device in (("playback", "sink"), ("capture", "source")):
            print("figure: %s's %s streams, buffer + %s latency: %s" % (client.side, direction, device, ", ".join(
                "%d + %d ms" % latency for latency in stream_latencies_ms(client, direction)) or "none"))


# The login check's answer times during the call, as pages polling at once
# see them: figures for the record. Only a's page polls; asking both clients
# would only lengthen the call on a busy machine.

BRIDGE_ASKERS = (1, 4)
# Pages poll on timers of their own: an asker waits up to this long between answers, so that the stage asks about as
# often whatever the answer time, and the log it makes stays under the size at which the client rotates it mid-call.
BRIDGE_PAUSE_MS = 60
BRIDGE_SECONDS = 3


def stage_bridge_latency(scene):
    a = scene.a
    answer = a.inside("/usr/bin/python3", os.path.join(HERE, "bridge_latency.py"), "--user", a.user["UserName"],
                      "--seconds", str(BRIDGE_SECONDS), "--pause-ms", str(BRIDGE_PAUSE_MS), "--json", "--askers",
                      *[str(askers) for askers in BRIDGE_ASKERS]).stdout
    for line in answer.splitlines():
        result = json.loads(line)
        expect(result["answers"], "a's bridge gave no login check answer to %d askers (%d failed)" %
               (result["askers"], result["failed"]))
        for name in ("p50", "p99", "max"):
            figures.show("a's /102/ with %d asker(s), %s" % (result["askers"], name), result[name + "_ms"], "ms")
        if result["failed"]:
            print("a's bridge failed %d login checks of %d askers" % (result["failed"], result["askers"]), flush=True)


# A second call, which the callee ends by closing its "Remote" window, the one
# showing the caller: a logged out at the first call's end, so it starts once
# more, now driven by curl.

DELETE_REGISTRATION_LINE = "  ---------- On VideoPlayer DeleteRegistration  : sess=%d user=%s  mode=MODE_STANDARD  "
LOCAL_ABORT_LINE = "LOCAL ABORT-(closed by LOCAL user)"


def stage_remote_screen_close(scene):
    a, b, ua, ub = scene.a, scene.b, USERS["a"], USERS["b"]
    b_log_start = b.log_mark()
    reports_before = len(scene.session_reports())

    def a_log():
        return read(a.log)

    def b_log():
        return b.log_since(b_log_start)

    a.put_log_aside()
    a.launch()
    call_from_a(scene, (a_log, b_log))
    wait_for(lambda: PLAYER_LAUNCH_LINE % ua["UserNumID"] in b_log(), 30, "b's player for a")

    display = b.display()
    remote = wait_for(lambda: display.find("Remote"), 15, "b's remote window")
    expect(len(remote) == 1 and display.viewable(remote[0]), "b shows remote windows %s" % remote)
    closed_at = time.time()
    display.close(remote[0])

    # b ends the call on its side: the registration ends in the standard mode,
    # CLOSE goes to a, the call is reported finished, and the screen goes.
    wait_for(lambda: DELETE_REGISTRATION_LINE % (SESSION_ID, ua["UserNumID"]) in b_log(), 15,
             "b's player to end its registration")
    wait_for(lambda: [d for d in capture.between(scene.datagrams(), ub["address"], ua["address"])
                      if d.code == 139 and d.time >= closed_at], 15, "b's CLOSE to a")
    finished = report_text("finished", ub, ua)

    def new_reports():
        return scene.session_reports()[reports_before:]

    wait_for(lambda: finished in new_reports(), 15, "b's report that the call finished")
    wait_for(lambda: LOCAL_ABORT_LINE in b_log(), 15, "b's receiver to close")
    wait_for(lambda: not display.find("Remote"), 15, "b's remote window to go")
    # The window, closed by the user, is not closed once more with the screen.
    registrations = b_log().count(DELETE_REGISTRATION_LINE % (SESSION_ID, ua["UserNumID"]))
    expect(registrations == 1, "b's player ended its registration %d times" % registrations)
    expect(new_reports().count(finished) == 1, "b reported the end %d times" % new_reports().count(finished))
    wait_for(lambda: REMOTE_ABORT_LINE in a_log(), 15, "a to see the call closed by b")

    status, body = a.bridge("/105/", "")
    expect(status == "HTTP/1.1 200 OK", "a's logout was answered %r %r" % (status, body))
    exit_status = a.exit_status(15)
    expect(exit_status == 0, "a ended with status %r" % exit_status)


STEPS = [
    ("signalling", "login, call and call state", stage_signalling_call),
    ("signalling", "busy to a third party during the call", stage_signalling_busy),
    ("media", "encrypted media both ways", stage_media),
    ("media", "the webcam and remote windows", stage_video_windows),
    ("received-audio", "the peer's tone in each sink", stage_received_audio),
    ("signalling", "a's login check answer times during the call", stage_bridge_latency),
    ("signalling", "hang-up, statistics and replay", stage_signalling_hang_up),
    ("remote-screen", "a second call, closed by the callee's remote window", stage_remote_screen_close),
    ("media", "the idle callee's camera pauses while minimised", stage_minimised_camera),
    ("signalling", "the idle callee logs out", stage_signalling_idle_logout),
    ("signalling", "no secret in any log", stage_signalling_secrets),
] + admin_stages.steps(sys.modules[__name__])


def run_suite(scene):
    scene.start_capture()
    scene.start_standin()
    for client in (scene.a, scene.b):
        client.start()
    scene.start_page_server()
    for stage, name, step in STEPS:
        if not STAGES[stage]:
            print("stage %s: %s: skipped" % (stage, name), flush=True)
            continue
        if stage == "admin" and not os.path.exists(scene.admin_peer_program):
            print("stage %s: %s: skipped (no admin-peer in this build)" % (stage, name), flush=True)
            continue
        started = time.time()
        step(scene)
        print("stage %s: %s: passed (%.1f s)" % (stage, name, time.time() - started), flush=True)


def run_in_scene(build, source, body, admin_peer=None, camera_noise=False):
    """Runs `body` on a scene of the build: see run_and_report."""
    return run_and_report(lambda: Scene(os.path.abspath(build), os.path.abspath(source),
                                        admin_peer=admin_peer and os.path.abspath(admin_peer),
                                        camera_noise=camera_noise), body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--stage", action="append", default=[], choices=sorted(STAGES),
                        help="run this stage even where it is off (a trial of the work it checks)")
    parser.add_argument("--admin-peer", help="the test peer to use, e.g. a test build's for a Release client; "
                        "without one in the build the admin stages are skipped")
    options = parser.parse_args()
    for stage in options.stage:
        STAGES[stage] = True
    return run_in_scene(options.build, options.source, run_suite, options.admin_peer)


def run_and_report(make_scene, body):
    """Makes a scene and runs `body` on it, which raises or gives a text on
    failure; gives the exit status: 77 where no scene can be made, 1 with
    the failure and the scene's report (the scene is kept), else 0."""
    # Every process of the scene inherits this: no proxy anywhere.
    clean = without_proxies(os.environ)
    os.environ.clear()
    os.environ.update(clean)
    try:
        scene = make_scene()
    except Skip as reason:
        print(reason)
        return 77
    failure = None
    started = time.time()
    try:
        failure = body(scene)
    except (AssertionError, subprocess.CalledProcessError) as error:
        failure = str(error)
    finally:
        report = scene.failure_report() if failure else ""
        kept = scene.close(keep=failure is not None)
    if failure:
        print("FAILED: %s\n%s" % (failure, report))
        print("the scene is kept in " + kept)
        return 1
    print("passed in %.0f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
