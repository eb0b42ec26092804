#!/usr/bin/python3
"""The running client answers the page's waiting requests (/102/, /103/,
/114/) through its control dispatch, before and after a login whose web
session tokens are "FE--sid12--TOKEN5--...". Uses the login test's network
namespaces, stand-in and client.

Usage: dispatch_end_to_end_test.py CLIENT SOURCE_DIR
Exits 77 (skipped) where no network namespace can be made.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
from login_end_to_end_test import SERVICE_BASE, Scene  # noqa: E402
from testsupport.harness import expect, run_scene  # noqa: E402

TOKENS = ["FE", "sid12", "TOKEN5", "t3", "t4", "contract5", "site6", "group7", "gname8", "tname9", "tid10",
          "emerg11", "rec12", "profile13", "inip14"]
USER = "aliceuser"
PROMPT_SECONDS = 2


def login_text(host):
    fields = ["0", "", "", "Alice Example", "", "", USER, "", "", "--".join(TOKENS), "http", "authority", host,
              "address", SERVICE_BASE, "end"]
    return "|".join(fields)


def answer(scene, path, body):
    """Status line, body and seconds taken."""
    started = time.monotonic()
    status, content = scene.bridge(path, body)
    return status, content, time.monotonic() - started


def expect_answer(scene, path, body, status, content):
    got_status, got_content, seconds = answer(scene, path, body)
    # The harness gives the status line without its closing blank.
    expect(got_status == status.strip() and got_content == content,
           "%s %r was answered %r %r" % (path, body, got_status, got_content))
    expect(seconds < PROMPT_SECONDS, "%s %r took %.1f s" % (path, body, seconds))


def dispatch(scene):
    scene.start_standin()
    scene.start_client()
    scene.wait_for_log("Bridge p=63115 . ")
    expect_answer(scene, "/102/", USER, "HTTP/1.1 418 ", "NO")

    status, _ = scene.bridge("/101/", login_text(scene.service_host))
    expect(status.startswith("HTTP/1.1 200"), "the login request was answered %r" % status)
    scene.wait_for_log("  -- Certificate VALID   PASS!!!!!!!!!!! NumID =1234 -- Type=2 --", 30)

    expect_answer(scene, "/102/", USER, "HTTP/1.1 200 OK", "OK")
    expect_answer(scene, "/102/", "someoneelse", "HTTP/1.1 418 ", "NO")
    expect_answer(scene, "/103/", "nobodyknown", "HTTP/1.1 418 ", "NO")
    expect_answer(scene, "/114/", "TOKEN5|100", "HTTP/1.1 200 OK", "OK")
    scene.wait_for_log("REQUEST_SET_SPEAKER_VOLUME: Gain : 100 ", 5)
    for folder, _, files in os.walk(scene.data):
        for name in files:
            with open(os.path.join(folder, name), "rb") as file:
                expect(b"TOKEN5" not in file.read(), "%s holds the session token" % name)


def main():
    client, source = sys.argv[1:3]
    return run_scene("dispatch", lambda: Scene(client, source), dispatch, lambda scene: [("client log", scene.log)])


if __name__ == "__main__":
    sys.exit(main())
