#!/usr/bin/python3
"""net-fault-queue on a real queue: two network namespaces linked by a veth
pair, an NFQUEUE rule for the datagrams from one to the other, and the
program holding them. What arrives, when and in which order is what the
program was asked for, and what it counts is what the receiver saw.

Usage: net_fault_queue_test.py PROGRAM
Exits 77 (skipped) where no network namespace or rule can be made (not
root, no iptables).
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
from testsupport.harness import LineProcess, inside, run  # noqa: E402

PROGRAM = None
SENDER, RECEIVER = "10.98.0.1", "10.98.0.2"
PORT = 9000
QUEUE = 3

# Runs in the receiving namespace: prints "number delay_ms" for each datagram
# (sent as "number sent_time"), in the order they come, until 1 s of silence.
RECEIVER_SCRIPT = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], int(sys.argv[2])))
print("bound", flush=True)
s.settimeout(float(sys.argv[3]))
try:
    while True:
        data = s.recv(100).split()
        print(int(data[0]), 1000 * (time.time() - float(data[1])), flush=True)
except socket.timeout:
    print("done", flush=True)
"""

SENDER_SCRIPT = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for number in range(int(sys.argv[3])):
    s.sendto(b"%d %f" % (number, time.time()), (sys.argv[1], int(sys.argv[2])))
    time.sleep(float(sys.argv[4]))
"""


class Link:
    """Namespaces s and r, linked; the datagrams from s to r go to queue QUEUE."""

    def __init__(self):
        tag = str(os.getpid())
        self.sender, self.receiver = "nfqs" + tag, "nfqr" + tag
        self.processes = []
        run("ip", "netns", "add", self.sender)
        try:
            run("ip", "netns", "add", self.receiver)
            run("ip", "link", "add", "s" + tag, "netns", self.sender, "type", "veth", "peer", "name", "r" + tag,
                "netns", self.receiver)
            for namespace, device, address in ((self.sender, "s" + tag, SENDER), (self.receiver, "r" + tag, RECEIVER)):
                inside(namespace, "ip", "addr", "add", address + "/24", "dev", device)
                inside(namespace, "ip", "link", "set", device, "up")
            inside(self.receiver, "iptables", "-A", "INPUT", "-p", "udp", "-s", SENDER, "-j", "NFQUEUE",
                   "--queue-num", str(QUEUE))
        except (subprocess.CalledProcessError, FileNotFoundError):
            self.close()
            raise

    def close(self):
        for process in self.processes:
            process.stop()
        for namespace in (self.sender, self.receiver):
            run("ip", "netns", "del", namespace, check=False)

    def queue(self, *options):
        program = LineProcess("net-fault-queue", ["ip", "netns", "exec", self.receiver, PROGRAM, "--queue", str(QUEUE),
                                                  *options])
        self.processes.append(program)
        program.wait_for("ready", 10)
        return program

    def exchange(self, count, spacing, quiet_seconds=1.0, during=None):
        """Sends `count` datagrams `spacing` seconds apart; gives (number,
        delay in ms) of those that came, in the order they came. `during`
        runs once the datagrams are sent."""
        receiver = LineProcess("receiver", ["ip", "netns", "exec", self.receiver, "/usr/bin/python3", "-c",
                                            RECEIVER_SCRIPT, RECEIVER, str(PORT), str(quiet_seconds)])
        self.processes.append(receiver)
        receiver.wait_for("bound", 10)
        inside(self.sender, "/usr/bin/python3", "-c", SENDER_SCRIPT, RECEIVER, str(PORT), str(count), str(spacing))
        if during:
            during()
        receiver.wait_for("done", 30 + count * spacing)
        receiver.stop()
        return [(int(line.split()[0]), float(line.split()[1])) for line in receiver.seen[1:-1]]


def stop(program):
    """Ends the program; gives its counts: packets, lost, reordered."""
    program.stop()
    fields = program.wait_for("packets ", 5)[1].split()
    return int(fields[1]), int(fields[3]), int(fields[5])


def late_arrivals(arrived):
    """The datagrams that came after one sent later."""
    latest, late = -1, 0
    for number, _ in arrived:
        late += number < latest
        latest = max(latest, number)
    return late


class NetFaultQueue(unittest.TestCase):
    def setUp(self):
        self.link = Link()
        self.addCleanup(self.link.close)

    def test_a_fixed_delay_holds_every_datagram_in_order(self):
        program = self.link.queue("--delay-ms", "150")
        arrived = self.link.exchange(40, 0.01)
        self.assertEqual([number for number, _ in arrived], list(range(40)))
        delays = [delay for _, delay in arrived]
        self.assertGreaterEqual(min(delays), 150)
        self.assertLess(max(delays), 250)
        self.assertEqual(stop(program), (40, 0, 0))

    def test_jitter_reorders_and_the_program_counts_what_the_receiver_saw(self):
        program = self.link.queue("--delay-ms", "50", "--jitter-ms", "30", "--seed", "5")
        arrived = self.link.exchange(150, 0.01)
        self.assertEqual(sorted(number for number, _ in arrived), list(range(150)))
        self.assertGreater(late_arrivals(arrived), 10)
        self.assertEqual(stop(program), (150, 0, late_arrivals(arrived)))

    def test_a_bad_state_that_never_ends_loses_everything(self):
        program = self.link.queue("--enter-bad", "1", "--leave-bad", "0", "--loss-bad", "1")
        self.assertEqual(self.link.exchange(20, 0.005), [])
        self.assertEqual(stop(program), (20, 20, 0))

    def test_an_ending_program_lets_its_held_datagrams_go_at_once(self):
        program = self.link.queue("--delay-ms", "20000")
        stopped = []

        def end_after_a_while():
            time.sleep(0.3)
            stopped.append(stop(program))

        arrived = self.link.exchange(10, 0.01, during=end_after_a_while)
        self.assertEqual([number for number, _ in arrived], list(range(10)))
        self.assertLess(max(delay for _, delay in arrived), 5000)
        self.assertEqual(stopped, [(10, 0, 0)])


def can_make_links():
    try:
        Link().close()
        return True
    except (subprocess.CalledProcessError, FileNotFoundError):
        return False


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if not can_make_links():
        print("skipped: cannot make network namespaces with an NFQUEUE rule (needs root and iptables)")
        sys.exit(77)
    unittest.main()
