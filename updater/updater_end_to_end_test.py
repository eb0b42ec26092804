"""Runs qiv-updater on the display of DISPLAY with a stand-in update server on
loopback and a stand-in client, and checks what its bridge answers, what it
fetches, what it starts, what it logs and when its splash window is mapped.

Arguments: the updater program and the stand-in client program. The updater
takes its bridge's fixed port, so this runs in a network namespace of its own.
"""

import http.client
import http.server
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display

BRIDGE_PORT = 62115
ORIGIN = "http://localhost:8080"
SPLASH_TITLE = "Corvane Updater"
SERVER_FILES = "/include/quarnel/core/applets/"
DIST_REQUEST = SERVER_FILES + "signed.host.php?os=macosx"
VERSION_REQUEST = SERVER_FILES + "macosx.version"
CLIENT_START_WAIT_S = 5


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok: " + what)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class UpdateServer:
    """Serves the version file and the distribution description at the
    update server's paths and notes every request."""

    def __init__(self):
        self.files = {}
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = server.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.host = "127.0.0.1:%d" % self.httpd.server_address[1]

    def serve(self, version, dist=b"<distribution os=\"macosx\"/>\n"):
        self.files = {DIST_REQUEST: dist}
        if version is not None:
            self.files[VERSION_REQUEST] = version


class SplashWatcher(threading.Thread):
    """Notes every mapping and unmapping of the splash window as the X server
    reports them, so that even a brief mapping is seen."""

    def __init__(self):
        super().__init__(daemon=True)
        self.screen = display.Display()
        self.screen.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.screen.sync()
        self.events = []

    def run(self):
        while True:
            event = self.screen.next_event()
            # A toolkit that hides a window also sends a copy of the event to
            # the root for a window manager: only the server's own count.
            if event.type not in (X.MapNotify, X.UnmapNotify) or event.send_event:
                continue
            try:
                name = event.window.get_wm_name()
            except Exception:
                continue
            if name in (SPLASH_TITLE, SPLASH_TITLE.encode()):
                self.events.append("map" if event.type == X.MapNotify else "unmap")


def splash_map_state():
    shown = subprocess.run(["xwininfo", "-name", SPLASH_TITLE], capture_output=True, text=True).stdout
    for line in shown.splitlines():
        if "Map State:" in line:
            return line.split(":", 1)[1].strip()
    return None


def ask(path, body, origin=ORIGIN):
    connection = http.client.HTTPConnection("127.0.0.1", BRIDGE_PORT, timeout=60)
    connection.request("POST", path, body=body.encode(), headers={"Origin": origin, "Content-Type": "text/plain"})
    answer = connection.getresponse()
    result = (answer.status, answer.read().decode())
    connection.close()
    return result


def closed_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def expect_in_order(text, entries, what):
    position = 0
    for entry in entries:
        found = text.find(entry, position)
        check(found >= 0, "%s: %r" % (what, entry))
        position = found + len(entry)


class UpdaterRun:
    def __init__(self, updater, standin, work):
        self.work = work
        self.data = os.path.join(work, "shared/AppData/Local/Dalvenor/Vistrel")
        self.log_path = os.path.join(self.data, "qiv-updater.log")
        self.client = os.path.join(work, "Applications/MacVistrel.app/Contents/MacOS/MacVistrel")
        self.record = os.path.join(work, "launches.txt")
        self.standin = standin
        os.makedirs(self.data)
        self.server = UpdateServer()
        self.watcher = SplashWatcher()
        self.watcher.start()
        environment = dict(os.environ,
                           VISTREL_SHARED_ROOT=os.path.join(work, "shared"),
                           VISTREL_USER_ROOT=os.path.join(work, "user"),
                           VISTREL_CLIENT_EXECUTABLE=self.client,
                           VISTREL_UPDATER_ORIGINS=ORIGIN,
                           VISTREL_HTTP_CONNECT_TIMEOUT="2",
                           VISTREL_HTTP_STALL_TIMEOUT="5",
                           STANDIN_CLIENT_RECORD=self.record)
        self.updater = updater
        self.environment = environment
        self.foreign_client = None
        self.foreign_folder = None
        self.output_path = os.path.join(work, "updater.out")
        with open(self.output_path, "w") as output:
            self.process = subprocess.Popen([updater], env=environment, stdout=output, stderr=subprocess.STDOUT)

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as file:
                return file.read()
        except FileNotFoundError:
            return ""

    def launches(self):
        try:
            with open(self.record) as file:
                return [line.split() for line in file.read().splitlines()]
        except FileNotFoundError:
            return []

    def version_body(self, host=None):
        return "http|%s|page|user" % (host or self.server.host)

    def leftover_downloads(self):
        return [name for name in os.listdir(self.data) if name.startswith("tmp.") or name.endswith(".part")]

    def data_files(self):
        """Every file of the data folder with its bytes."""
        files = {}
        for name in os.listdir(self.data):
            with open(os.path.join(self.data, name), "rb") as file:
                files[name] = file.read()
        return files

    def stop(self):
        for launch in self.launches():
            try:
                os.kill(int(launch[0]), signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.foreign_client is not None:
            self.foreign_client.kill()
            self.foreign_client.wait()
            self.foreign_client = None
        if self.foreign_folder is not None:
            shutil.rmtree(self.foreign_folder, ignore_errors=True)
            self.foreign_folder = None
        self.process.kill()
        self.process.wait()

    def output(self):
        with open(self.output_path, errors="replace") as file:
            return file.read()


def starts_with_its_bridge(run):
    check(wait_for(lambda: "Bridge p=%d . " % BRIDGE_PORT in run.log(), 20), "the bridge listens on %d" % BRIDGE_PORT)
    check(run.log().splitlines()[0].endswith("  Initializing qiv-updater..."), "the log starts with its first entry")


def without_display(environment):
    """`environment` as a second terminal has it: no display to open."""
    return {name: value for name, value in environment.items() if name not in ("DISPLAY", "XAUTHORITY")}


def refuses_a_second_copy(run):
    # The first copy's own heartbeat line comes some seconds after its bridge: the snapshot waits for it, so that
    # only the second copy could change what is compared.
    check(wait_for(lambda: "STARTED :: Heart Beat Monitor" in run.log(), 20), "the first updater's start-up is done")
    before = run.data_files()
    refusal = "qiv-updater already runs for this user (process %d); this copy ends." % run.process.pid
    for where, environment in (("on the display", run.environment), ("without a display",
                                                                      without_display(run.environment))):
        second = subprocess.run([run.updater], env=environment, capture_output=True, text=True, timeout=30)
        check(second.returncode == 1, "a second updater of the same user %s ends with status 1 (it ended with %d)"
              % (where, second.returncode))
        check(refusal in second.stderr.splitlines(), "the second updater %s says on standard error which process "
              "runs" % where)
        check(run.data_files() == before, "the second updater %s leaves the data folder's files as they were" % where)
    check(run.process.poll() is None and ask("/bridgetest/", "") == (200, "OK"), "the first updater keeps answering")


def bridge_test_and_other_paths(run):
    check(ask("/bridgetest/", "anything") == (200, "OK"), "/bridgetest/ answers 200")
    check("ProcessBridgeMessage" not in run.log(), "/bridgetest/ writes no log entry")
    check(ask("/other/", "text") == (200, "OK"), "another path answers 200")
    expect_in_order(run.log(), ["START: ProcessBridgeMessage /other/ :::: text", "FINISH: ProcessBridgeMessage "],
                    "another path is logged")


def refuses_other_origins(run):
    entries = run.log().count("START: ProcessBridgeMessage")
    for path in ("/base/", "/versionvalidate/"):
        check(ask(path, run.version_body(), origin="http://elsewhere.example:8080") == (418, "NO"),
              "%s from another origin answers 418" % path)
    check(run.server.requests == [] and run.log().count("START: ProcessBridgeMessage") == entries,
          "a request from another origin reaches nothing")


VERSION_CASES = [
    # (case, installed version file, server's version file, expected answer)
    ("equal files", b"2.8.2.2\n", b"2.8.2.2\n", 200),
    ("different files", b"2.8.2.2\n", b"2.8.3.0\n", 418),
    ("one more newline on the server", b"2.8.2.2", b"2.8.2.2\n", 418),
    ("no installed file", None, b"2.8.3.0\n", 418),
    ("no version file on the server", b"2.8.2.2\n", None, 200),
    ("an empty version file on the server", b"2.8.2.2\n", b"", 200),
]


def install_version(run, content):
    path = os.path.join(run.data, "macosx.version")
    if content is None:
        if os.path.exists(path):
            os.remove(path)
        return
    with open(path, "wb") as file:
        file.write(content)


def compares_versions(run):
    for case, installed, served, expected in VERSION_CASES:
        install_version(run, installed)
        run.server.serve(served)
        run.server.requests.clear()
        check(ask("/versionvalidate/", run.version_body())[0] == expected, "/versionvalidate/, %s: %d" % (case, expected))
        check(run.server.requests == [DIST_REQUEST, VERSION_REQUEST], "%s: both server files fetched" % case)
        check(run.leftover_downloads() == [], "%s: no temporary file left" % case)
    install_version(run, b"2.8.2.2\n")
    check(ask("/versionvalidate/", run.version_body("127.0.0.1:%d" % closed_port()))[0] == 200,
          "/versionvalidate/ with the server unreachable answers 200")
    check(run.leftover_downloads() == [], "an unreachable server leaves no temporary file")


def keeps_shared_files_safe(run):
    outside = os.path.join(run.work, "outside.txt")
    with open(outside, "w") as file:
        file.write("untouched")
    dist_path = os.path.join(run.data, "dist.xml")
    os.remove(dist_path)
    os.symlink(outside, dist_path)
    run.server.serve(b"2.8.2.2\n", dist=b"A" * 100000 + b"\n")
    before = len(run.log())
    check(ask("/versionvalidate/", run.version_body())[0] == 200, "/versionvalidate/ with a planted link answers 200")
    with open(outside) as file:
        check(file.read() == "untouched", "a link in place of dist.xml is not followed")
    status = os.lstat(dist_path)
    check(stat.S_ISREG(status.st_mode) and stat.S_IMODE(status.st_mode) == 0o600, "dist.xml is an owner-only file")
    with open(dist_path, "rb") as file:
        check(len(file.read()) == 100001, "dist.xml holds the whole description")
    added = run.log()[before:]
    check("Dist Info" in added and "A" * 4096 in added and "A" * 4097 not in added,
          "the log copies only the beginning of the description")


def refuses_base_without_client(run):
    # Until it is first shown the frame may not even have a window on the display.
    check(run.watcher.events == [] and splash_map_state() in (None, "IsUnMapped"),
          "without a /base/ request the splash was never mapped")
    run.server.serve(b"2.8.2.2\n")
    before = len(run.log())
    body = run.version_body()
    check(ask("/base/", body) == (418, "NO"), "/base/ without a client executable answers 418")
    added = run.log()[before:]
    expect_in_order(added, [
        "START: ProcessBridgeMessage /base/ :::: " + body,
        "CheckVersionAndRunByServer [STEP 1]",
        "Progressing splash screen open request ...",
        "localVersion : 2.8.2.2",
        "INFO: The application main path [%s] does NOT exist. So, create it.\n" % run.client,
        "localVersion : 2.8.2.2",
        "CheckVersionAndRunByServer [STEP 2]",
        "CheckVersionAndRunByServer [STEP 3]",
        "ERROR: orvik client %s does NOT exist.\n" % run.client,
        "Progressing splash screen close request ....",
        "CheckVersionAndRunByServer [STEP 4]",
        " --! Error :: CheckVersionAndRun() ",
        "ERROR: In CBrowserBridge::ProcessMessage(), StartOrvikClient failed.\n",
        "FINISH: ProcessBridgeMessage ",
    ], "/base/ without a client logs")
    check("[STEP 3.1]" not in added, "nothing is started")
    check(wait_for(lambda: run.watcher.events == ["map", "unmap"], 3), "the splash was opened and closed")


BAD_BODIES = [
    ("three fields", "http|{host}|page"),
    ("three fields after an empty last one", "http|{host}|page|"),
    ("the scheme HTTP", "HTTP|{host}|page|user"),
    ("the host abcd", "http|abcd|page|user"),
    ("the host undefined", "http|undefined|page|user"),
    ("a host with @", "http|user@{host}|page|user"),
    ("a host with /", "http|{host}/x|page|user"),
    ("a host with ?", "http|{host}?x|page|user"),
    ("a host with a blank", "http|{host} x|page|user"),
]


def refuses_bad_bodies(run):
    install_client(run)
    run.server.requests.clear()
    for case, body in BAD_BODIES:
        for path in ("/base/", "/versionvalidate/"):
            check(ask(path, body.format(host=run.server.host)) == (418, "NO"), "%s with %s answers 418" % (path, case))
    check(run.server.requests == [], "bad bodies fetch nothing")
    check(run.launches() == [], "bad bodies start nothing")


def install_client(run):
    os.makedirs(os.path.dirname(run.client))
    shutil.copy(run.standin, run.client)


def another_users_client_runs(run):
    """The client's program run by another user (nobody): it is theirs, and
    this user's "/base/" must still start a client of its own."""
    run.foreign_folder = tempfile.mkdtemp()
    os.chmod(run.foreign_folder, 0o755)
    program = os.path.join(run.foreign_folder, "MacVistrel")
    shutil.copy(run.standin, program)
    os.chmod(program, 0o755)
    environment = {key: value for key, value in os.environ.items() if key != "STANDIN_CLIENT_RECORD"}
    run.foreign_client = subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", program],
                                          env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def runs_as_nobody():
        try:
            executable = os.readlink("/proc/%d/exe" % run.foreign_client.pid)
            return executable == program and os.stat("/proc/%d" % run.foreign_client.pid).st_uid != os.getuid()
        except OSError:
            return False
    check(wait_for(runs_as_nobody, 5), "another user's client runs")


STARTED_LINE = "INFO: Run orvik client successfully.\n"
FOUND_RUNNING_LINE = "INFO: orvik client already runs (process %s); nothing was started.\n"


def starts_the_client_once(run):
    events = len(run.watcher.events)
    log_before = len(run.log())
    answers = {}
    answered_after = {}

    def send(name):
        sent = time.monotonic()
        answers[name] = ask("/base/", run.version_body())
        answered_after[name] = time.monotonic() - sent

    first = threading.Thread(target=send, args=("first",))
    first.start()
    time.sleep(0.2)
    second = threading.Thread(target=send, args=("second",))
    second.start()
    mapped_while_waiting = False
    # The splash shows from before the launch until the wait after it ends; a loaded machine may start the
    # stand-in client late in that wait, so its record is not waited for here.
    while first.is_alive():
        if splash_map_state() == "IsViewable":
            mapped_while_waiting = True
        time.sleep(0.1)
    second.join()
    check(answers == {"first": (200, "OK"), "second": (200, "OK")}, "two /base/ requests at once both answer 200")
    check(answered_after["first"] >= CLIENT_START_WAIT_S, "the first answer comes after the wait")
    launches = run.launches()
    check(len(launches) == 1, "the client was started once")
    check(launches[0][1:] == ["[MacVistrel]", "[]"], "the client gets its name and one empty argument")
    check(mapped_while_waiting, "the splash is mapped while the client starts")
    # Requests run one at a time: the second shows the splash only after the
    # first hid it.
    check(wait_for(lambda: run.watcher.events[events:] == ["map", "unmap"] * 2, 3),
          "each request shows and hides the splash once")
    check(splash_map_state() == "IsUnMapped", "the splash is unmapped after the wait")

    # The second request came while the first one's client ran.
    added = run.log()[log_before:]
    found_running = FOUND_RUNNING_LINE % launches[0][0]
    check(added.count(STARTED_LINE) == 1 and added.count(found_running) == 1,
          "the log tells the start from the client found running")

    log_before = len(run.log())
    check(ask("/base/", run.version_body()) == (200, "OK"), "/base/ while the client runs answers 200")
    check(len(run.launches()) == 1, "nothing more is started while the client runs")
    added = run.log()[log_before:]
    check(found_running in added and STARTED_LINE not in added, "the log says the client was found running")


def restarts_an_ended_client(run):
    client_pid = int(run.launches()[0][0])
    os.kill(client_pid, signal.SIGTERM)
    check(wait_for(lambda: not os.path.exists("/proc/%d" % client_pid), 3), "the ended client is reaped")
    log_before = len(run.log())
    check(ask("/base/", run.version_body()) == (200, "OK"), "/base/ after the client ended answers 200")
    check(len(run.launches()) == 2, "an ended client is started again")
    check(STARTED_LINE in run.log()[log_before:], "the log says the client was started")


END_LINES = ["INFO: signal %d, qiv-updater ends: stopping the bridge.", "Browser Bridge stopped.",
             "INFO: qiv-updater ended."]


def base_request_under_way(run):
    """A "/base/" request that has started the client and is waiting for it
    to come up; gives its thread and where its answer will be."""
    for launch in run.launches():
        try:
            os.kill(int(launch[0]), signal.SIGKILL)
        except ProcessLookupError:
            pass
        wait_for(lambda: not os.path.exists("/proc/%s" % launch[0]), 3)
    launched = len(run.launches())
    answer = []
    request = threading.Thread(target=lambda: answer.append(ask("/base/", run.version_body())))
    request.start()
    check(wait_for(lambda: len(run.launches()) > launched, 10), "a /base/ request has started the client")
    return request, answer


def ends_in_order_on_sigterm(run):
    check(run.process.poll() is None, "the updater keeps running")
    request, answer = base_request_under_way(run)
    run.process.send_signal(signal.SIGTERM)
    request.join()
    check(answer == [(200, "OK")], "the request under way at SIGTERM is answered")
    try:
        status = run.process.wait(10)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "SIGTERM ends the updater with status 0")
    log = run.log()
    expect_in_order(log, [END_LINES[0] % signal.SIGTERM, "FINISH: ProcessBridgeMessage "] + END_LINES[1:],
                    "the end waits for the request")
    check(log.rstrip("\n").endswith(END_LINES[-1]), "the end's line is the log's last")


def ends_at_once_on_a_second_signal(run):
    starts_with_its_bridge(run)
    install_client(run)
    run.server.serve(b"2.8.2.2\n")
    request, _ = base_request_under_way(run)
    run.process.send_signal(signal.SIGINT)
    check(wait_for(lambda: END_LINES[0] % signal.SIGINT in run.log(), 5), "SIGINT starts the orderly end")
    run.process.send_signal(signal.SIGTERM)
    try:
        status = run.process.wait(2)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 128 + signal.SIGTERM, "a second signal ends the updater at once, status 128 + its number")
    check(END_LINES[-1] not in run.log(), "the orderly end did not finish")
    request.join()


def main():
    updater, standin = sys.argv[1:3]
    status = run_scenario(updater, standin, (
        starts_with_its_bridge, refuses_a_second_copy, bridge_test_and_other_paths, refuses_other_origins,
        compares_versions, keeps_shared_files_safe, refuses_base_without_client, refuses_bad_bodies,
        another_users_client_runs, starts_the_client_once, restarts_an_ended_client, ends_in_order_on_sigterm))
    return status or run_scenario(updater, standin, (ends_at_once_on_a_second_signal,))


def run_scenario(updater, standin, steps):
    """Runs `steps` on one updater of its own; gives the test's exit status."""
    work = tempfile.mkdtemp()
    run = UpdaterRun(updater, standin, work)
    try:
        for step in steps:
            step(run)
        run.stop()
        findings = [line for line in run.output().splitlines() if "Sanitizer" in line or "runtime error" in line]
        check(findings == [], "no sanitizer findings")
        return 0
    except Failure as failure:
        print("FAILED: %s\n--- updater log (end) ---\n%s\n--- updater output ---\n%s"
              % (failure, run.log()[-4000:], run.output()))
        return 1
    finally:
        run.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
