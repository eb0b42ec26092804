"""The windows of a client on its own virtual display: found by title,
checked for being mapped, grabbed and closed the way a window manager closes
them. Every X client runs inside the client's network namespace, with the
display and authority that xvfb-run gave the client.

Run alone (inside the namespace, with DISPLAY and XAUTHORITY set), it sends
WM_DELETE_WINDOW to a window:
  windows.py close WINDOW_ID
"""

import os
import subprocess
import sys


def display_environment(pid):
    """DISPLAY and XAUTHORITY of the running process `pid`; AssertionError
    where it has ended (also between the open and the read: ESRCH)."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as file:
            variables = dict(entry.split(b"=", 1) for entry in file.read().split(b"\0") if b"=" in entry)
    except (FileNotFoundError, ProcessLookupError):
        raise AssertionError("process %d ended before its display was read" % pid)
    return {name: variables[name.encode()].decode() for name in ("DISPLAY", "XAUTHORITY")
            if name.encode() in variables}


class Display:
    def __init__(self, namespace, environment):
        self.namespace = namespace
        self.environment = environment

    def _run(self, *command, binary=False):
        return subprocess.run(["ip", "netns", "exec", self.namespace, *command], env=self.environment,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=not binary, check=False)

    def find(self, title):
        """The ids of the visible windows titled exactly `title`."""
        return [int(line) for line in self._run("xdotool", "search", "--onlyvisible", "--name",
                                                "^%s$" % title).stdout.split()]

    def visible(self):
        """The ids of every visible window."""
        return [int(line) for line in self._run("xdotool", "search", "--onlyvisible", "--name", "").stdout.split()]

    def viewable(self, window):
        return "Map State: IsViewable" in self._run("xwininfo", "-id", str(window)).stdout

    def grab(self, window):
        """The window's pixels as raw RGB bytes (empty when it cannot be read)."""
        return self._run("import", "-window", str(window), "-depth", "8", "rgb:-", binary=True).stdout

    def minimise(self, window):
        """Unmaps the window, as a window manager does when it iconifies it."""
        self._run("xdotool", "windowunmap", "--sync", str(window))

    def restore(self, window):
        self._run("xdotool", "windowmap", "--sync", str(window))

    def close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close box does."""
        self._run("/usr/bin/python3", os.path.abspath(__file__), "close", str(window))


def send_delete_window(window_id):
    from Xlib import X, display, protocol
    screen = display.Display()
    window = screen.create_resource_object("window", window_id)
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols,
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                      event_mask=X.NoEventMask)
    screen.flush()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "close":
        send_delete_window(int(sys.argv[2]))
    else:
        sys.exit(__doc__)
