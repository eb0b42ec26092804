#!/usr/bin/python3
"""The flood table: the callee of a call between two clients of a build is
flooded from a host of its own on the bridge, one kind of datagram at a time,
and for each kind and rate the table shows how fast the callee's bridge still
answers the page's login check (/102/) and how much of the caller's tone its
speaker still plays. A measurement: it prints, never asserts.

The scene is the acceptance suite's (tests/e2e/acceptance.py): web, a (the
caller) and b (the callee) on br0, and here one more namespace:

  x  10.77.0.9  the flooding host: one sending process (flood_sender.py),
                 through a raw socket for the spoofed kinds

b routes 10.77.0.0/16 through x, so that a datagram claiming any source of
that range passes b's routing and whatever b answers it goes to x, counted
among b's sent datagrams but delivered to nobody.

Kinds, each with a new group and datagram number in every datagram (and a
new session in the signed ones), in as many different datagrams as a cache of
results would have to hold:
  bogus 108   a well-formed record command for b whose signature fails, to
              receiver A
  bogus 65    a certificate request whose well-formed certificate's
              signature fails, to the port that b registers (its media socket)
  fragments   parts of messages of 27 parts that never complete, a new
              message each time, to the media socket
  1-byte      whole messages of one byte (27-byte datagrams) to the media socket
  spoofed 65, spoofed fragments
              as bogus 65 and fragments, each datagram from a source address
              of its own in 10.77.1.0-10.77.255.254 (and a port of its own)
  bogus 131   invitations of garbage bytes for b from a stranger, to the
              media socket (where the peers' invitations come), first while
              b is logged in without a call ("idle"), then during the call
Rates: 3,000 and 10,000 a second and as fast as one process sends ("max").
A row without a flood, before the idle rows and before the call's, shows the
figures' floor. Where a flood ends the call, the rows after it are measured on
a new call in a new scene.

Columns: the rate asked and the rate the sender reached; the login check's
median and maximum answer time over the window (asked again 0.2 s after each
answer, by one process inside b's namespace); the share of the caller's tone
bursts spoken over the window that b's speaker played (none without a call),
looked for until the longest delay after the window; b's log growth over its
rotating files; how long after the window the login check answered within 0.5 s
again; and the UDP datagrams a second that b sent over the window (its
namespace's OutDatagrams counter, replies to spoofed sources included).

Usage: flood_table.py --build BUILD_DIR [--source SOURCE_DIR] [--seconds N] [--kind KIND ...]
A Release build gives the figures that count. Exits 77 (skipped) where no
network namespace can be made.
"""

import argparse
import base64
import os
import random
import statistics
import struct
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import acceptance  # noqa: E402
import call_measures  # noqa: E402
import flood_sender  # noqa: E402
import forge  # noqa: E402
from acceptance import RECEIVER_A_PORT, SESSION_ID, USERS  # noqa: E402
from testsupport.harness import LineProcess, Process, inside, read, without_proxies  # noqa: E402
from webservice_standin import base64_text, response_document  # noqa: E402

ATTACKER_ADDRESS = "10.77.0.9"
RATES = (3000, 10000, 0)  # 0: as fast as one process sends
WINDOW_SECONDS = 6
# The recordings run on after the window for the last bursts' arrival; the sender outlasts them.
SENDER_MARGIN_SECONDS = call_measures.LONGEST_DELAY_SECONDS + 1
# How often b's log files are measured: far more often than a file can be started anew and outgrow its old size.
LOG_SAMPLE_SECONDS = 0.1
POLL_PAUSE_SECONDS = 0.2
ANSWERED_IN_TIME = 0.5
SETTLE_SECONDS = 60
# Different datagrams per kind: more than any cache of verification results
# holds, and for fragments more than live at once at the highest rate.
SIGNED_POOL = 1 << 15
SMALL_POOL = 1 << 18
FRAGMENT_COUNT = 27
FRAGMENT_PAYLOAD = 100
FLOOD_SENDER_ID = 4243
SERVER_SENDER_ID = 9
UNKNOWN_USER_ID = "5109"
SIGNALLING, MEDIA = 2, 101
INVITATION_BYTES = 256
SPOOFED_RANGE = "10.77.0.0/16"


def header(number, length, count, session, sender, code, datatype, receiver=0):
    return struct.pack(">IIHHIIIBB", number, number, length, count, session, sender, receiver, code, datatype)


def with_new_signatures(text, signature, count):
    """`count` copies of `text`, each with another random signature of the
    length of `signature` in its place."""
    length = len(base64.b64decode(signature))
    noise = random.Random(108)
    before, _, after = text.rpartition(signature)
    return [before + base64_text(noise.randbytes(length)) + after for _ in range(count)]


def bogus_108s(scene):
    ub = USERS["b"]
    command = scene.ask_standin("sign", {
        "RequestName": "StartRecordRequest", "UserName": ub["UserName"], "TrafficFogKey": ub["TrafficFogKey"],
        "SessionID": str(SESSION_ID), "ServerNumID": "9", "HostType": "34", "IP": ATTACKER_ADDRESS, "Port": "5000"})
    signature = ElementTree.fromstring(command)[-1].text
    texts = with_new_signatures(command, signature, SIGNED_POOL)
    return [header(number, len(text) + 1, 1, 1000 + number, SERVER_SENDER_ID, 108, SIGNALLING) + text.encode() + b"\0"
            for number, text in enumerate(texts, 1)]


def bogus_65s(scene):
    """Certificates in the service's form, for a user of its own, carrying the
    service's own public key text; their signatures are random."""
    signature = base64_text(bytes(256))  # as long as a signature by the service's 2048-bit key
    document = response_document([
        ("RequestName", "CertificateRegistration"), ("Status", "SUCCESS"), ("UserName", "userx"),
        ("Name", base64_text(b"User X")), ("UserNumID", UNKNOWN_USER_ID), ("RSAPublicKey", scene.service_key),
        ("CertificateUserLoginTime", str(int(time.time()))), ("TrafficFogKey", "userx-fog-Qs41Vn"),
        ("TypeOfUser", "2"), ("Language", "en"), ("AgentVersion", "1"), ("UserFeaturesCode", "0"),
        ("vbhMode", "0"), ("CertificateSignature", signature)])
    return [header(number, len(text) + 1, 1, 2000 + number, int(UNKNOWN_USER_ID), 65, SIGNALLING) + text.encode() +
            b"\0" for number, text in enumerate(with_new_signatures(document, signature, SIGNED_POOL), 1)]


def never_complete_fragments(_scene):
    return [header(number, FRAGMENT_PAYLOAD, FRAGMENT_COUNT, 77, FLOOD_SENDER_ID, 217, MEDIA) +
            b"\1" * FRAGMENT_PAYLOAD for number in range(1, SMALL_POOL + 1)]


def one_byte_messages(_scene):
    return [header(number, 1, 1, 78, FLOOD_SENDER_ID, 217, MEDIA) + b"\1" for number in range(1, SMALL_POOL + 1)]


def garbage_invitations(_scene):
    noise = random.Random(131)
    callee = int(USERS["b"]["UserNumID"])
    return [header(number, INVITATION_BYTES, 1, 3000 + number, FLOOD_SENDER_ID, 131, SIGNALLING, callee) +
            noise.randbytes(INVITATION_BYTES) for number in range(1, SIGNED_POOL + 1)]


def spoofed_source(index):
    """The index-th source of 10.77.1.0-10.77.255.254, each with a port of
    its own: none of the scene's hosts."""
    address = "10.77.%d.%d" % (1 + index // 254 % 255, 1 + index % 254)
    return address, 1024 + index % 64000


def spoofed(make):
    """The datagrams of `make` as IPv4 packets to b's media socket, each
    from a source of its own."""
    def packets(scene, port):
        destination = (USERS["b"]["address"], port)
        return [forge.ip_packet(spoofed_source(index), destination, datagram)
                for index, datagram in enumerate(make(scene))]
    return packets


def media_port(hosts):
    """The port of the host that b registered: its media socket."""
    return int(hosts[0]["Port"])


class Kind:
    """A kind of flood: its name, what makes its datagrams (given the scene,
    and for a spoofed kind b's port too), their port at b (from the hosts
    b registered), whether its datagrams are whole IPv4 packets of spoofed
    sources, and whether it floods b logged in without a call."""

    def __init__(self, name, make, port_of, spoofs=False, idle=False):
        self.name, self.make, self.port_of, self.spoofs, self.idle = name, make, port_of, spoofs, idle


KINDS = [
    Kind("131 idle", garbage_invitations, media_port, idle=True),
    Kind("bogus 108", bogus_108s, lambda hosts: RECEIVER_A_PORT),
    Kind("bogus 65", bogus_65s, media_port),
    Kind("spoofed 65", spoofed(bogus_65s), media_port, spoofs=True),
    Kind("fragments", never_complete_fragments, media_port),
    Kind("spoofed frag", spoofed(never_complete_fragments), media_port, spoofs=True),
    Kind("1-byte", one_byte_messages, media_port),
    Kind("131 in call", garbage_invitations, media_port),
]


# Runs in the flooded client's namespace: asks its bridge for the login
# check as the page does, one request after the other, until a line comes on
# its input; prints each answer's time.
POLLER = r"""
import select, sys, time
sys.path.insert(0, sys.argv[1])
from bridge_latency import ask
user, pause = sys.argv[2:4]
while not select.select([sys.stdin], [], [], 0)[0]:
    taken = ask(user, timeout=60)
    print("answer failed 0" if taken is None else "answer ok %.4f" % taken, flush=True)
    time.sleep(float(pause))
print("stopped", flush=True)
"""


class LoginCheckPoller:
    """The login check asked again and again from inside a client's
    namespace, by one process for all requests: starting a process per
    request takes longer than an answer on a busy machine."""

    def __init__(self, client):
        self.process = LineProcess("the login check poller", [
            "ip", "netns", "exec", client.namespace, "/usr/bin/python3", "-c", POLLER, HERE,
            client.user["UserName"], str(POLL_PAUSE_SECONDS)], env=without_proxies(os.environ))

    def next_answer(self, seconds):
        """The next answer's time in seconds, None for a failed one; raises
        AssertionError when none comes within `seconds`."""
        _, line = self.process.wait_for("answer ", seconds)
        _, status, taken = line.split()
        return float(taken) if status == "ok" else None

    def stop(self):
        """Stops after the request under way; gives the times of the answers
        not taken by next_answer and the number of failed ones."""
        self.process.command("stop")
        self.process.wait_for("stopped", 70)
        self.process.stop()
        answers = [line.split()[1:] for line in self.process.seen if line.startswith("answer ")]
        return [float(taken) for status, taken in answers if status == "ok"], \
            sum(status != "ok" for status, _ in answers)


class LogGrowth:
    """The bytes a client's main log grows by from now until stop(). The log
    rotates over three files, each started anew in its turn: the files are
    measured every LOG_SAMPLE_SECONDS, and a file found smaller than at the
    last look was started anew, so all of it is new."""

    def __init__(self, client):
        self.folder = client.data
        self.sizes = self.measure()
        self.grown = 0
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.follow, daemon=True)
        self.thread.start()

    def measure(self):
        sizes = {}
        for name in ("vistrel.%d.log" % index for index in range(3)):
            try:
                sizes[name] = os.path.getsize(os.path.join(self.folder, name))
            except FileNotFoundError:
                pass
        return sizes

    def sample(self):
        sizes = self.measure()
        for name, size in sizes.items():
            before = self.sizes.get(name, 0)
            self.grown += size - before if size >= before else size
        self.sizes = sizes

    def follow(self):
        while not self.stopped.wait(LOG_SAMPLE_SECONDS):
            self.sample()

    def stop(self):
        self.stopped.set()
        self.thread.join()
        self.sample()
        return self.grown


def udp_datagrams_sent(client):
    """The UDP datagrams sent from the client's namespace so far."""
    lines = [line.split() for line in inside(client.namespace, "cat", "/proc/net/snmp").stdout.splitlines()
             if line.startswith("Udp:")]
    return int(lines[1][lines[0].index("OutDatagrams")])


def settle_seconds(client):
    """How long until the login check answers within ANSWERED_IN_TIME; None
    when it does not within SETTLE_SECONDS."""
    poller = LoginCheckPoller(client)
    started = time.monotonic()
    try:
        while True:
            taken = poller.next_answer(SETTLE_SECONDS - (time.monotonic() - started))
            if taken is not None and taken < ANSWERED_IN_TIME:
                return time.monotonic() - started
    except AssertionError:
        return None
    finally:
        poller.process.stop()


class Table:
    """The rows still to measure, each in the scene of the moment: a row
    that ends the call leaves the next ones to a new scene."""

    def __init__(self, seconds, kinds):
        self.seconds = seconds
        self.rows = []
        for idle in (True, False):
            self.rows.append((Kind("none", None, None, idle=idle), None))
            self.rows += [(kind, rate) for kind in kinds if kind.idle == idle for rate in RATES]
        self.scene = None

    def start_sender(self, kind, pool, port, rate):
        sender = Process(["ip", "netns", "exec", self.scene.network.names["x"], "/usr/bin/python3",
                          os.path.join(HERE, "flood_sender.py"), pool, USERS["b"]["address"], str(port), str(rate),
                          str(self.seconds + SENDER_MARGIN_SECONDS)] + (["raw"] if kind.spoofs else []),
                         stdout=subprocess.PIPE, text=True, env=without_proxies(os.environ))
        self.scene.processes.append(sender)
        line = sender.popen.stdout.readline().strip()
        if line != "sending":
            raise AssertionError("the flood sender did not start: %r" % line)
        return sender

    def pool(self, kind, port):
        """The file of the kind's datagrams, made once a scene (a spoofed
        kind's packets name b's port)."""
        path = os.path.join(self.scene.work, kind.name.replace(" ", "-") + ".pool")
        if not os.path.exists(path):
            flood_sender.write_pool(path, kind.make(self.scene, port) if kind.spoofs else kind.make(self.scene))
        return path

    def measure(self, kind, rate=None, hosts=None):
        """One row: the window with the kind's flood (none without one)."""
        b = self.scene.b
        port = kind.port_of(hosts) if kind.make else None
        pool = self.pool(kind, port) if kind.make else None
        sent_before, started = udp_datagrams_sent(b), time.monotonic()
        sender = self.start_sender(kind, pool, port, rate) if pool else None
        log = LogGrowth(b)
        poller = LoginCheckPoller(b)
        heard = None
        if kind.idle:
            time.sleep(self.seconds)
            times, failures = poller.stop()
        else:
            # The bursts spoken within the window are looked for in b's speaker until the longest delay after it: a
            # recording of the window alone holds the arrival of hardly any burst of a short window.
            recording = call_measures.CallRecording(self.scene)
            start = time.time()
            time.sleep(self.seconds)
            end = time.time()
            times, failures = poller.stop()
            time.sleep(max(0.0, end + call_measures.LONGEST_DELAY_SECONDS - time.time()))
            heard = recording.stop().heard("a", "b", start, end)
        reached = "-"
        if sender:
            # "sent N failed M seconds S"
            fields = sender.popen.stdout.read().split()
            sender.popen.wait()
            reached = "%.0f" % (int(fields[1]) / float(fields[5]))
        b_sent = (udp_datagrams_sent(b) - sent_before) / (time.monotonic() - started)
        growth = log.stop() / 1e6
        back = settle_seconds(b)
        print_row(kind.name, "-" if rate is None else str(rate or "max"), reached, times, failures, heard, growth,
                  back, b_sent)

    def call_end(self):
        """Why the call is over; None while it goes on."""
        b = self.scene.b
        if not b.process.alive():
            return "b's program ended with status %s" % b.process.popen.returncode
        log = read(b.log)
        if acceptance.STATISTICS_END not in log:
            return None
        aborts = [line.strip() for line in log.splitlines() if "ABORT" in line]
        return "b wrote the call's statistics" + (", after %r" % aborts[-1][:80] if aborts else "")

    def run_scene(self, scene):
        self.scene = scene
        hosts = set_up_callee(scene)
        while self.rows and self.rows[0][0].idle:
            kind, rate = self.rows.pop(0)
            self.measure(kind, rate, hosts)
        call_callee(scene)
        while self.rows:
            kind, rate = self.rows.pop(0)
            self.measure(kind, rate, hosts)
            ended = self.call_end()
            if ended:
                print("the call ended under %s at %s (%s): the next rows are measured on a new call" %
                      (kind.name, rate or "max", ended), flush=True)
                return


COLUMNS = "%-12s %7s %8s %10s %8s %7s %8s %7s %9s"


def print_heading():
    print(COLUMNS % ("kind", "asked/s", "sent/s", "/102/ med", "max", "heard", "log MB", "back s", "b sent/s"),
          flush=True)


def print_row(kind, asked, reached, times, failures, heard, growth, back, b_sent):
    median = "%.3f" % statistics.median(times) if times else "-"
    most = "%.3f" % max(times) if times else "-"
    if failures:
        most += " (%d failed)" % failures
    print(COLUMNS % (kind, asked, reached, median, most, "%.0f %%" % (100 * heard) if heard is not None else "-",
                     "%.1f" % growth, "%.1f" % back if back is not None else ">%d" % SETTLE_SECONDS,
                     "%.0f" % b_sent), flush=True)


def set_up_callee(scene):
    """The scene of the suite with x on the bridge (b's way to the spoofed
    range), both clients started and b logged in; gives the hosts b
    registered."""
    scene.network.add("x", ATTACKER_ADDRESS)
    inside(scene.network.names["b"], "ip", "route", "add", SPOOFED_RANGE, "via", ATTACKER_ADDRESS)
    scene.start_standin()
    for client in (scene.a, scene.b):
        client.start()
    return acceptance.log_in_callee(scene)


def call_callee(scene):
    """a calls b; waits for b's player and the first tone bursts."""
    logs = [lambda client=client: read(client.log) for client in (scene.a, scene.b)]
    acceptance.call_from_a(scene, logs)
    scene.b.wait_for_log(acceptance.PLAYER_LAUNCH_LINE % USERS["a"]["UserNumID"], 30)
    time.sleep(2)  # the first tone bursts through


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose client runs")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    parser.add_argument("--seconds", type=float, default=WINDOW_SECONDS, help="the length of each flood")
    parser.add_argument("--kind", action="append", choices=[kind.name for kind in KINDS],
                        help="only this kind's rows and those without a flood (again for more kinds)")
    options = parser.parse_args()
    table = Table(options.seconds, [kind for kind in KINDS if not options.kind or kind.name in options.kind])
    print_heading()
    while table.rows:
        status = acceptance.run_in_scene(options.build, options.source, table.run_scene)
        if status != 0:
            return status
    return 0

if __name__ == "__main__":
    sys.exit(main())
