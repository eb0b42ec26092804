#!/usr/bin/python3
"""Sends datagrams from inside the hostile host's namespace, each claiming a
source address and port of its own, drawn at random from 198.18.0.0/15 (a
range no host of the test network uses), as a spoofing sender would.

  spoof_flood.py DESTINATION_IP DESTINATION_PORT RATE SECONDS FORM.json [SOURCE_IP]
      FORM: {"payloads": [hex, ...]} sent in turn at RATE a second
      With SOURCE_IP, only the source port is drawn: answers to such
      sources reach the wire, where a capture counts them.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import forge  # noqa: E402


class SpoofingSender(forge.Sender):
    def __init__(self, destination, address):
        super().__init__(("198.18.0.1", 1024), destination)
        self.address = address

    def send(self, payload):
        draw = int.from_bytes(os.urandom(4), "big")
        address = self.address or "198.%d.%d.%d" % (18 + (draw >> 31), (draw >> 16) & 0xFF, (draw >> 8) & 0xFF or 1)
        self.source = (address, 1024 + (draw & 0x7FFF))
        return super().send(payload)


def main():
    destination_ip, destination_port, rate, seconds, form_path = sys.argv[1:6]
    with open(form_path) as file:
        payloads = [bytes.fromhex(payload) for payload in json.load(file)["payloads"]]
    sender = SpoofingSender((destination_ip, destination_port), sys.argv[6] if len(sys.argv) > 6 else None)
    sent = forge.flood(sender, forge.cycle(payloads), float(rate), float(seconds))
    print("sent %d datagrams" % sent, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
