"""What a process and its threads have cost, read from /proc, and what each
group of its threads cost over a window, for the figures the end-to-end
scripts print.

Threads are grouped by the name each has in /proc/PID/task/TID/comm: the name
a thread gave itself, else the one it inherited (the process's), so that
threads without a name of their own make one group. A thread's wake-ups are
its voluntary context switches: each is a wait that something ended. Its
involuntary ones, the scheduler taking the processor from it, count among
the process's context switches but are no wake-ups. A thread that ended
within a window is missing from that window's groups.
"""

import collections
import os
import re

from testsupport.harness import read

Thread = collections.namedtuple("Thread", "name cpu_seconds wake_ups preemptions")
# The cost over a window of the `count` threads called `name`: CPU in % of one core, wake-ups a second.
Group = collections.namedtuple("Group", "name count cpu_percent wake_ups")
SWITCHES = re.compile(r"^(voluntary|nonvoluntary)_ctxt_switches:\s+(\d+)$", re.M)


def stat_fields(pid, tid=None):
    """The /proc stat fields after the name of process `pid`, or of its
    thread `tid`; None where it is gone."""
    path = "/proc/%s/stat" % pid if tid is None else "/proc/%s/task/%s/stat" % (pid, tid)
    try:
        return read(path).rsplit(")", 1)[1].split()
    except IndexError:
        return None


def process_in_session(name, session):
    """The id and the stat fields after the name of the process called `name`
    (its /proc comm) in session `session`, or None. Processes come and go
    while /proc is scanned: one that ends meanwhile is passed over."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = stat_fields(entry)
        # After the name: state, parent, group, session (field 6), ...
        if fields and int(fields[3]) == session and read("/proc/%s/comm" % entry).rstrip("\n") == name:
            return int(entry), fields
    return None


def stat_cpu_seconds(fields):
    """User and system time, in seconds, from stat fields after the name;
    0 for None."""
    if fields is None:
        return 0.0
    # utime and stime: fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread(pid, tid):
    """Thread `tid` of process `pid` as it is now; None where it ended."""
    folder = "/proc/%s/task/%s" % (pid, tid)
    switches = dict(SWITCHES.findall(read(folder + "/status")))
    name = read(folder + "/comm").rstrip("\n")
    fields = stat_fields(pid, tid)
    if fields is None or len(switches) != 2 or not name:
        return None
    return Thread(name, stat_cpu_seconds(fields), int(switches["voluntary"]), int(switches["nonvoluntary"]))


def threads(pid):
    """The process's threads of the moment by id; {} where it is gone."""
    try:
        ids = os.listdir("/proc/%s/task" % pid)
    except (FileNotFoundError, ProcessLookupError):
        return {}
    found = {int(tid): thread(pid, tid) for tid in ids}
    return {tid: state for tid, state in found.items() if state is not None}


def context_switches(states):
    """The context switches so far, voluntary or not, of the threads
    `states` (as threads gives them)."""
    return sum(state.wake_ups + state.preemptions for state in states.values())


def groups(before, after, seconds):
    """The cost of each name's threads from `before` to `after`, what threads
    gave `seconds` apart, by name. A thread missing before started within
    the window: all of its cost counts."""
    sums = {}
    for tid, now in after.items():
        then = before.get(tid) or Thread(now.name, 0.0, 0, 0)
        count, cpu, wake_ups = sums.get(now.name, (0, 0.0, 0))
        sums[now.name] = (count + 1, cpu + now.cpu_seconds - then.cpu_seconds, wake_ups + now.wake_ups - then.wake_ups)
    return [Group(name, count, 100 * cpu / seconds, wake_ups / seconds)
            for name, (count, cpu, wake_ups) in sorted(sums.items())]


# The libraries of a GL driver: the dispatch, the Mesa loader and its software driver with LLVM behind it.
GL_DRIVER_LIBRARY = re.compile(r"/(libGL[A-Za-z_]*|libGLX[A-Za-z_]*|libLLVM[^/]*|[a-z0-9]+_dri)\.so[^/]*$")


def memory_bytes(pid, field="VmRSS"):
    """A memory figure of the process's status (VmRSS its resident memory,
    VmHWM the peak of it) in bytes; None where the process is gone."""
    try:
        match = re.search(r"^%s:\s+(\d+) kB$" % field, read("/proc/%s/status" % pid), re.M)
    except ProcessLookupError:
        return None
    return int(match.group(1)) * 1024 if match else None


def gl_driver_libraries(pid):
    """The GL driver's libraries that the process has mapped, by file name."""
    try:
        maps = read("/proc/%s/maps" % pid)
    except ProcessLookupError:
        return []
    paths = {line.split()[-1] for line in maps.splitlines() if len(line.split()) >= 6}
    return sorted(os.path.basename(path) for path in paths if GL_DRIVER_LIBRARY.search(path))
