#!/usr/bin/python3
"""The remote window's watcher on a virtual display of its own: a window
painted with known pictures gives one event per new picture, none for a
picture painted again or for the control row under it, and one when it
goes; the events' figures count from and to the stretch's edges."""

import os
import queue
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import picture_watch  # noqa: E402
from testsupport.harness import Process, start_virtual_display  # noqa: E402

WIDTH, HEIGHT = 352, 288
BAR_COLOURS = (0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF, 0x000000)
# Long enough for the watcher to read one picture before the next.
PAINT_PAUSE_SECONDS = 0.3
EVENT_SECONDS = 10


class PaintedWindow:
    """A top-level window titled "Remote" that this test paints."""

    def __init__(self, display_name):
        from Xlib import X, display
        self.screen = display.Display(display_name)
        root = self.screen.screen().root
        self.window = root.create_window(0, 0, WIDTH, HEIGHT, 0, self.screen.screen().root_depth,
                                         background_pixel=0x808080)
        self.window.set_wm_name("Remote")
        self.window.map()
        self.screen.sync()
        self.X = X

    def fill(self, drawable, colour, x, y, width, height):
        context = drawable.create_gc(foreground=colour)
        drawable.fill_rectangle(context, x, y, width, height)
        context.free()

    def picture(self, number):
        """Colour bars with a block whose place tells the picture's number,
        drawn aside and put on the window in one request, as a client shows
        a decoded picture: the display never holds half of it for the
        watcher to read."""
        bar = WIDTH // len(BAR_COLOURS)
        picture_height = HEIGHT - picture_watch.CONTROL_ROW_PIXELS
        aside = self.window.create_pixmap(WIDTH, picture_height, self.screen.screen().root_depth)
        for index, colour in enumerate(BAR_COLOURS):
            self.fill(aside, colour, index * bar, 0, bar, picture_height)
        self.fill(aside, 0x808080, 10 + 12 * number, 20, 30, 30)
        context = self.window.create_gc()
        self.window.copy_area(context, aside, 0, 0, WIDTH, picture_height, 0, 0)
        context.free()
        aside.free()
        self.screen.sync()

    def control_row(self, colour):
        self.fill(self.window, colour, 0, HEIGHT - picture_watch.CONTROL_ROW_PIXELS // 2, WIDTH, 10)
        self.screen.sync()

    def destroy(self):
        self.window.destroy()
        self.screen.sync()


class Watcher:
    def __init__(self, display_name):
        self.process = Process(["/usr/bin/python3", picture_watch.__file__, "Remote"],
                               env=dict(os.environ, DISPLAY=display_name), stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.seen = []  # every event, for the exact count at the end
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.process.popen.stdout:
            self.seen.append(line.split()[0])
            self.lines.put(line.split()[0])

    def next(self):
        return self.lines.get(timeout=EVENT_SECONDS)

    def quiet(self):
        """The events that came meanwhile. On a loaded machine the watcher
        may answer after the pause: what it says late is in `seen`."""
        time.sleep(PAINT_PAUSE_SECONDS)
        found = []
        while not self.lines.empty():
            found.append(self.lines.get())
        return found


class WatcherOnADisplay(unittest.TestCase):
    def setUp(self):
        self.display, name = start_virtual_display()
        self.addCleanup(self.display.stop)
        self.watcher = Watcher(name)
        self.addCleanup(self.watcher.process.popen.stdout.close)
        self.addCleanup(self.watcher.process.stop)
        self.window = PaintedWindow(name)

    def test_new_pictures_count_and_repaints_do_not(self):
        self.assertEqual(self.watcher.next(), "window")
        self.assertEqual(self.watcher.quiet(), [], "a blank window is no picture")
        for number in range(4):
            self.window.picture(number)
            self.assertEqual(self.watcher.next(), "picture")
            self.assertEqual(self.watcher.quiet(), [])
        self.window.picture(3)
        self.assertEqual(self.watcher.quiet(), [], "the same picture painted again is no new one")
        self.window.control_row(0xFFFFFF)
        self.assertEqual(self.watcher.quiet(), [], "the control row is not the picture")
        self.window.destroy()
        self.assertEqual(self.watcher.next(), "gone")
        self.assertEqual(self.watcher.seen, ["window"] + ["picture"] * 4 + ["gone"], "every event, late ones too")


class EventFigures(unittest.TestCase):
    def setUp(self):
        self.events = picture_watch.PictureEvents()
        for line in ("window 7 100.0", "picture 100.5", "picture 101.0", "picture 103.0", "gone 104.0"):
            self.events.add(line)

    def test_figures_over_stretches(self):
        cases = [
            # since, until, pictures, longest gap, first from since
            (100.0, 104.0, 3, 2.0, 100.5),
            (101.2, 102.0, 0, 0.8, 103.0),
            (102.5, 110.0, 1, 7.0, 103.0),
        ]
        for since, until, count, gap, first in cases:
            with self.subTest(since=since, until=until):
                self.assertEqual(len(self.events.pictures(since, until)), count)
                self.assertAlmostEqual(self.events.rate(since, until), count / (until - since))
                self.assertAlmostEqual(self.events.longest_gap(since, until), gap)
                self.assertEqual(self.events.first_picture(since), first)
        self.assertIsNone(self.events.first_picture(103.5))


if __name__ == "__main__":
    unittest.main()
