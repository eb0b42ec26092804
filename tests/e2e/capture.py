"""Reads a tcpdump capture (classic pcap, Ethernet) of the clients' UDP
traffic and lists each datagram's header fields, so that checks can ask which
messages went which way.

Run alone, it prints the message codes and datatypes per direction:
  capture.py FILE.pcap
"""

import struct
import sys
from collections import namedtuple

PCAP_MAGIC = {b"\xd4\xc3\xb2\xa1": "<", b"\xa1\xb2\xc3\xd4": ">", b"\x4d\x3c\xb2\xa1": "<", b"\xa1\xb2\x3c\x4d": ">"}
ETHERNET = 1
ETHERTYPE_IPV4 = 0x0800
ETHERTYPE_VLAN = 0x8100
UDP = 17
HEADER_SIZE = 26

# One datagram of ours: its addresses, the fields of its 26-byte header, the
# payload that followed the header and the whole datagram as sent.
Datagram = namedtuple("Datagram", "time source sport destination dport group_timestamp seq length fragment_count "
                                  "session sender receiver code datatype payload raw")


def _byte_order(data):
    """The struct byte order of a pcap file's records, from its header."""
    order = PCAP_MAGIC.get(data[:4])
    if order is None or len(data) < 24:
        raise ValueError("not a pcap capture")
    link_type = struct.unpack(order + "I", data[20:24])[0]
    if link_type != ETHERNET:
        raise ValueError("link type %d is not Ethernet" % link_type)
    return order


def _records(data, order, offset):
    """(time, link-layer bytes) of every whole record of `data` from
    `offset` on, then the offset where the first incomplete record starts."""
    records = []
    while offset + 16 <= len(data):
        seconds, fraction, kept, _ = struct.unpack(order + "IIII", data[offset:offset + 16])
        if offset + 16 + kept > len(data):
            break
        records.append((seconds + fraction / 1e6, data[offset + 16:offset + 16 + kept]))
        offset += 16 + kept
    return records, offset


def _udp(frame):
    """(source, sport, destination, dport, payload) of an IPv4 UDP frame
    that is not a later fragment; None otherwise."""
    if len(frame) < 14:
        return None
    ethertype = struct.unpack(">H", frame[12:14])[0]
    offset = 14
    if ethertype == ETHERTYPE_VLAN and len(frame) >= 18:
        ethertype = struct.unpack(">H", frame[16:18])[0]
        offset = 18
    if ethertype != ETHERTYPE_IPV4 or len(frame) < offset + 20:
        return None
    header_length = (frame[offset] & 0x0F) * 4
    total_length = struct.unpack(">H", frame[offset + 2:offset + 4])[0]
    fragment_offset = struct.unpack(">H", frame[offset + 6:offset + 8])[0] & 0x1FFF
    if frame[offset + 9] != UDP or fragment_offset or header_length < 20:
        return None
    source = ".".join(str(byte) for byte in frame[offset + 12:offset + 16])
    destination = ".".join(str(byte) for byte in frame[offset + 16:offset + 20])
    udp = offset + header_length
    if len(frame) < udp + 8:
        return None
    sport, dport = struct.unpack(">HH", frame[udp:udp + 4])
    end = min(len(frame), offset + total_length)
    return source, sport, destination, dport, frame[udp + 8:end]


def _ours(records):
    """The datagrams among (time, frame) records that carry our header."""
    found = []
    for moment, frame in records:
        udp = _udp(frame)
        if udp is None or len(udp[4]) < HEADER_SIZE:
            continue
        source, sport, destination, dport, payload = udp
        fields = struct.unpack(">IIHHIIIBB", payload[:HEADER_SIZE])
        found.append(Datagram(moment, source, sport, destination, dport, *fields, payload[HEADER_SIZE:], payload))
    return found


def datagrams(path):
    """Every UDP datagram of the capture that carries at least our header; a
    record cut short by the end of the file is left out."""
    with open(path, "rb") as file:
        data = file.read()
    return _ours(_records(data, _byte_order(data), 24)[0])


class GrowingCapture:
    """A capture that tcpdump is still writing. Each look parses only the
    records added since the last one, so that checks which poll the capture
    stay quick however many datagrams a long run has gathered."""

    def __init__(self, path):
        self.path = path
        self.order = None
        self.offset = 24
        self.found = []

    def datagrams(self):
        """Every datagram of ours written so far; [] before the file has its
        header."""
        try:
            with open(self.path, "rb") as file:
                if self.order is None:
                    header = file.read(24)
                    if len(header) < 24:
                        return []
                    self.order = _byte_order(header)
                file.seek(self.offset)
                data = file.read()
        except FileNotFoundError:
            return []
        records, used = _records(data, self.order, 0)
        self.offset += used
        self.found.extend(_ours(records))
        return list(self.found)


def between(found, source, destination):
    return [datagram for datagram in found if datagram.source == source and datagram.destination == destination]


def messages(found, code):
    """The datagrams of `found` with message code `code`, one per message
    (the first datagram of each message number)."""
    seen = set()
    first = []
    for datagram in found:
        if datagram.code != code:
            continue
        key = (datagram.source, datagram.sport, datagram.sender, datagram.group_timestamp)
        if key not in seen:
            seen.add(key)
            first.append(datagram)
    return first


def summary(found):
    """Per direction, the code/datatype of each datagram in order, as text."""
    directions = {}
    for datagram in found:
        key = "%s:%d -> %s:%d" % (datagram.source, datagram.sport, datagram.destination, datagram.dport)
        directions.setdefault(key, []).append("%d/%d" % (datagram.code, datagram.datatype))
    return "\n".join("%s: %s" % (key, " ".join(codes)) for key, codes in sorted(directions.items()))


if __name__ == "__main__":
    print(summary(datagrams(sys.argv[1])))
