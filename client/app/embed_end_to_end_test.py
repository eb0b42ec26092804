#!/usr/bin/python3
"""The running client in the embedded mode ("embed"), logged in against the
stand-in with the synthetic camera: a renderer of our own, in this process,
maps "local.video.map" and takes the preview pictures one after another;
after the main window is closed the map reads closed (2), and still does,
with the same inode, once the client has ended. Uses the login test's
network namespaces, stand-in and client.

Usage: embed_end_to_end_test.py CLIENT SOURCE_DIR
Exits 77 (skipped) where no network namespace can be made.
"""

import mmap
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from login_end_to_end_test import Scene, close_window, expect, login_text, read, wait_for  # noqa: E402
from testsupport.harness import run_scene  # noqa: E402

FREE, PICTURE, CLOSED = 0, 1, 2
PREVIEW_HEADER = bytes([PICTURE, 0x01, 0x00, 0x00, 0xC0])  # 256 x 192
WANTED_PICTURES = 5


class Renderer(threading.Thread):
    """Takes every picture of the map (storing 0 after each) until it reads
    closed or is stopped; keeps each picture's header."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.headers = []
        self.closed = False
        self.inode = None
        self.stop = False

    def run(self):
        while not os.path.exists(self.path) and not self.stop:
            time.sleep(0.005)
        if self.stop:
            return
        with open(self.path, "r+b") as handle:
            self.inode = os.fstat(handle.fileno()).st_ino
            view = mmap.mmap(handle.fileno(), 0)
        while not self.stop:
            state = view[0]
            if state == CLOSED:
                self.closed = True
                return
            if state == PICTURE:
                self.headers.append(bytes(view[0:5]))
                view[0] = FREE
            time.sleep(0.002)


def close_main_window(scene):
    """Closes "Your Webcam" until the client logs its shutdown; a minimised
    window may not count as visible."""
    close_window(scene, "Your Webcam",
                 lambda: "--------------- CLEANUP EXECUTED" in read(scene.log) or not scene.client.alive(), 30,
                 "the client's shutdown", only_visible=False)


def embedded(scene):
    os.environ["VISTREL_CAMERA"] = "synthetic"
    local_map = os.path.join(scene.data, "local.video.map")
    renderer = Renderer(local_map)
    renderer.start()
    try:
        scene.start_standin()
        scene.start_client(["embed"])
        scene.wait_for_log("Bridge p=63115 . ")
        status, _ = scene.bridge("/101/", login_text(scene.service_host))
        expect(status.startswith("HTTP/1.1 200"), "the login request was answered %r" % status)
        scene.wait_for_log("  -- Certificate VALID   PASS!!!!!!!!!!! NumID =1234 -- Type=2 --", 30)
        wait_for(lambda: len(renderer.headers) >= WANTED_PICTURES, 30, "preview pictures in the map")
        expect(all(header == PREVIEW_HEADER for header in renderer.headers),
               "picture headers %s" % sorted({header.hex() for header in renderer.headers}))

        close_main_window(scene)
        wait_for(lambda: renderer.closed, 30, "the map to read closed")
        status = scene.exit_status(30)
        expect(status == 0, "exit status %s" % status)
    finally:
        renderer.stop = True
        renderer.join(5)
    with open(local_map, "rb") as handle:
        expect(os.fstat(handle.fileno()).st_ino == renderer.inode, "the map file was replaced")
        expect(handle.read(1) == bytes([CLOSED]), "the map does not read closed after the end")
    expect(os.stat(local_map).st_mode & 0o777 == 0o600, "the map is not owner-only")


def main():
    client, source = sys.argv[1:3]
    return run_scene("embedded mode", lambda: Scene(client, source), embedded, lambda scene: [("client log", scene.log)])


if __name__ == "__main__":
    sys.exit(main())
