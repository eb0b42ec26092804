"""What the end-to-end tests share: commands in network namespaces, processes
in groups of their own, polls with deadlines and the stand-in web service.

The scripts that import this run with /usr/bin/python3 (Debian's packages).
"""

import json
import os
import queue
import signal
import subprocess
import threading
import time

# The client's bridge, and the origin of the page that may use it.
BRIDGE = "http://127.0.0.1:63115"
ORIGIN = "http://localhost:8080"
PROXY_VARIABLES = ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                   "NO_PROXY", "ftp_proxy", "FTP_PROXY")


class Skip(Exception):
    """The test cannot run here (no network namespace can be made)."""


def run(*command, check=True, **options):
    return subprocess.run(list(command), check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **options)


def inside(namespace, *command, check=True, **options):
    return run("ip", "netns", "exec", namespace, *command, check=check, **options)


def without_proxies(environment):
    """A copy of `environment` in which no proxy is named and none is used."""
    clean = {name: value for name, value in environment.items() if name not in PROXY_VARIABLES}
    clean["NO_PROXY"] = clean["no_proxy"] = "*"
    return clean


def bridge_request(namespace, path, body):
    """Status line and body of a request to the client's bridge in
    `namespace`, sent as the page sends it."""
    answer = inside(namespace, "curl", "-si", "-m", "30", "--noproxy", "*", "-H", "Origin: " + ORIGIN,
                    "--data-binary", body, BRIDGE + path, check=False).stdout
    # Line ends arrive as "\n": the output is read as text.
    head, _, content = answer.partition("\n\n")
    return head.split("\n")[0].strip(), content


class Process:
    """A process in a session (and process group) of its own, ended by its
    group id."""

    def __init__(self, command, **options):
        self.popen = subprocess.Popen(command, start_new_session=True, **options)

    def alive(self):
        return self.popen.poll() is None

    def stop(self):
        if self.alive():
            os.killpg(self.popen.pid, signal.SIGTERM)
            try:
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.popen.pid, signal.SIGKILL)
                self.popen.wait()
        else:
            # Children that outlived the group's leader.
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def start_virtual_display():
    """Starts a virtual display for a client that runs in a network namespace
    and gives the Process and the display's name (":N").

    The display runs in this namespace, not the client's: there its number is
    free among all displays of the machine. Started inside a namespace it
    would take ":0" beside every other test doing the same (its listening
    socket there is the namespace's own) and replace their socket file in
    /tmp/.X11-unix, which tools that connect through the file (python-xlib)
    would then reach: a close request meant for one test's window went to
    another test's client. The client reaches this display through that file."""
    display_read, display_write = os.pipe()
    process = Process(["Xvfb", "-displayfd", str(display_write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                      pass_fds=[display_write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(display_write)
    with os.fdopen(display_read) as pipe:
        return process, ":" + pipe.readline().strip()


def wait_for(condition, seconds=15, what="a condition"):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def read(path):
    """The text of the file at `path`; "" where there is none, and where it is
    a file of a process that has ended (/proc/PID/...): the process may end
    between the open and the read, which then fails with ESRCH."""
    try:
        with open(path, errors="replace") as file:
            return file.read()
    except (FileNotFoundError, ProcessLookupError):
        return ""


def read_records(path):
    """The stand-in's JSON records, one a line; it may be writing one as it is read, and a line counts once its end
    is written."""
    complete = read(path).split("\n")[:-1]
    return [json.loads(line) for line in complete if line.strip()]


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def launch_standin(namespace, address, source, work, record, port=0):
    """Starts the stand-in web service in `namespace` on `address` (`port`, 0:
    the system picks), recording to `record`; gives its process, its port and
    its signing key's public text."""
    port_file = os.path.join(work, "standin.port")
    key_out = os.path.join(work, "standin-public.txt")
    process = Process(
        ["ip", "netns", "exec", namespace, "/usr/bin/python3", os.path.join(source, "tests/webservice_standin.py"),
         "--address", address, "--port", str(port), "--key", os.path.join(work, "standin-key.pem"),
         "--public-key-out", key_out, "--port-file", port_file, "--record", record],
        stdout=subprocess.DEVNULL, env=without_proxies(os.environ))
    port = int(wait_for(lambda: read(port_file), 30, "the stand-in"))
    return process, port, read(key_out)


def run_scene(name, make_scene, body, logs):
    """Runs one end-to-end scenario and gives the test's exit status: 77
    (skipped) when its scene cannot be made here, 1 with the failure and the
    logs that `logs(scene)` names as (title, path) pairs, else 0. The scene is
    closed whatever happens."""
    try:
        scene = make_scene()
    except Skip as reason:
        print(reason)
        return 77
    try:
        body(scene)
    except AssertionError as failure:
        print("FAILED: %s" % failure)
        for title, path in logs(scene):
            print("--- %s ---\n%s" % (title, read(path)))
        return 1
    finally:
        scene.close()
    print("passed: " + name)
    return 0


class LineProcess:
    """A program driven through its input, one command a line, whose output
    lines are collected with the time each came."""

    def __init__(self, name, command, **options):
        self.name = name
        self.process = Process(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, **options)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.process.popen.stdout:
            self.lines.put((time.time(), line.rstrip("\n")))

    def command(self, line):
        self.process.popen.stdin.write(line + "\n")
        self.process.popen.stdin.flush()

    def wait_for(self, prefix, seconds=15):
        """The time and text of the next output line that starts with
        `prefix`; the lines before it are passed over."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                arrival, line = self.lines.get(timeout=0.1)
            except queue.Empty:
                continue
            self.seen.append(line)
            if line.startswith(prefix):
                return arrival, line
        raise AssertionError("%s did not print %r; it printed %s" % (self.name, prefix, self.seen[-20:]))

    def stop(self):
        self.process.stop()
