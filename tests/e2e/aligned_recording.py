"""Sound devices of several sound servers recorded over one window of time.

A recorder's first sample is taken some unknown while after its process
starts, and that while differs from recorder to recorder by up to hundreds of
milliseconds on a busy machine: two recordings started "at once" do not
start at the same moment, and a delay read between them moves with that.
So each recorder's output is read as it comes, with small fragments, and the
moment of its first sample is told from the arrivals: where a block that
ends with sample N is read at time t, the first sample was taken no later
than t - N / rate, and the least of these over the whole recording is the
start, late by the shortest delivery seen. All recordings are then cut to the moment the last one
started and to the shortest one's end.
"""

import os
import struct
import subprocess
import threading
import time

from testsupport.harness import Process

FRAGMENT_MS = 10
SAMPLE_BYTES = 2


def first_sample_time(arrivals, rate):
    """The moment of the first sample, from (time read, samples read so far)
    pairs; None before anything came."""
    return min((when - count / rate for when, count in arrivals if count), default=None)


def aligned(recordings, rate):
    """The (samples, first sample time) recordings cut to a common window:
    each starts at the latest start and is as long as the shortest."""
    common_start = max(start for _, start in recordings)
    cut = [samples[round((common_start - start) * rate):] for samples, start in recordings]
    length = min(len(samples) for samples in cut)
    return [samples[:length] for samples in cut]


class DeviceRecorder:
    """One device of one sound server, read as it comes: 8,000 Hz mono
    16-bit samples and the arrival of each block."""

    def __init__(self, namespace, environment, device, rate):
        self.rate = rate
        self.process = Process(["ip", "netns", "exec", namespace, "parec", "--device=" + device, "--raw",
                                "--format=s16le", "--rate=%d" % rate, "--channels=1",
                                "--latency-msec=%d" % FRAGMENT_MS],
                               env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.arrivals = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        pipe = self.process.popen.stdout.fileno()
        while True:
            block = os.read(pipe, 4096)
            if not block:
                return
            now = time.monotonic()
            self.data += block
            self.arrivals.append((now, len(self.data) // SAMPLE_BYTES))

    def stop(self):
        """The samples and the moment of the first one."""
        self.process.stop()
        self.reader.join(5)
        count = len(self.data) // SAMPLE_BYTES
        samples = struct.unpack("<%dh" % count, self.data[:count * SAMPLE_BYTES])
        return samples, first_sample_time(self.arrivals, self.rate)


class TogetherRecording:
    """Each (namespace, sound environment, device) recorded from now until
    stop(); the recorders' processes are added to `processes`, which a
    failure's clean-up stops."""

    def __init__(self, devices, rate, processes):
        self.recorders = [DeviceRecorder(namespace, environment, device, rate)
                          for namespace, environment, device in devices]
        self.rate = rate
        processes.extend(recorder.process for recorder in self.recorders)

    def stop(self):
        """The recordings' samples in the order of the devices, cut to one
        common window, and the wall-clock time of that window's first sample
        (None, and the recordings uncut, where one of them got nothing)."""
        recordings = [recorder.stop() for recorder in self.recorders]
        if any(start is None for _, start in recordings):
            return [samples for samples, _ in recordings], None
        common_start = max(start for _, start in recordings)
        return aligned(recordings, self.rate), common_start + time.time() - time.monotonic()


def record_together(devices, seconds, rate, processes):
    """Records each (namespace, sound environment, device) for `seconds`
    over one common window; gives their samples in that order (see
    TogetherRecording)."""
    recording = TogetherRecording(devices, rate, processes)
    time.sleep(seconds)
    return recording.stop()[0]
