#!/usr/bin/python3
"""A stand-in for the web service, for tests.

It is written independently of the client's C++ code, on Debian's
python3-cryptography, so that a mistake in the client's envelope code cannot
hide behind the same mistake on the other side.

It listens on loopback, opens every envelope posted to the service path
(RSA-OAEP-SHA1 key and IV, the check digest, AES-128-CBC with zero padding),
records each decrypted request as one JSON line, and answers in raw AES-CBC
under the request's own key and IV.

Tests steer it through POST /standin/config with a JSON object (see
DEFAULT_CONFIG) and read what it received from the record file. POST
/standin/sign with a JSON object of command fields answers a signed server
command (an XML text) made with the signing key, or with another key or
spoiled on purpose (see COMMAND_SIGNERS); POST /standin/second-key answers the
public-key text of the second command-signing key.

The service path is served under any base path; the record names the path
that was used.
"""

import argparse
import base64
import hashlib
import hmac
import json
import os
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SERVICE_PATH = "/api-xml/clientservice.xml.php"
# How often a held request looks whether its hold was shortened.
HOLD_LOOK_AGAIN_SECONDS = 0.05
DEFAULT_WEB_SUITE = "VistrelWebSuiteAesCbc128Zero01"
# The text of the envelope's first child, the same on every side of the protocol.
ENVELOPE_MARKER = "Zq4VnT8wRk2LmXc7Hs9Pd"
OAEP_SHA1 = padding.OAEP(mgf=padding.MGF1(hashes.SHA1()), algorithm=hashes.SHA1(), label=None)

DEFAULT_CONFIG = {
    # HTTP status for service requests; anything but 200 answers with no body.
    "status": 200,
    # When set, the encrypted answer is cut or zero-extended to this many bytes.
    "answer_bytes": None,
    # The certified user.
    "user": {
        "Name": "Test User",
        "UserNumID": "1234",
        "CertificateUserLoginTime": "2026.12.16.10.00.00",
        "TrafficFogKey": "fog-key-text",
        "TypeOfUser": "2",
        "Language": "en",
        "UserFeaturesCode": "0",
        "vbhMode": "0",
    },
    # Further certified users by the UserName they register with: each an
    # object of the fields of "user" that differ (Name, UserNumID,
    # TypeOfUser, TrafficFogKey, CertificateUserLoginTime as decimal seconds).
    "users": {},
    # "sign" signs certificates with the signing key; "tamper-field" changes a
    # signed field after signing; "tamper-vbh" changes the unsigned vbhMode.
    "certificate": "sign",
    # Request names answered with a refusal: a Status text other than
    # "SUCCESS", or an HTTP status number.
    "refuse": {},
    # The answer to UserHostInfosRegistration (UserName is the one sent). Its
    # relay address is a loopback one, so that an agent under test that
    # checks its relay sends nothing off the machine.
    "registration": {"UserNumID": "1234", "IP": "127.0.0.9", "Port": "5000"},
    # UserHostInfosRequest: the hosts of each numeric id, each an object of
    # the host list's element names. Ids not listed here answer the hosts
    # that their user registered last.
    "host_lists": {},
    # UserNumericIDRequest: name -> id; "answer_names" may answer another
    # UserName for a name.
    "numeric_ids": {},
    "answer_names": {},
    # Report requests: request name -> answer fields (end_time, ContextParams,
    # RecordCommand, Data; UserName defaults to the one sent). "SplitData", a
    # list of two texts, answers Data as their Base64 forms joined by "|".
    # A field given as {"signed": {command fields}} answers a signed server
    # command in Base64, made at answer time (the fields may carry the
    # options of /standin/sign). Every report's Data is recorded
    # Base64-decoded as "data". UserSessionInfosReport answers end_time 600
    # unless set here (0 or less ends the client's call).
    "reports": {},
    # ValidateUserVideoCallRequestParams answers this CALL_BUTTON text (the
    # "|" fields of a call) as its Base64 Data unless "reports" sets Data.
    "call_button": "",
    # Request name -> seconds to hold the answer (the request is recorded
    # first, with "held": true), to keep the client's workers busy. A hold
    # under way follows changes: a test lets its held requests go by
    # setting fewer seconds, or none.
    "delay": {},
}

HOST_ELEMENTS = ["HostType", "UserNumID", "MAC", "IP", "Port", "HttpRessourcePath", "HostPublicKey", "TrafficFogKey"]
REPORT_NAMES = ["UserSessionInfosReport", "SessionItemInfosUploadRequest", "UserLogfileReport",
                "NotificationAdminInterruptKillTarget", "BargeInEventInfoPushRequest", "StartLiveMonitoringRequest",
                "StopLiveMonitoringRequest", "ValidateUserVideoCallRequestParams", "ValidateCallRequestXmlParams"]
# The signature element of a signed server command: the same name as the
# envelope's check digest.
COMMAND_SIGNATURE = "Bw7LqS3mKv9NxR5tZh2Gj"
COMMAND_FIELDS = ["RequestName", "UserName", "TrafficFogKey", "SessionID", "ServerNumID", "HostType", "IP", "Port",
                  "SinkNodeType", "SinkNodeIP", "SinkNodePort", "Data"]


def base64_text(data):
    return base64.b64encode(data).decode("ascii")


def public_key_text(private_key):
    """The client's key text: Base64 of the PKCS#1 public-key PEM, one line."""
    pem = private_key.public_key().public_bytes(serialization.Encoding.PEM, serialization.PublicFormat.PKCS1)
    return base64_text(pem)


def load_public_key_text(text):
    return serialization.load_pem_public_key(base64.b64decode(text))


def check_digest(key, suite, iv_text, key_text, body_text):
    inner = base64_text(hashlib.sha1((base64_text(key) + suite + iv_text + key_text + body_text).encode()).digest())
    return base64_text(hashlib.sha1(inner.encode()).digest())


def zero_pad(data):
    return data + b"\0" * (-len(data) % 16)


def aes_cbc(key, iv, data, encrypt):
    cipher = Cipher(algorithms.AES(key), modes.CBC(iv))
    worker = cipher.encryptor() if encrypt else cipher.decryptor()
    return worker.update(zero_pad(data)) + worker.finalize()


def host_list_text(hosts):
    root = ElementTree.Element("HostList")
    for host in hosts:
        entry = ElementTree.SubElement(root, "Host")
        for name in HOST_ELEMENTS:
            ElementTree.SubElement(entry, name).text = str(host.get(name, ""))
    return base64_text(('<?xml version="1.0" ?>' + ElementTree.tostring(root, encoding="unicode")).encode())


def decode_host_list(text):
    try:
        root = ElementTree.fromstring(base64.b64decode(text))
    except (ElementTree.ParseError, ValueError):
        return None
    return [{name: host.findtext(name, "") for name in HOST_ELEMENTS} for host in root.findall("Host")]


def report_data(request):
    """A report's Data, Base64-decoded; None when it does not decode."""
    try:
        return base64.b64decode(request.findtext("Data", "")).decode("utf-8", "replace")
    except ValueError:
        return None


# Options of /standin/sign, given beside the fields: "_signer" picks the key
# ("service", "second": a second key the service also publishes, "stranger":
# a key nobody knows) and "_tamper" spoils the command in one way:
#   "byte": one byte of a signed field ("_field", default UserName) changed
#           after signing;
#   "order": the fields signed in reverse order;
#   "sink-always" / "sink-never": SinkNodePort signed whatever the sink type
#           and address say, or never;
#   "elements-order": the elements written in reverse order, the signature
#           still correct.
COMMAND_SIGNERS = ("service", "second", "stranger")
COMMAND_TAMPERS = ("", "byte", "order", "sink-always", "sink-never", "elements-order")


def signed_field_names(fields, tamper):
    if tamper == "sink-always":
        with_sink = True
    elif tamper == "sink-never":
        with_sink = False
    else:
        with_sink = bool(fields.get("SinkNodeType")) and bool(fields.get("SinkNodeIP"))
    names = [name for name in COMMAND_FIELDS if name != "SinkNodePort" or with_sink]
    return list(reversed(names)) if tamper == "order" else names


def changed_one_byte(text):
    if not text:
        return "x"
    return text[:-1] + chr(ord(text[-1]) ^ 1)


def signed_command(signing_key, fields):
    """A signed server command: the sink port is signed only with a sink type
    and address. `fields` may carry the tamper options above."""
    fields = dict(fields)
    tamper = fields.pop("_tamper", "")
    tampered_field = fields.pop("_field", "UserName")
    if tamper not in COMMAND_TAMPERS:
        raise ValueError("unknown tamper mode %r" % tamper)
    signed = "".join(str(fields.get(name, "")) for name in signed_field_names(fields, tamper))
    signature = signing_key.sign(signed.encode(), padding.PKCS1v15(), hashes.SHA1())
    if tamper == "byte":
        fields[tampered_field] = changed_one_byte(str(fields.get(tampered_field, "")))
    elements = [(name, str(fields[name])) for name in COMMAND_FIELDS if name in fields]
    elements.append((COMMAND_SIGNATURE, base64_text(signature)))
    if tamper == "elements-order":
        elements.reverse()
    root = ElementTree.Element("Request")
    for name, value in elements:
        ElementTree.SubElement(root, name).text = value
    return ElementTree.tostring(root, encoding="unicode")


def load_or_create_key(path):
    if path and os.path.exists(path):
        with open(path, "rb") as file:
            return serialization.load_pem_private_key(file.read(), password=None)
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    if path:
        with open(path, "wb") as file:
            file.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                         serialization.NoEncryption()))
    return key


class EnvelopeError(Exception):
    pass


def open_envelope(envelope_text, private_key, web_suite):
    """Returns (document text, key, iv). Children are read by their order:
    request name, suite, IV, key, body, digest."""
    try:
        root = ElementTree.fromstring(envelope_text)
    except ElementTree.ParseError as error:
        raise EnvelopeError("envelope does not parse: %s" % error)
    children = [child.text or "" for child in root]
    if len(children) != 6:
        raise EnvelopeError("envelope has %d children" % len(children))
    marker, suite, iv_text, key_text, body_text, digest = children
    if marker != ENVELOPE_MARKER:
        raise EnvelopeError("envelope marker %r" % marker)
    if suite != web_suite:
        raise EnvelopeError("unknown suite %r" % suite)
    try:
        key = private_key.decrypt(base64.b64decode(key_text), OAEP_SHA1)
        iv = private_key.decrypt(base64.b64decode(iv_text), OAEP_SHA1)
    except ValueError as error:
        raise EnvelopeError("key or IV does not decrypt: %s" % error)
    if len(key) != 16 or len(iv) != 16:
        raise EnvelopeError("key of %d bytes, IV of %d bytes" % (len(key), len(iv)))
    if not hmac.compare_digest(check_digest(key, suite, iv_text, key_text, body_text).encode(), digest.encode()):
        raise EnvelopeError("check digest differs")
    body = aes_cbc(key, iv, base64.b64decode(body_text), encrypt=False)
    return body.split(b"\0", 1)[0].decode("utf-8"), key, iv


def response_document(children):
    root = ElementTree.Element("Response", {"version": "0.1"})
    for name, value in children:
        ElementTree.SubElement(root, name).text = value
    return '<?xml version="1.0" ?>' + ElementTree.tostring(root, encoding="unicode")


class StandIn:
    def __init__(self, private_key, signing_key, web_suite, record_path):
        self.private_key = private_key
        self.signing_key = signing_key
        self.command_keys = {"service": signing_key}
        self.web_suite = web_suite
        self.record_path = record_path
        self.config = json.loads(json.dumps(DEFAULT_CONFIG))
        self.lock = threading.Lock()
        # Numeric id -> the hosts its user registered last.
        self.registered_hosts = {}

    def command_key(self, signer):
        """The key of a command signer; the second and stranger keys are made
        on first use."""
        if signer not in COMMAND_SIGNERS:
            raise ValueError("unknown signer %r" % signer)
        with self.lock:
            if signer not in self.command_keys:
                self.command_keys[signer] = load_or_create_key(None)
            return self.command_keys[signer]

    def record(self, entry):
        with self.lock, open(self.record_path, "a") as file:
            file.write(json.dumps(entry) + "\n")

    def hold_seconds(self, name):
        with self.lock:
            return self.config["delay"].get(name, 0)

    def answer(self, request):
        name = request.findtext("RequestName", "")
        refusal = self.config["refuse"].get(name)
        if isinstance(refusal, str):
            notes = {"data": report_data(request)} if name in REPORT_NAMES else {}
            return response_document([("RequestName", name), ("Status", refusal)]), notes
        if name in REPORT_NAMES:
            return self.answer_report(name, request)
        handler = getattr(self, "answer_" + name, None)
        if handler is None:
            return response_document([("RequestName", name), ("Status", "UNKNOWN_REQUEST")]), {}
        return handler(request)

    def http_status(self, name):
        refusal = self.config["refuse"].get(name)
        return refusal if isinstance(refusal, int) else self.config["status"]

    def answer_UserHostInfosRegistration(self, request):
        hosts = decode_host_list(request.findtext("List", ""))
        with self.lock:
            for user_id in {host["UserNumID"] for host in hosts}:
                self.registered_hosts[user_id] = [host for host in hosts if host["UserNumID"] == user_id]
        answer = self.config["registration"]
        children = [("RequestName", "UserHostInfosRegistration"), ("Status", "SUCCESS"),
                    ("UserName", request.findtext("UserName", "")), ("UserNumID", answer["UserNumID"]),
                    ("IP", answer["IP"]), ("Port", answer["Port"])]
        return response_document(children), {"hosts": hosts}

    def answer_UserHostInfosRequest(self, request):
        user_id = request.findtext("UserNumID", "")
        hosts = self.config["host_lists"].get(user_id)
        if hosts is None:
            with self.lock:
                hosts = self.registered_hosts.get(user_id)
        if hosts is None:
            return response_document([("RequestName", "UserHostInfosRequest"), ("Status", "UNKNOWN_USER")]), {}
        # Another user's traffic key is not handed out.
        listed = [{name: value for name, value in host.items() if name != "TrafficFogKey"} for host in hosts]
        children = [("RequestName", "UserHostInfosRequest"), ("Status", "SUCCESS"), ("UserNumID", user_id),
                    ("List", host_list_text(listed))]
        return response_document(children), {}

    def answer_UserNumericIDRequest(self, request):
        name = request.findtext("UserName", "")
        user_id = self.config["numeric_ids"].get(name)
        if user_id is None:
            return response_document([("RequestName", "UserNumericIDRequest"), ("Status", "UNKNOWN_USER")]), {}
        children = [("RequestName", "UserNumericIDRequest"), ("Status", "SUCCESS"),
                    ("UserName", self.config["answer_names"].get(name, name)), ("UserNumID", user_id)]
        return response_document(children), {}

    def answer_report(self, name, request):
        fields = dict(self.config["reports"].get(name, {}))
        if name == "UserSessionInfosReport":
            fields.setdefault("end_time", "600")
        if name == "ValidateUserVideoCallRequestParams" and self.config["call_button"]:
            fields.setdefault("Data", base64_text(self.config["call_button"].encode()))
        split = fields.pop("SplitData", None)
        if split is not None:
            fields["Data"] = "|".join(base64_text(piece.encode()) for piece in split)
        children = [("RequestName", name), ("Status", "SUCCESS"),
                    ("UserName", fields.pop("UserName", request.findtext("UserName", "")))]
        children += [(field, self.answer_field(fields.get(field, "")))
                     for field in ["end_time", "ContextParams", "RecordCommand", "Data"]]
        return response_document(children), {"data": report_data(request)}

    def answer_field(self, value):
        """A configured answer field: a text as it stands, or a signed command
        in Base64 for {"signed": fields}."""
        if isinstance(value, dict) and "signed" in value:
            fields = dict(value["signed"])
            key = self.command_key(fields.pop("_signer", "service"))
            return base64_text(signed_command(key, fields).encode())
        return value

    def answer_CertificateRegistration(self, request):
        sent_key_text = request.findtext("RSAPublicKey", "")
        proof = request.findtext("AuthenticationProof", "")
        possession = request.findtext("ProofOfKeyPossession", "")
        try:
            load_public_key_text(sent_key_text).verify(base64.b64decode(possession), proof.encode(),
                                                       padding.PKCS1v15(), hashes.SHA1())
            proof_ok = True
        except Exception:  # any unreadable key or signature is a failed proof
            proof_ok = False
        user = dict(self.config["user"])
        user.update(self.config["users"].get(request.findtext("UserName", ""), {}))
        fields = [
            ("UserName", request.findtext("UserName", "")),
            ("Name", user["Name"]),
            ("UserNumID", user["UserNumID"]),
            ("RSAPublicKey", sent_key_text),
            ("CertificateUserLoginTime", user["CertificateUserLoginTime"]),
            ("TrafficFogKey", user["TrafficFogKey"]),
            ("TypeOfUser", user["TypeOfUser"]),
            ("Language", user["Language"]),
            ("AgentVersion", request.findtext("AgentVersion", "")),
            ("UserFeaturesCode", user["UserFeaturesCode"]),
        ]
        signed = "".join(value for _, value in fields).encode()
        signature = self.signing_key.sign(signed, padding.PKCS1v15(), hashes.SHA1())
        mode = self.config["certificate"]
        if mode == "tamper-field":
            fields[1] = ("Name", fields[1][1] + "x")
        vbh = user["vbhMode"] + ("1" if mode == "tamper-vbh" else "")
        children = [("RequestName", "CertificateRegistration"), ("Status", "SUCCESS")] + fields
        children += [("vbhMode", vbh), ("CertificateSignature", base64_text(signature))]
        return response_document(children), {"proof_ok": proof_ok}


def make_handler(stand_in):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, body=b""):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if self.path == "/standin/config":
                with stand_in.lock:
                    stand_in.config.update(json.loads(body))
                return self.reply(200, b"OK")
            if self.path == "/standin/sign":
                fields = json.loads(body)
                try:
                    key = stand_in.command_key(fields.pop("_signer", "service"))
                    return self.reply(200, signed_command(key, fields).encode())
                except ValueError:
                    return self.reply(400)
            if self.path == "/standin/second-key":
                return self.reply(200, public_key_text(stand_in.command_key("second")).encode())
            if not self.path.endswith(SERVICE_PATH):
                return self.reply(404)
            try:
                document, key, iv = open_envelope(body.decode("utf-8"), stand_in.private_key, stand_in.web_suite)
            except (EnvelopeError, UnicodeDecodeError) as error:
                stand_in.record({"time": time.time(), "error": str(error)})
                return self.reply(400)
            request = ElementTree.fromstring(document)
            answer, notes = stand_in.answer(request)
            entry = {"time": time.time(), "path": self.path, "request": request.findtext("RequestName", ""),
                     "child_names": [child.tag for child in request],
                     "children": [[child.tag, child.text or ""] for child in request], "document": document}
            entry.update(notes)
            if stand_in.hold_seconds(entry["request"]):
                entry["held"] = True
            stand_in.record(entry)
            held_since = time.monotonic()
            while time.monotonic() - held_since < stand_in.hold_seconds(entry["request"]):
                time.sleep(HOLD_LOOK_AGAIN_SECONDS)
            status = stand_in.http_status(entry["request"])
            if status != 200:
                return self.reply(status)
            encrypted = aes_cbc(key, iv, answer.encode() + b"\0", encrypt=True)
            size = stand_in.config["answer_bytes"]
            if size is not None:
                encrypted = (encrypted + b"\0" * max(0, size - len(encrypted)))[:size]
            self.reply(200, encrypted)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--key", help="PEM private key of the service (made when missing)")
    parser.add_argument("--signing-key", help="PEM key that signs certificates (default: --key)")
    parser.add_argument("--public-key-out", help="write the service's public-key text here")
    parser.add_argument("--signing-public-key-out", help="write the signing key's public-key text here")
    parser.add_argument("--address", default="127.0.0.1", help="the address to listen on")
    parser.add_argument("--port", type=int, default=0, help="0: the system picks")
    parser.add_argument("--port-file", help="write the listening port here")
    parser.add_argument("--record", required=True, help="JSON-lines file of the decrypted requests")
    args = parser.parse_args()

    private_key = load_or_create_key(args.key)
    signing_key = load_or_create_key(args.signing_key) if args.signing_key else private_key
    web_suite = os.environ.get("VISTREL_WEB_SUITE_ID", DEFAULT_WEB_SUITE)
    if args.public_key_out:
        with open(args.public_key_out, "w") as file:
            file.write(public_key_text(private_key))
    if args.signing_public_key_out:
        with open(args.signing_public_key_out, "w") as file:
            file.write(public_key_text(signing_key))
    stand_in = StandIn(private_key, signing_key, web_suite, args.record)
    server = ThreadingHTTPServer((args.address, args.port), make_handler(stand_in))
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as file:
            file.write(str(server.server_address[1]))
        os.rename(args.port_file + ".tmp", args.port_file)
    print("listening on port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
