#!/usr/bin/python3
"""The threads of a process as the cost figures read them: from /proc, by
the names the threads gave themselves, and summed by name over a window."""

import os
import subprocess
import sys
import threading
import time
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
from thread_costs import (Group, Thread, context_switches, groups, process_in_session, stat_fields,  # noqa: E402
                         threads)

NAPS = 30
SPIN_SECONDS = 0.3


def name_this_thread(name):
    with open("/proc/self/task/%d/comm" % threading.get_native_id(), "w") as comm:
        comm.write(name)


class Worker(threading.Thread):
    """A thread that names itself, does `work` and then waits to be let go,
    so that it is still there when its costs are read."""

    def __init__(self, name, work, release):
        super().__init__(daemon=True)
        self.thread_name, self.work, self.release = name, work, release
        self.done = threading.Event()

    def run(self):
        name_this_thread(self.thread_name)
        self.work()
        self.done.set()
        self.release.wait()


def nap():
    for _ in range(NAPS):
        time.sleep(0.005)


def spin():
    started = time.thread_time()
    while time.thread_time() - started < SPIN_SECONDS:
        pass


class ThreadsOfThisProcess(unittest.TestCase):
    def test_named_threads_are_grouped_with_their_wake_ups_and_cpu(self):
        release = threading.Event()
        workers = [Worker("napper", nap, release), Worker("napper", nap, release), Worker("spinner", spin, release)]
        before, started = threads(os.getpid()), time.monotonic()
        for worker in workers:
            worker.start()
        try:
            for worker in workers:
                self.assertTrue(worker.done.wait(30))
            after, seconds = threads(os.getpid()), time.monotonic() - started
        finally:
            release.set()
        found = {group.name: group for group in groups(before, after, seconds)}
        self.assertEqual(found["napper"].count, 2)
        self.assertGreaterEqual(found["napper"].wake_ups * seconds, 2 * NAPS)
        self.assertEqual(found["spinner"].count, 1)
        # User and system time are whole clock ticks each, cut short.
        tick = 1 / os.sysconf("SC_CLK_TCK")
        self.assertGreaterEqual(found["spinner"].cpu_percent * seconds / 100, SPIN_SECONDS - 2 * tick)
        self.assertGreaterEqual(context_switches(after), context_switches(before) + 2 * NAPS)

    def test_a_process_that_is_gone_has_no_threads(self):
        self.assertEqual(threads(2 ** 22 + 1), {})  # above the kernel's largest process id


class EndedDuringTheRead:
    """A /proc file whose process ended between its open and its read."""

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        return False

    def read(self):
        raise ProcessLookupError(3, "No such process")


class ProcessesThatEndDuringTheScan(unittest.TestCase):
    def test_a_process_is_found_by_its_name_and_session(self):
        # A session of its own: tests run side by side share ours, with other processes of the same name.
        with subprocess.Popen(["sleep", "30"], start_new_session=True) as sleeper:
            try:
                found = process_in_session("sleep", sleeper.pid)
                self.assertIsNotNone(found)
                self.assertEqual(found[0], sleeper.pid)
                self.assertIsNone(process_in_session("sleep", sleeper.pid + 2 ** 22))
            finally:
                sleeper.kill()

    def test_a_process_that_ends_between_open_and_read_counts_as_gone(self):
        real_open = open

        def open_ending_processes(path, *arguments, **options):
            return EndedDuringTheRead() if str(path).startswith("/proc/") else real_open(path, *arguments, **options)

        with mock.patch("builtins.open", open_ending_processes):
            self.assertIsNone(stat_fields(os.getpid()))
            self.assertEqual(threads(os.getpid()), {})
            self.assertIsNone(process_in_session("python3", os.getsid(0)))


class GroupsOverAWindow(unittest.TestCase):
    def test_each_name_sums_what_its_threads_cost_within_the_window(self):
        before = {1: Thread("main", 5.0, 100, 7), 2: Thread("MacVistrel", 1.0, 40, 0),
                  3: Thread("worker", 2.0, 10, 0), 4: Thread("gone", 9.0, 90, 0)}
        after = {1: Thread("main", 5.5, 110, 9),
                 2: Thread("receiver", 1.5, 60, 0),  # named itself within the window
                 3: Thread("worker", 2.0, 30, 0), 5: Thread("worker", 0.5, 20, 0)}  # 5 started within it
        self.assertEqual(groups(before, after, 10), [
            Group("main", 1, 5.0, 1.0), Group("receiver", 1, 5.0, 2.0), Group("worker", 2, 5.0, 4.0)])


if __name__ == "__main__":
    unittest.main()
