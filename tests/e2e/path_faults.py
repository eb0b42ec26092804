"""Faults on the path between the two clients of the acceptance suite's
network, made in each client's namespace for the UDP datagrams that come
from the other one, so that both ways suffer alike. The kernel has no
traffic shaping here; iptables does the rest:

  loss        -m statistic --mode random --probability P -j DROP
  outage      -j DROP (both ways, or one way: only in the namespace of the
              side that hears nothing)
  hold        -j NFQUEUE to net-fault-queue (testsupport/netfault), which
              holds each datagram for a delay plus or minus a jitter drawn per
              datagram (so that they reorder) and may lose some in bursts
              (a good and a bad state)

The web service stays reachable all along (its traffic is TCP, and the
rules name the peer's address): a client that gave up the call could still
report it.
"""

import os
import shutil

from testsupport.harness import LineProcess, expect, inside, without_proxies

QUEUE_NUMBER = 7
PROGRAM = "testsupport/netfault/net-fault-queue"


def queue_program(build):
    """The build's net-fault-queue: test builds make it."""
    return os.path.join(build, PROGRAM)


class PathFaults:
    """The faults in force between sides a and b of `scene`; `program` is
    net-fault-queue (None: the faults that need it cannot be made)."""

    def __init__(self, scene, program):
        expect(shutil.which("iptables"), "iptables is not installed (tools/debian-packages.txt names it)")
        self.scene = scene
        self.program = program
        self.rules = []
        self.queues = []

    def peers(self):
        """(one side's client, the other side's address) both ways."""
        clients = (self.scene.a, self.scene.b)
        return [(client, other.user["address"]) for client, other in zip(clients, reversed(clients))]

    def add_rule(self, *target, at=None):
        """The rule in each side's namespace, or only at side `at` (for the
        datagrams that come to it)."""
        for client, peer in self.peers():
            if at is not None and client.side != at:
                continue
            namespace = client.namespace
            rule = ["INPUT", "-p", "udp", "-s", peer, *target]
            inside(namespace, "iptables", "-A", *rule)
            self.rules.append((namespace, rule))

    def lose(self, probability):
        self.add_rule("-m", "statistic", "--mode", "random", "--probability", "%.4f" % probability, "-j", "DROP")

    def cut(self):
        self.add_rule("-j", "DROP")

    def cut_toward(self, side):
        """Nothing reaches `side` from the other; the other way stays open."""
        self.add_rule("-j", "DROP", at=side)

    def can_hold(self):
        return bool(self.program) and os.access(self.program, os.X_OK)

    def hold(self, delay_ms=0, jitter_ms=0, enter_bad=0, leave_bad=0, loss_bad=0, seed=1):
        """Datagrams held (and lost in bursts) by net-fault-queue, one in
        each namespace; each way draws from a seed of its own."""
        expect(self.can_hold(), "no net-fault-queue at %s" % self.program)
        for index, (client, _) in enumerate(self.peers()):
            queue = LineProcess(client.side, [
                "ip", "netns", "exec", client.namespace, self.program, "--queue", str(QUEUE_NUMBER), "--delay-ms",
                str(delay_ms), "--jitter-ms", str(jitter_ms), "--enter-bad", str(enter_bad), "--leave-bad",
                str(leave_bad), "--loss-bad", str(loss_bad), "--seed", str(seed + index)],
                env=without_proxies(os.environ))
            self.queues.append(queue)
            self.scene.processes.append(queue.process)
            queue.wait_for("ready", 10)
        self.add_rule("-j", "NFQUEUE", "--queue-num", str(QUEUE_NUMBER))

    def clear(self):
        """Ends every fault; gives each queue's last line ("packets N lost L
        reordered R"), by the side whose arrivals it held."""
        for namespace, rule in reversed(self.rules):
            inside(namespace, "iptables", "-D", *rule)
        self.rules = []
        counts = {}
        for queue in self.queues:
            queue.process.stop()  # SIGTERM: it lets every held datagram go, then counts
            try:
                counts[queue.name] = queue.wait_for("packets ", 5)[1]
            except AssertionError:
                counts[queue.name] = "no count"
        self.queues = []
        return counts
