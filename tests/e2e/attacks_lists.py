"""Attack stages against the lists that outside input fills while their
consumer is held: a's manager thread waits on its incoming-call question (the
design's own hold: up to 30 s), and x sends header-only datagrams from a
spoofed range as fast as it goes. Each costs the sender 26 bytes and the
receiver a record: a's resident memory must stay within the incoming list's
bound. attacks.py registers the stages.
"""

import importlib
import re
import time

import acceptance as suite
import admin_stages
import attacks_budget
import thread_costs
from testsupport.harness import expect, wait_for

A = suite.USERS["a"]
MEDIA_BUNDLE = suite.MEDIA_DATATYPES[1]  # a bundle whose frame is no key frame
FLOOD_SECONDS = 12
# The question closes by itself after 30 s; the flood and the look at it
# stay well inside that.
QUESTION_SECONDS = 30
# The strangers' room of the incoming list: at most 16,384 records or 16 MiB,
# each counted at what it costs; header-only records reach the count at about
# 5 MiB. The rest is room for the allocator's arenas and the receivers' own
# buffers. Before the count, the list held about 230 bytes for every one of
# these datagrams: 20,000 a second grew a by 50 MiB in 12 s.
RESIDENT_GROWTH_BOUND = 24 << 20
# The list's own count of what the strangers' room holds.
ROOM_BOUND = 16 << 20
LIST_FULL = "incoming message list full: dropping new messages from the network"
HELD = re.compile(r"%s \(first: code \d+ from [0-9.:]+; (\d+) held, counted at (\d+) bytes\)" % re.escape(LIST_FULL))
RESPONSIVE_SECONDS = 1.0


def attacks():
    """The attack suite's helpers (it imports this module to register the
    stages, so it is looked up when they run)."""
    return importlib.import_module("attacks")


def resident_bytes(pid, field="VmRSS"):
    found = thread_costs.memory_bytes(pid, field)
    if found is None:
        raise AssertionError("no %s for process %d" % (field, pid))
    return found


def reset_peak(pid):
    """Starts the process's peak resident size (VmHWM) anew from now."""
    try:
        with open("/proc/%d/clear_refs" % pid, "w") as refs:
            refs.write("5")
    except (FileNotFoundError, ProcessLookupError):
        raise AssertionError("process %d ended before its peak resident size was reset" % pid)


def free_a(scene):
    """a takes calls again: a call that is still on ends through the
    recorder's failure report, as the recording-failure stage ends one."""
    if scene.call is None or scene.call.ended():
        return
    scene.recorder = attacks().bound_peer(scene, admin_stages.RECORDER)[0]
    scene.admin_peer = scene.admin_peer or scene.recorder  # the stage stops both
    admin_stages.stage_recorder_ends_call(suite, scene)
    scene.recorder = scene.admin_peer = None


def header_only_datagrams(count):
    """Media datagrams whose header gives no payload (the receiver takes a
    header only with a byte after it), each of a number of its own: no
    session opens them, so each is a stranger's record while it waits."""
    return [suite.datagram_header(suite.MEDIA_PACKET, MEDIA_BUNDLE, 40000 + index, int(A["UserNumID"]), 7000 + index,
                                  0, number=1 + index) + b"\0" for index in range(count)]


def stage_header_only_flood_while_held(scene):
    """An administrator (admin-peer) invites a, whose question holds its
    manager thread; meanwhile x sends header-only datagrams from a spoofed
    range at full speed to a's receiver A. a's resident memory stays within
    the incoming list's bound, the list logs one line for the burst, and once
    the question is answered a's bridge answers at once."""
    a = scene.a
    free_a(scene)
    attacks().certify_logins_now(scene)
    peer = admin_stages.start_peer(scene, suite, admin_stages.ADMIN)
    try:
        admin_stages.bind_peer(peer, suite, a)
        display = a.display()
        mark = a.log_mark()
        peer.command("invite 7002")
        peer.wait_for("SENT code=%d" % attacks().INVITATION)
        box = wait_for(lambda: display.find("Question"), QUESTION_SECONDS, "a's question about the peer's call")[0]
        asked = time.time()
        pid = a.program_stat()[0]
        before = resident_bytes(pid)
        reset_peak(pid)
        flood = attacks_budget.spoofed_flood(scene, (A["address"], suite.RECEIVER_A_PORT), attacks_budget.SPOOFED_RATE,
                                             FLOOD_SECONDS, header_only_datagrams(256))
        try:
            time.sleep(FLOOD_SECONDS)
        finally:
            flood.stop()
        peak = max(resident_bytes(pid, "VmHWM"), resident_bytes(pid))
        expect(display.find("Question"), "a's question closed before the flood ended: the thread was not held")
        held_for = time.time() - asked
        admin_stages.click_answer(display, box, yes=False)
        wait_for(lambda: not display.find("Question"), 10, "a's question box to go")
        answered = time.time()
        wait_for(lambda: attacks().timed_login_check(a) < RESPONSIVE_SECONDS, 20, "a's bridge to answer at once")
        backlog = time.time() - answered
    finally:
        peer.stop()
    log = a.log_since(mark)
    growth = peak - before
    held = HELD.search(log)
    print("figure: a's resident memory grew by %.1f MiB (peak %.1f MiB) under %d header-only datagrams a second from "
          "a spoofed range for %d s while its manager thread was held %.1f s (bound %d MiB)" %
          (growth / 2**20, peak / 2**20, attacks_budget.SPOOFED_RATE, FLOOD_SECONDS, held_for,
           RESIDENT_GROWTH_BOUND >> 20))
    if held:
        print("figure: the incoming list held %s records counted at %.1f MiB when it began to drop" %
              (held.group(1), int(held.group(2)) / 2**20))
    print("figure: a's bridge answered at once %.1f s after the question was answered" % backlog)
    expect(held and int(held.group(2)) <= ROOM_BOUND, "a's incoming list did not log what it held when full")
    if not suite.sanitized(scene.build):
        expect(growth <= RESIDENT_GROWTH_BOUND, "a's resident memory grew by %.1f MiB" % (growth / 2**20))
    expect(log.count(LIST_FULL) == 1, "a logged %d lines of a full incoming list for one burst" % log.count(LIST_FULL))


STAGES = [
    ("held-manager-header-flood", "header-only datagrams at full speed while a's manager thread is held",
     stage_header_only_flood_while_held),
]
