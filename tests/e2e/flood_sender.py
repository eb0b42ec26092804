#!/usr/bin/python3
"""One flooding process: sends the datagrams of a pool file to one address,
in turn and over again, at a given rate or as fast as it goes, for a given
time. The pool is made beforehand, so that the loop does nothing but send.

usage: flood_sender.py POOL DESTINATION_IP PORT RATE SECONDS [raw]
RATE 0 is as fast as one process goes. It prints "sending" once the pool is
read and it starts, and "sent N failed M seconds S" at the end.

A pool file holds each datagram after its length (2 bytes, big-endian). With
"raw" each one is a whole IPv4 packet, its UDP datagram's source address and
port and its destination written in it, sent through a raw socket: so each
may claim another source (PORT is then unused).
"""

import socket
import struct
import sys
import time

CHUNK = 256  # sends between looks at the clock


def read_pool(path):
    with open(path, "rb") as file:
        data = file.read()
    pool = []
    offset = 0
    while offset < len(data):
        (length,) = struct.unpack_from(">H", data, offset)
        pool.append(data[offset + 2:offset + 2 + length])
        offset += 2 + length
    return pool


def write_pool(path, datagrams):
    with open(path, "wb") as file:
        file.write(b"".join(struct.pack(">H", len(datagram)) + datagram for datagram in datagrams))


def flood(pool, destination, rate, seconds, raw=False):
    """Sends for `seconds`; gives the datagrams sent, those the system
    refused and the time taken."""
    if raw:
        sender = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
        destination = (destination[0], 0)
    else:
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    send = sender.sendto
    # A chunk never wraps: the pool's start follows its end once more.
    ring = pool + pool[:CHUNK]
    attempted = failed = position = 0
    started = time.monotonic()
    end = started + seconds
    while True:
        now = time.monotonic()
        if now >= end:
            break
        due = CHUNK if rate == 0 else min(CHUNK, int((now - started) * rate) - attempted)
        if due <= 0:
            time.sleep(0.0005)
            continue
        for datagram in ring[position:position + due]:
            try:
                send(datagram, destination)
            except OSError:  # no buffer space: the datagram is lost, as on a full link
                failed += 1
        attempted += due
        position = (position + due) % len(pool)
    return attempted - failed, failed, time.monotonic() - started


def main():
    path, address, port, rate, seconds = sys.argv[1:6]
    raw = sys.argv[6:] == ["raw"]
    pool = read_pool(path)
    print("sending", flush=True)
    sent, failed, taken = flood(pool, (address, int(port)), int(rate), float(seconds), raw)
    print("sent %d failed %d seconds %.3f" % (sent, failed, taken), flush=True)


if __name__ == "__main__":
    main()
