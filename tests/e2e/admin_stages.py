"""Stages of the acceptance suite for ring tones, administrators' barge-ins
and a recorder's failure, on a call of their own once the other stages' calls
are over: b calls a, whose user type asks before it takes a call. The test peer admin-peer, in the web namespace, plays
the administrator (user type 3) and the recorder (34).

The driver hands its own module to `steps`: the stages use its users, texts,
sound helpers and scene.
"""

import functools
import os
import struct
import subprocess
import time

import tones
from testsupport.harness import LineProcess, Process, expect, run, wait_for

ADMIN = {"UserName": "adminpeer", "UserNumID": "5201", "TypeOfUser": "3",
         "TrafficFogKey": "adminpeer-fog-Qe41Rv"}
RECORDER = {"UserName": "recorderpeer", "UserNumID": "5202", "TypeOfUser": "34",
            "TrafficFogKey": "recorder-fog-Jn62Ws"}
BARGE_IN_REQUEST = 150
CRITICAL_RECORDING_FAILED = 88
SERVER_ERROR_TEXT = 142
CLOSE_SESSION = 139

# The callee keeps the question open this long, so that the caller rings at
# least twice.
QUESTION_OPEN_SECONDS = 4.5
RING_PERIOD_SECONDS = 3
AFTER_ANSWER_SECONDS = 2
# Where "Yes" (left) and "No" (right) are, from the box's centre line and
# foot: two buttons of about 85 x 34 pixels side by side, each with a border
# of 5.
BUTTON_FROM_CENTRE = 50
BUTTON_FROM_FOOT = 22
# Windows of 50 ms: a tone is there when its amplitude in a window reaches
# this share of full scale (ring.wav is made at 0.4).
WINDOW = 400
TONE_PRESENT = 0.05

QUESTION_LINE = "OrvikCommon::showMessage [START] timeout=30000  msg=Incoming Call from %s \r   Accept or reject  ? . "
BARGE_IN_TITLE = "Supervisor joins the call"
SHOW_LINE = "OrvikCommon::showMessage [START] timeout=5000  msg=%s . "
PROMPT_TONE = 1600
PROMPT_SECONDS = 4
PROMPT_PORT = 8090
PROMPT_RECORDING_SECONDS = 2.5
PROMPT_DOWNLOADED = "Download audio barge in prompt successfully."
PROMPT_FINISHED = "  FINISH .....BARGEIN_MSG_TYPE_PRERECORD_AUDIO...  "
RECORDING_FAILURE = "Recording storage lost"
RECORDING_FAILURE_TAKEN = "  SESSION_CRITICAL_RECORDING_FAILED : %s  Sender_ID="
SERVER_ERROR_SHOWN = "OrvikCommon::showMessage [START] timeout=20000  msg=%s . "
CLOSE_RECEIVED = "RORVIKMSG_CLOSE_SESSION : terminationTag = TERMINATION_STATUS_FINISHED "
CLOSE_PAUSE_SECONDS = 0.5


def barge_in_text(message_type, audience, seconds, title, address=""):
    """A barge-in control text; fields 0, 1 and 5 are not read."""
    return "0|0|%d|%d|%d|0|%s|Listen in|%s" % (message_type, audience, seconds, title, address)


# Sound on a client's speaker.

class SinkRecording:
    """What a client's speaker plays, from now until `samples`."""

    def __init__(self, scene, client):
        self.path = os.path.join(client.folder, "speaker-%d.raw" % time.time_ns())
        self.started = time.time()
        self.recorder = Process(["ip", "netns", "exec", client.namespace, "parecord", "--device=speaker.monitor",
                                 "--raw", "--format=s16le", "--rate=%d" % tones.SAMPLE_RATE, "--channels=1", self.path],
                                env=client.sound_environment(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        scene.processes.append(self.recorder)

    def samples(self):
        self.recorder.stop()
        with open(self.path, "rb") as file:
            data = file.read()
        return struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])


def tone_windows(samples, frequency):
    """Start times (s from the recording's start) of the 50 ms windows that
    carry `frequency`."""
    times = []
    for start in range(0, len(samples) - WINDOW + 1, WINDOW):
        power = tones.goertzel_power(samples[start:start + WINDOW], frequency)
        amplitude = 2 * max(power, 0) ** 0.5 / WINDOW / 32768
        if amplitude >= TONE_PRESENT:
            times.append(start / tones.SAMPLE_RATE)
    return times


def onsets(times, gap=1.0):
    """The first window of each run of windows less than `gap` apart: one
    per play of ring.wav, whose two bursts are 0.2 s apart."""
    return [t for index, t in enumerate(times) if index == 0 or t - times[index - 1] >= gap]


# The test peer and the callee's screen.

def start_peer(scene, suite, user):
    """admin-peer in the web namespace, logged in as `user`."""
    peer = LineProcess(user["UserName"], [
        "ip", "netns", "exec", scene.network.names["web"], scene.admin_peer_program,
        "--service", suite.WEB_ADDRESS + ":80", "--service-key-file", os.path.join(scene.work, "standin-public.txt"),
        "--user", user["UserName"], "--type", user["TypeOfUser"],
        "--log", os.path.join(scene.work, user["UserName"] + ".log")])
    scene.processes.append(peer.process)
    peer.wait_for("LOGGED IN user=%s " % user["UserName"], 30)
    return peer


def bind_peer(peer, suite, client):
    user = client.user
    peer.command("connect %s %d" % (user["address"], suite.RECEIVER_A_PORT))
    peer.wait_for("BOUND id=%s user=%s " % (user["UserNumID"], user["UserName"]), 15)


def click_answer(display, box, yes):
    """Clicks the question box's "Yes" or "No", the first and the second of
    the two buttons centred at its foot."""
    def xdotool(*arguments):
        return subprocess.run(["ip", "netns", "exec", display.namespace, "xdotool", *arguments],
                              env=display.environment, stdout=subprocess.PIPE, text=True, check=True).stdout

    shell = xdotool("getwindowgeometry", "--shell", str(box))
    geometry = {name: int(value) for name, value in (line.split("=") for line in shell.split()) if value.isdigit()}
    x = geometry["X"] + geometry["WIDTH"] // 2 + (-BUTTON_FROM_CENTRE if yes else BUTTON_FROM_CENTRE)
    y = geometry["Y"] + geometry["HEIGHT"] - BUTTON_FROM_FOOT
    xdotool("mousemove", "--sync", str(x), str(y), "click", "1")


def wait_for_line(client, text, seconds, since):
    """The time at which `text` is first seen in the client's log after the
    mark `since`, looked for every 20 ms."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if text in client.log_since(since):
            return time.time()
        time.sleep(0.02)
    raise AssertionError("timed out waiting for %s's log: %r" % (client.side, text))


# The stages.

def stage_ring(suite, scene):
    """b calls a: a's question box rings once on a's speaker, b's speaker
    rings every 3 s until a answers."""
    a, b, ua, ub = scene.a, scene.b, suite.USERS["a"], suite.USERS["b"]
    registrations = len(scene.requests("UserHostInfosRegistration", ua))
    for client in (a, b):
        client.put_log_aside()
        client.launch()
    for client in (a, b):
        status, body = client.bridge("/101/", suite.login_text(client.user))
        expect(status == "HTTP/1.1 200 OK" and body == "OK", "%s's second login was answered %r %r" %
               (client.side, status, body))
    registration = wait_for(lambda: scene.requests("UserHostInfosRegistration", ua)[registrations:], 60,
                            "a's host registration after its second login")[0]
    users = suite.standin_users()
    for peer in (ADMIN, RECORDER):
        users[peer["UserName"]] = dict(peer, CertificateUserLoginTime=str(int(time.time())))
    scene.configure_standin({"host_lists": {ua["UserNumID"]: registration["hosts"]}, "users": users,
                             "reports": suite.standin_reports(ub, ua)})
    wait_for(lambda: b.bridge("/102/", ub["UserName"])[0] == "HTTP/1.1 200 OK", 30, "b's login")

    display = a.display()
    recordings = {client.side: SinkRecording(scene, client) for client in (a, b)}
    status, body = b.bridge("/113/", suite.call_request_text(ub, ua))
    expect(status == "HTTP/1.1 200 OK", "b's call was answered %r %r" % (status, body))
    box = wait_for(lambda: display.find("Question"), 30, "a's question box")[0]
    with open(a.log, "rb") as log:  # as written: text reads turn its "\r" into a line end
        expect((QUESTION_LINE % ub["Name"]).encode() in log.read(), "a did not ask about a call from %s" % ub["Name"])
    opened = time.time()
    time.sleep(max(0.0, opened + QUESTION_OPEN_SECONDS - time.time()))
    click_answer(display, box, yes=True)
    answered = time.time()
    for client in (a, b):
        client.wait_for_log(suite.CALL_STATE_ON, 30)
    time.sleep(max(0.0, answered + AFTER_ANSWER_SECONDS - time.time()))

    samples = {side: recording.samples() for side, recording in recordings.items()}
    opened_at = {side: opened - recording.started for side, recording in recordings.items()}
    answered_at = {side: answered - recording.started for side, recording in recordings.items()}
    # Sample 0 comes a little after the recorder's start: allow for it.
    slack = 0.6

    callee = tone_windows(samples["a"], suite.RING_TONE)
    expect([t for t in callee if opened_at["a"] - slack <= t <= answered_at["a"]],
           "a's speaker did not ring while the question was open (%.1f s to %.1f s): rings at %s" %
           (opened_at["a"], answered_at["a"], onsets(callee)))
    expect(all(t <= answered_at["a"] + slack for t in onsets(callee)),
           "a's speaker began a ring after the answer at %.1f s: rings at %s" % (answered_at["a"], onsets(callee)))

    caller = onsets(tone_windows(samples["b"], suite.RING_TONE))
    before_answer = [t for t in caller if t <= answered_at["b"]]
    expect(len(before_answer) >= 2, "b's speaker rang %d times before the answer at %.1f s: rings at %s" %
           (len(before_answer), answered_at["b"], caller))
    periods = [later - earlier for earlier, later in zip(before_answer, before_answer[1:])]
    expect(all(abs(period - RING_PERIOD_SECONDS) <= 0.5 for period in periods),
           "b rang at %s: not every %d s" % (caller, RING_PERIOD_SECONDS))
    expect(all(t <= answered_at["b"] + slack for t in caller),
           "b's speaker rang after the answer at %.1f s: rings at %s" % (answered_at["b"], caller))


def stage_text_barge_in(suite, scene, title=BARGE_IN_TITLE):
    """The administrator's text barge-in for both parties, sent to b, shows
    on both sides. An administrator already bound to b (scene.admin_peer)
    sends it. Gives the seconds from the administrator's send to b's showing
    it."""
    if getattr(scene, "admin_peer", None) is None:
        scene.admin_peer = start_peer(scene, suite, ADMIN)
        bind_peer(scene.admin_peer, suite, scene.b)
    marks = {client.side: client.log_mark() for client in (scene.a, scene.b)}
    sent = time.time()
    scene.admin_peer.command("send %d %s" % (BARGE_IN_REQUEST, barge_in_text(1, 3, 5, title)))
    scene.admin_peer.wait_for("SENT code=%d" % BARGE_IN_REQUEST)
    acted = wait_for_line(scene.b, SHOW_LINE % title, 15, marks[scene.b.side]) - sent
    scene.a.wait_for_log(SHOW_LINE % title, 15, marks[scene.a.side])
    return acted


def serve_prompt(suite, scene):
    """A sox-made prompt served over HTTP in the web namespace; gives its
    address."""
    folder = os.path.join(scene.work, "prompts")
    os.makedirs(folder)
    run("sox", "-n", "-r", "8000", "-c", "1", "-b", "16", os.path.join(folder, "prompt.wav"), "synth",
        str(PROMPT_SECONDS), "sine", str(PROMPT_TONE), "vol", "0.5")
    scene.processes.append(Process(
        ["ip", "netns", "exec", scene.network.names["web"], "/usr/bin/python3", "-m", "http.server", "--bind",
         suite.WEB_ADDRESS, "--directory", folder, str(PROMPT_PORT)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    address = "http://%s:%d/prompt.wav" % (suite.WEB_ADDRESS, PROMPT_PORT)
    wait_for(lambda: scene.b.inside("curl", "-sf", "-o", "/dev/null", "--noproxy", "*", address,
                                    check=False).returncode == 0, 15, "the prompt's server")
    return address


def stage_prompt_barge_in(suite, scene):
    """A recorded barge-in for the other party, sent to b (whose user type
    hears prompts): b downloads the prompt and plays it into the call, and
    a's speaker carries it."""
    a, b = scene.a, scene.b
    address = serve_prompt(suite, scene)
    scene.admin_peer.command("send %d %s" % (BARGE_IN_REQUEST, barge_in_text(2, 2, PROMPT_SECONDS, "Notice",
                                                                             address)))
    b.wait_for_log(PROMPT_DOWNLOADED, 15)
    recording = SinkRecording(scene, a)
    time.sleep(PROMPT_RECORDING_SECONDS)
    samples = recording.samples()
    heard = len(tone_windows(samples, PROMPT_TONE)) * WINDOW / tones.SAMPLE_RATE
    expect(heard >= PROMPT_RECORDING_SECONDS / 2, "a's speaker carried the %d Hz prompt for %.2f s of %.1f s" %
           (PROMPT_TONE, heard, PROMPT_RECORDING_SECONDS))
    # The call goes on once the prompt is over.
    b.wait_for_log(PROMPT_FINISHED, PROMPT_SECONDS + 10)


def stage_recorder_ends_call(suite, scene, text=RECORDING_FAILURE):
    """The recorder tells b that its recording failed with `text`: b shows
    the text and sends it to a (142), reports err_badnet, and closes the call
    500 ms later; both sides end the call. A recorder already bound to b
    (scene.recorder) sends it. Gives the seconds from the recorder's send to
    b's taking it."""
    a, b, ua, ub = scene.a, scene.b, suite.USERS["a"], suite.USERS["b"]
    recorder = getattr(scene, "recorder", None)
    if recorder is None:
        recorder = start_peer(scene, suite, RECORDER)
        bind_peer(recorder, suite, b)
    reports_before = len(scene.session_reports())
    # An earlier call's end may have left the same lines: only the new count.
    logged = {client.side: client.log_mark() for client in (a, b)}
    # Taken before the command: b may answer before this script reads the
    # recorder's "SENT" line.
    sent = time.time()
    recorder.command("send %d %s" % (CRITICAL_RECORDING_FAILED, text))
    recorder.wait_for("SENT code=%d" % CRITICAL_RECORDING_FAILED)
    acted = wait_for_line(b, RECORDING_FAILURE_TAKEN % text, 10, logged[b.side]) - sent
    b.wait_for_log(" ERROR::_SERVER_ = %s  -- " % text, 10, logged[b.side])
    for client in (b, a):
        client.wait_for_log(SERVER_ERROR_SHOWN % text, 10, logged[client.side])
    a.wait_for_log(CLOSE_RECEIVED, 10, logged[a.side])
    wait_for(lambda: [text for text in scene.session_reports()[reports_before:] if "status=err_badnet" in text and
                      "local_user_id=%s" % ub["UserName"] in text], 15, "b's err_badnet report")

    def to_a():
        return [d for d in suite.capture.between(scene.datagrams(), ub["address"], ua["address"]) if d.time >= sent]

    # The capture is written a little after the fact.
    wait_for(lambda: {SERVER_ERROR_TEXT, CLOSE_SESSION} <= {d.code for d in to_a()}, 5,
             "b's error text and CLOSE to a in the capture")
    texts = [d.time for d in to_a() if d.code == SERVER_ERROR_TEXT]
    closes = [d.time for d in to_a() if d.code == CLOSE_SESSION]
    expect(min(closes) - min(texts) >= CLOSE_PAUSE_SECONDS, "b's CLOSE came %.3f s after its error text" %
           (min(closes) - min(texts)))
    for client in (a, b):
        client.wait_for_log(suite.STATISTICS_END, 15, logged[client.side])
    recorder.stop()
    if getattr(scene, "admin_peer", None) is not None:
        scene.admin_peer.stop()
    return acted


def steps(suite):
    """The stages, in their order, as the driver lists them."""
    return [("admin", name, functools.partial(stage, suite)) for name, stage in (
        ("b's call to a rings on both sides until a answers", stage_ring),
        ("a text barge-in shows on both sides", stage_text_barge_in),
        ("a prompt barge-in is heard by the other party", stage_prompt_barge_in),
        ("the recorder's failure ends the call", stage_recorder_ends_call),
    )]
