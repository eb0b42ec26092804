#!/usr/bin/python3
"""Sends datagrams as a hostile host on the bridge would, from inside its
network namespace, with any source address and port: a raw socket writes the
IP header itself, so a datagram may claim another host's address (nothing is
answered to the sender, and no neighbour's address table is touched).

  forge.py send PLAN.json
      PLAN: {"source": [ip, port], "destination": [ip, port],
             "datagrams": [[seconds after the start, hex], ...]}
      each datagram at its time, as a recording is played back
  forge.py flood SOURCE_IP SOURCE_PORT DESTINATION_IP DESTINATION_PORT RATE SECONDS FORM.json
      FORM: {"payloads": [hex, ...]} sent in turn at RATE a second, or
            {"fragments": header fields} one never-completing fragment after
            another, each of a message of its own, or
            {"junk": header fields} random bytes of random lengths, each under
            a fresh number of the sender's side (junk_payloads)
"""

import json
import os
import random
import socket
import struct
import sys
import time

HEADER_FORMAT = ">IIHHIIIBB"


def ip_packet(source, destination, payload):
    """An IPv4 packet with a UDP datagram; the kernel fills in the IP
    checksum, length and identification; the UDP checksum is left out (0)."""
    udp = struct.pack(">HHHH", source[1], destination[1], 8 + len(payload), 0) + payload
    header = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source[0]), socket.inet_aton(destination[0]))
    return header + udp


class Sender:
    def __init__(self, source, destination):
        self.source = (source[0], int(source[1]))
        self.destination = (destination[0], int(destination[1]))
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)

    def send(self, payload):
        try:
            self.socket.sendto(ip_packet(self.source, self.destination, payload), (self.destination[0], 0))
            return True
        except OSError:
            return False  # the send buffer is full: this one is lost, as on a busy link


def play(plan):
    sender = Sender(plan["source"], plan["destination"])
    started = time.monotonic()
    for offset, data in plan["datagrams"]:
        pause = started + offset - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        sender.send(bytes.fromhex(data))


def fragment_payloads(fields):
    """Endless first fragments of two-fragment messages, each of a message
    number of its own."""
    number = fields.get("first_number", 1)
    body = b"\x5a" * fields.get("bytes", 200)
    while True:
        number += 1
        yield struct.pack(HEADER_FORMAT, number, number, len(body), 2, fields["session"], fields["sender"],
                          fields["receiver"], fields["code"], fields["datatype"]) + body


def junk_payloads(fields):
    """Endless datagrams of 1 to 1,200 random bytes, of each of `codes` in
    turn, under numbers a forger who read the sender's `number` at
    `number_at` (epoch seconds) guesses are fresh: of that number's parity,
    around where its millisecond clock stands now (half a second either
    side, where the sender has not been or has skipped)."""
    base, read_at, codes = fields["number"], fields["number_at"], fields["codes"]
    index = 0
    while True:
        clock = base + int(1000 * (time.time() - read_at))
        number = max(base + 2, clock + 2 * (index % 500) - 500)
        number += (number ^ base) & 1
        body = os.urandom(random.randint(1, 1200))
        yield struct.pack(HEADER_FORMAT, number, number, len(body), 1, fields["session"], fields["sender"],
                          fields["receiver"], codes[index % len(codes)], fields["datatype"]) + body
        index += 1


def flood(sender, payloads, rate, seconds):
    """Sends `payloads` in turn at `rate` a second for `seconds`; gives how
    many went out."""
    started = time.monotonic()
    sent = 0
    for payload in payloads:
        elapsed = time.monotonic() - started
        if elapsed >= seconds:
            break
        ahead = sent / rate - elapsed
        if ahead > 0:
            time.sleep(ahead)
        sent += sender.send(payload)
    return sent


def cycle(items):
    while True:
        yield from items


def main():
    if sys.argv[1] == "send":
        with open(sys.argv[2]) as file:
            play(json.load(file))
        return 0
    source_ip, source_port, destination_ip, destination_port, rate, seconds, form_path = sys.argv[2:9]
    with open(form_path) as file:
        form = json.load(file)
    if "payloads" in form:
        payloads = cycle([bytes.fromhex(payload) for payload in form["payloads"]])
    elif "junk" in form:
        payloads = junk_payloads(form["junk"])
    else:
        payloads = fragment_payloads(form["fragments"])
    sent = flood(Sender((source_ip, source_port), (destination_ip, destination_port)), payloads, float(rate),
                 float(seconds))
    print("sent %d datagrams" % sent, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
