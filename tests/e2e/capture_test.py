#!/usr/bin/python3
"""A capture read while tcpdump still writes it: each look sees the same
datagrams as reading the file whole at that moment, whatever record or
header the writer has cut short so far."""

import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402

FILE_HEADER = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, capture.ETHERNET)


def udp_frame(code, payload_size, source=(10, 77, 0, 2), destination=(10, 77, 0, 3)):
    header = struct.pack(">IIHHIIIBB", 7, 7, payload_size + 1, 1, 99, 500, 0, code, 2)
    payload = header + bytes(payload_size)
    udp = struct.pack(">HHHH", 61115, 61115, 8 + len(payload), 0) + payload
    ip = (bytes([0x45, 0]) + struct.pack(">H", 20 + len(udp)) + bytes(4) + bytes([64, capture.UDP]) + bytes(2) +
          bytes(source) + bytes(destination))
    return bytes(12) + b"\x08\x00" + ip + udp


def record(moment, frame):
    return struct.pack("<IIII", int(moment), int(moment % 1 * 1e6), len(frame), len(frame)) + frame


class GrowingCapture(unittest.TestCase):
    def test_each_look_matches_the_whole_file_at_that_moment(self):
        frames = [record(1000 + index / 10, udp_frame(100 + index % 50, 40 + index * 7 % 1200)) for index in range(300)]
        frames.insert(5, record(1000.05, bytes(60)))  # not IPv4: never listed
        content = FILE_HEADER + b"".join(frames)
        cuts = [0, 10, 24, 30, 24 + 16, len(FILE_HEADER) + len(frames[0]) - 1] + list(range(100, len(content), 997))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "br0.pcap")
            growing = capture.GrowingCapture(path)
            self.assertEqual(growing.datagrams(), [], "before tcpdump made the file")
            for cut in cuts + [len(content)]:
                with open(path, "wb") as file:
                    file.write(content[:cut])
                whole = capture.datagrams(path) if cut >= 24 else []
                self.assertEqual(growing.datagrams(), whole, "cut at %d bytes" % cut)
            self.assertEqual(len(whole), 300)
            self.assertEqual([d.code for d in whole[:3]], [100, 101, 102])


if __name__ == "__main__":
    unittest.main()
