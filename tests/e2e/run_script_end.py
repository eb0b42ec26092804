#!/usr/bin/python3
"""Ctrl-C typed in ./run.sh on a terminal ends both programs in order. On the
acceptance suite's network, ./run.sh --built runs the build's client (as a)
and updater in a's namespace, on a pseudo-terminal of its own as from a
user's shell, and a Ctrl-C is typed on that terminal:

  1. idle: both programs write their orderly-end lines and end with status
     0, run.sh says so and ends, and nothing that it started is left;
  2. in a call with b (the suite's client): the same, and b is told: a's
     CLOSE in the capture, the call closed by a in b's log, a's "userkill"
     report at the stand-in.

Usage: run_script_end.py --build BUILD_DIR [--source SOURCE_DIR]
Exits 77 (skipped) only where no network namespace can be made.
"""

import argparse
import os
import pty
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
import acceptance as suite  # noqa: E402
import capture  # noqa: E402
import orderly_end  # noqa: E402
from thread_costs import stat_fields  # noqa: E402
from testsupport.harness import expect, read, wait_for  # noqa: E402

CTRL_C = b"\x03"
# run.sh ends the programs with SIGTERM. A client that is not logged in has no logoff to write.
IDLE_CLIENT_END_LINES = [orderly_end.SIGNAL_LINE % signal.SIGTERM, orderly_end.CLEANUP_LINE]
CLIENT_END_LINES = [orderly_end.SIGNAL_LINE % signal.SIGTERM, orderly_end.LOGOFF_LINE, orderly_end.CLEANUP_LINE]
UPDATER_END_LINES = ["INFO: signal %d, qiv-updater ends: stopping the bridge." % signal.SIGTERM,
                     "Browser Bridge stopped.", "INFO: qiv-updater ended."]
ENDED_LINES = ["MacVistrel ended with status 0", "qiv-updater ended with status 0"]
# The client's logoff alone waits 3.2 s; the rest is the web service's.
END_SECONDS = 30
# Starting both programs (the build is made beforehand).
START_SECONDS = 60


class Terminal:
    """A command run on a pseudo-terminal of its own, as from a user's shell:
    the terminal is its session's controlling one and its process group the
    terminal's foreground, so that a Ctrl-C typed there signals that group.
    Everything written to the terminal is kept."""

    def __init__(self, command, **options):
        self.master, slave = pty.openpty()
        # setsid makes the session in the process it runs in (not a group
        # leader) and --ctty takes the terminal; the command then runs in it.
        self.popen = subprocess.Popen(["setsid", "--ctty"] + command, stdin=slave, stdout=slave, stderr=slave,
                                      **options)
        os.close(slave)
        self.chunks = []
        self.groups = set()
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # EIO: nothing has the terminal open any more
                break
            if not chunk:
                break
            self.chunks.append(chunk)

    def text(self):
        return b"".join(self.chunks).decode(errors="replace")

    def type(self, keys):
        os.write(self.master, keys)

    def descendants(self):
        """The processes that the command started, and theirs, by id; the
        process groups among them are noted for stop."""
        parents = {}
        for entry in os.listdir("/proc"):
            fields = stat_fields(entry) if entry.isdigit() else None
            if fields:
                parents[int(entry)] = (int(fields[1]), int(fields[2]))
        found, level = set(), {self.popen.pid}
        while level:
            level = {pid for pid, (parent, _) in parents.items() if parent in level} - found
            found |= level
        self.groups |= {parents[pid][1] for pid in found}
        return found

    def exit_status(self, seconds):
        wait_for(lambda: self.popen.poll() is not None, seconds, "run.sh to end")
        return self.popen.returncode

    def stop(self):
        """Ends what is left: run.sh first (its programs in order), then
        every process group that it made."""
        if self.popen.poll() is None:
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(END_SECONDS)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        for group in self.groups:
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.close(self.master)


def updater_log(client):
    return os.path.join(client.shared_root, "AppData/Local/Dalvenor/Vistrel/qiv-updater.log")


def start_run_script(scene, client):
    """./run.sh with the build's programs on a terminal of its own in the
    namespace of `client`, whose folders and sound server the programs use;
    gives the terminal once both bridges listen."""
    environment = dict(client.sound_environment(), HOME=client.home, VISTREL_USER_ROOT=client.user_root,
                       VISTREL_SHARED_ROOT=client.shared_root, VISTREL_CAMERA="synthetic",
                       VISTREL_SERVER_PUBLIC_KEY=scene.service_key)
    environment.pop("DISPLAY", None)
    environment.pop("XAUTHORITY", None)
    terminal = Terminal(["ip", "netns", "exec", client.namespace, os.path.join(scene.source, "run.sh"), "--built",
                         scene.build], env=environment)
    scene.processes.append(terminal)
    try:
        client.wait_for_log("Bridge p=63115 . ", START_SECONDS)
        wait_for(lambda: "Bridge p=62115 . " in read(updater_log(client)), START_SECONDS, "the updater's bridge")
    except AssertionError as missing:
        raise AssertionError("%s; run.sh printed:\n%s" % (missing, terminal.text()))
    terminal.descendants()  # notes the groups to end should the test fail
    return terminal


def expect_in_order(text, lines, what):
    positions = [text.find(line) for line in lines]
    expect(-1 not in positions and positions == sorted(positions),
           "%s lacks %s in this order:\n%s" % (what, lines, text[-3000:]))


def end_with_ctrl_c(client, terminal, log, client_lines):
    """Types Ctrl-C on run.sh's terminal: both programs end in order with
    status 0 (the client's log, given by `log`, ending with `client_lines`),
    then run.sh, and nothing that it started is left."""
    started = terminal.descendants()
    updater_start = len(read(updater_log(client)))
    terminal.type(CTRL_C)
    status = terminal.exit_status(END_SECONDS)
    printed = terminal.text()
    expect(status == 0, "run.sh ended with status %r; it printed:\n%s" % (status, printed))
    for line in ENDED_LINES:
        expect(line in printed, "run.sh did not print %r; it printed:\n%s" % (line, printed))
    expect_in_order(log(), client_lines, "the client's log")
    updater_text = read(updater_log(client))[updater_start:]
    expect_in_order(updater_text, UPDATER_END_LINES, "the updater's log")
    expect(updater_text.rstrip("\n").endswith(UPDATER_END_LINES[-1]), "the updater's end is not its log's last line")
    wait_for(lambda: not [pid for pid in started if os.path.exists("/proc/%d" % pid)], 5,
             "what run.sh started to be gone")


def idle_end(scene):
    """a, started by run.sh, places nothing and is not logged in."""
    a = scene.a
    terminal = start_run_script(scene, a)
    end_with_ctrl_c(a, terminal, orderly_end.Log(a), IDLE_CLIENT_END_LINES)


def end_in_call(scene):
    """a, run by run.sh, calls b; Ctrl-C in run.sh ends the call at b."""
    a, b = scene.a, scene.b
    a.put_log_aside()
    terminal = start_run_script(scene, a)
    logs = orderly_end.place_call(scene)
    reports_before = len(scene.session_reports())
    typed = time.time()
    end_with_ctrl_c(a, terminal, logs["a"], CLIENT_END_LINES)
    expect(orderly_end.KILLED_IN_CALL_LINE in logs["a"](), "a's log lacks the line of a call ended by the user")
    closes = [d for d in capture.between(scene.datagrams(), a.user["address"], b.user["address"])
              if d.code == orderly_end.CLOSE and d.time >= typed]
    expect(closes, "a sent b no CLOSE after the Ctrl-C")
    killed = suite.report_text("userkill", a.user, b.user)
    reports = scene.session_reports()[reports_before:]
    expect(killed in reports, "a reported %s, not %r" % (reports, killed))
    wait_for(lambda: suite.REMOTE_ABORT_LINE in logs["b"](), 15, "b to see the call closed by a")


def run_stages(scene):
    scene.start_capture()
    scene.start_standin()
    scene.a.start_sound()
    scene.b.start()
    suite.log_in_callee(scene)
    for name, stage in (("Ctrl-C in run.sh, idle", idle_end), ("Ctrl-C in run.sh in a call", end_in_call)):
        started = time.time()
        stage(scene)
        print("stage %s: passed (%.1f s)" % (name, time.time() - started), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder whose programs run.sh starts")
    parser.add_argument("--source", default=os.path.join(HERE, "../.."), help="the source tree")
    options = parser.parse_args()
    return suite.run_in_scene(options.build, options.source, run_stages)


if __name__ == "__main__":
    sys.exit(main())
