#!/usr/bin/python3
"""Sends datagrams from inside the hostile host's namespace, each claiming a
source address and port of its own, drawn at random from 198.18.0.0/15 (a
range no host of the test network uses), as a spoofing sender would.

  spoof_flood.py DESTINATION_IP DESTINATION_PORT RATE SECONDS FORM.json
      FORM: {"payloads": [hex, ...]} sent in turn at RATE a second
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import forge  # noqa: E402


class SpoofingSender(forge.Sender):
    def send(self, payload):
        draw = int.from_bytes(os.urandom(4), "big")
        self.source = ("198.%d.%d.%d" % (18 + (draw >> 31), (draw >> 16) & 0xFF, (draw >> 8) & 0xFF or 1),
                       1024 + (draw & 0x7FFF))
        return super().send(payload)


def main():
    destination_ip, destination_port, rate, seconds, form_path = sys.argv[1:6]
    with open(form_path) as file:
        payloads = [bytes.fromhex(payload) for payload in json.load(file)["payloads"]]
    sender = SpoofingSender(("198.18.0.1", 1024), (destination_ip, destination_port))
    sent = forge.flood(sender, forge.cycle(payloads), float(rate), float(seconds))
    print("sent %d datagrams" % sent, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
