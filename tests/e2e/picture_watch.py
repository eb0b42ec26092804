"""The pictures a client shows in its remote window, watched from outside
through its virtual display: the client writes no line per picture, so the
window's picture area is read back each time the display reports it painted
(the X DAMAGE extension), and a picture counts as new when its pixels differ
from the last one read. The countdown under the picture is left out.

Run alone, inside the client's network namespace with its DISPLAY and
XAUTHORITY, it prints one line per event, each with the wall-clock time:
  picture_watch.py TITLE
  window ID TIME      a window titled TITLE is shown
  picture TIME        its picture area shows a new picture
  gone TIME           the window went
PictureWatch runs it for a client and keeps the events.
"""

import hashlib
import os
import select
import subprocess
import sys
import threading
import time

# The row of controls under the picture (volume, countdown, close) and its margins.
CONTROL_ROW_PIXELS = 40
# A picture area of fewer colours than this on a grid of samples is a blank panel.
PICTURE_COLOURS = 4
FIND_PAUSE_SECONDS = 0.05
LOOK_AGAIN_SECONDS = 0.5


def say(text):
    print("%s %.3f" % (text, time.time()), flush=True)


def find_window(screen, title):
    from Xlib import X, error
    for child in screen.screen().root.query_tree().children:
        try:
            if child.get_wm_name() == title and child.get_attributes().map_state == X.IsViewable:
                return child
        except error.XError:
            pass  # a window that went while the tree was read
    return None


def picture_area(window):
    """The picture area's pixels, as the display holds them."""
    from Xlib import X
    geometry = window.get_geometry()
    height = max(1, geometry.height - CONTROL_ROW_PIXELS)
    return window.get_image(0, 0, geometry.width, height, X.ZPixmap, 0xFFFFFFFF).data


def shows_picture(pixels):
    step = 4 * 97  # a prime stride of 4-byte pixels samples every part of the area
    return len({pixels[index:index + 4] for index in range(0, len(pixels) - 3, step)}) >= PICTURE_COLOURS


def watch(screen, window):
    """Reports the window's new pictures until it goes."""
    from Xlib import X
    from Xlib.ext import damage
    window.change_attributes(event_mask=X.StructureNotifyMask)
    painted = window.damage_create(damage.DamageReportNonEmpty)
    # The library registers a copy of the event's class: the code tells it.
    damage_notify = screen.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
    say("window %d" % window.id)
    pixels = picture_area(window)
    if shows_picture(pixels):
        say("picture")
    last = hashlib.blake2b(pixels, digest_size=16).digest()
    while True:
        # Replies read meanwhile may have brought events along: those come first.
        if not screen.pending_events() and not select.select([screen.fileno()], [], [], LOOK_AGAIN_SECONDS)[0]:
            if window.get_attributes().map_state != X.IsViewable:
                return
            continue
        damaged = False
        while screen.pending_events():
            event = screen.next_event()
            if event.type in (X.DestroyNotify, X.UnmapNotify):
                return
            damaged = damaged or event.type == damage_notify
        if not damaged:
            continue
        screen.damage_subtract(painted)
        digest = hashlib.blake2b(picture_area(window), digest_size=16).digest()
        if digest != last:
            say("picture")
            last = digest


def main(title):
    from Xlib import display, error
    screen = display.Display()
    if not screen.has_extension("DAMAGE"):
        sys.exit("the display has no DAMAGE extension")
    screen.damage_query_version().reply()  # the extension serves a client only after this
    while True:
        window = find_window(screen, title)
        if window is None:
            time.sleep(FIND_PAUSE_SECONDS)
            continue
        try:
            watch(screen, window)
        except error.XError:
            pass  # the window went while it was read
        say("gone")


class PictureEvents:
    """A watcher's events, (kind, time), as they come, and what they tell."""

    def __init__(self):
        self.events = []
        self.lock = threading.Lock()

    def add(self, line):
        fields = line.split()
        if len(fields) >= 2:
            with self.lock:
                self.events.append((fields[0], float(fields[-1])))

    def pictures(self, since=0.0, until=float("inf")):
        """The times of the new pictures shown from `since` until `until`."""
        with self.lock:
            return [moment for kind, moment in self.events if kind == "picture" and since <= moment < until]

    def first_picture(self, since):
        shown = self.pictures(since)
        return shown[0] if shown else None

    def rate(self, since, until):
        """New pictures a second from `since` to `until`."""
        return len(self.pictures(since, until)) / (until - since)

    def longest_gap(self, since, until):
        """The longest stretch from `since` to `until` without a new picture,
        counting from `since` to the first and from the last to `until`."""
        moments = [since] + self.pictures(since, until) + [until]
        return max(later - earlier for earlier, later in zip(moments, moments[1:]))


class PictureWatch(PictureEvents):
    """The watcher run for one client's windows titled `title`."""

    def __init__(self, client, title="Remote"):
        import windows
        from testsupport.harness import Process, without_proxies
        super().__init__()
        found = client.program_stat()
        if found is None:
            raise AssertionError("%s's program is not running" % client.side)
        environment = dict(without_proxies(os.environ), **windows.display_environment(found[0]))
        self.process = Process(["ip", "netns", "exec", client.namespace, "/usr/bin/python3", os.path.abspath(__file__),
                                title], env=environment, stdout=subprocess.PIPE, text=True)
        client.scene.processes.append(self.process)
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.process.popen.stdout:
            self.add(line)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
