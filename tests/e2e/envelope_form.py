"""Bytes that read as a secure envelope (an invitation's form) whose parts
open to nothing: what a stranger's invitation looks like to a client that
cannot open it."""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def envelope_names():
    """The envelope's fixed names, as the client's source spells them."""
    with open(os.path.join(HERE, "../../agent/SecureEnvelope.h")) as header:
        text = header.read()
    return dict(re.findall(r'inline constexpr const char\* (k\w+) = "([^"]+)";', text))


def base64_junk(length):
    return "".join("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[b % 64]
                   for b in os.urandom(length))


def envelope_form():
    names = envelope_names()
    parts = [("kRequestName", names["kMarker"]), ("kSuite", "AES-CTR-128")] + [
        (name, base64_junk(48)) for name in ("kEncryptedIV", "kEncryptedKey", "kEncryptedBody", "kCheckDigest")]
    body = "".join("<%s>%s</%s>" % (names[name], text, names[name]) for name, text in parts)
    return ("<Envelope>%s</Envelope>" % body).encode() + b"\0"
