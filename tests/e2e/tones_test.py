#!/usr/bin/python3
"""The delay figure's reader on recordings made here: a known shift of the
burst pattern comes back, also where a regular 500 ms pattern could not tell
it from a shift 500 ms shorter. The heard shares of the tone and of the
stepped tone, the latter not flattered by a concealment that repeats the
last sound."""

import os
import random
import struct
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tones  # noqa: E402

RATE = tones.SAMPLE_RATE


def pattern_samples(frequency, seed, seconds, stepped=False):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bursts.wav")
        tones.write_bursts(path, frequency, seed, seconds, stepped)
        with wave.open(path) as file:
            expect = (file.getnchannels(), file.getsampwidth(), file.getframerate())
            data = file.readframes(file.getnframes())
    assert expect == (1, 2, RATE), expect
    return struct.unpack("<%dh" % (len(data) // 2), data)


class BurstDelay(unittest.TestCase):
    def test_known_shifts_come_back(self):
        samples = pattern_samples(440, 1, 20)
        own = pattern_samples(660, 2, 20)
        noise = random.Random(7)
        start = 6 * RATE
        for shift_ms in (0, 120, 360, 860, 1400):
            with self.subTest(shift_ms=shift_ms):
                shift = shift_ms * RATE // 1000
                source = samples[start:start + 4 * RATE]
                # What arrives: quieter, noisy, and with the peer's own tone.
                heard = samples[start - shift:start - shift + 4 * RATE]
                sink = [int(0.1 * value + 0.5 * other + noise.gauss(0, 40))
                        for value, other in zip(heard, own[start:start + 4 * RATE])]
                delay, bursts = tones.burst_delay_ms(source, sink, 440)
                self.assertGreaterEqual(bursts, 2)
                self.assertLessEqual(abs(delay - shift_ms), tones.HOP_MS)

    def test_silence_gives_no_delay(self):
        source = pattern_samples(440, 1, 20)[:4 * RATE]
        self.assertEqual(tones.burst_delay_ms(source, [0] * len(source), 440), (None, 0))

    def test_gaps_are_irregular_and_bursts_whole(self):
        pattern = tones.burst_pattern(1)
        gaps = {round(later[0] - earlier[1], 3) for earlier, later in zip(pattern, pattern[1:])}
        self.assertGreater(len(gaps), 3)
        self.assertTrue(all(round(end - start, 3) == tones.BURST_SECONDS for start, end in pattern))
        self.assertNotEqual(pattern, tones.burst_pattern(2))


class SentAndHeard(unittest.TestCase):
    """Six seconds of a pattern as sent, and as a sink hears it."""

    stepped = False

    def setUp(self):
        self.samples = pattern_samples(440, 1, 20, stepped=self.stepped)
        self.start = 6 * RATE
        self.source = self.samples[self.start:self.start + 6 * RATE]

    def arrival(self, delay_ms, later_delay_ms=None):
        """What the sink hears: the source `delay_ms` late, quieter and noisy;
        from 3 s on `later_delay_ms` late where given."""
        noise = random.Random(3)
        heard = []
        for index in range(len(self.source)):
            late = later_delay_ms if later_delay_ms is not None and index >= 3 * RATE else delay_ms
            heard.append(int(0.1 * self.samples[self.start + index - late * RATE // 1000] + noise.gauss(0, 40)))
        return heard


class HeardShare(SentAndHeard):
    """The flood table's figure: how much of the partner's tone is heard."""

    def test_shares(self):
        whole = self.arrival(300)
        # 100 ms of every 400 ms lost: three quarters heard.
        gappy = [0 if index % (RATE * 2 // 5) < RATE // 10 else value for index, value in enumerate(whole)]
        noise = random.Random(5)
        cases = [
            ("whole", whole, 0.95, 1.0),
            ("a quarter lost", gappy, 0.65, 0.85),
            ("delay grows by 100 ms", self.arrival(300, 400), 0.9, 1.0),
            ("silence", [0] * len(self.source), 0.0, 0.0),
            ("noise only", [int(noise.gauss(0, 40)) for _ in self.source], 0.0, 0.05),
        ]
        for name, sink, least, most in cases:
            with self.subTest(name):
                share = tones.heard_share(self.source, sink, 440)
                self.assertGreaterEqual(share, least)
                self.assertLessEqual(share, most)

    def test_each_burst_is_due_at_its_own_arrival_and_heard_only_after_an_outage(self):
        delay_ms, outage_hops = 300, 2 * 1000 // tones.HOP_MS
        sink = self.arrival(delay_ms)
        cut = list(sink)
        cut[:outage_hops * tones.HOP] = [0] * (outage_hops * tones.HOP)
        starts = [first for first, _ in tones.runs(tones.tone_on(self.source, 440))]
        arrivals = tones.burst_arrivals(self.source, cut, 440)
        self.assertGreaterEqual(len(arrivals), 5)
        for (due, length, heard), start in zip(arrivals, starts):
            with self.subTest(due=due):
                self.assertLessEqual(abs((due - start) * tones.HOP_MS - delay_ms), 2 * tones.HOP_MS)
                if due + length <= outage_hops:
                    self.assertEqual(heard, 0)
                elif due >= outage_hops:
                    self.assertGreaterEqual(heard, 0.9 * length)

    def test_a_known_delay_keeps_a_silent_sink_from_matching_later_bursts(self):
        # Silent but for the bursts spoken in the source's last second.
        delay_ms = 300
        sink = self.arrival(delay_ms)
        quiet = (len(self.source) - RATE + delay_ms * RATE // 1000)
        sink[:quiet] = [0] * quiet
        window = self.source[:len(self.source) - RATE]
        self.assertEqual(tones.heard_share(window, sink, 440, shortest_ms=delay_ms - 200, longest_ms=delay_ms + 200), 0)

    def test_no_burst_within_the_sink_gives_none(self):
        self.assertIsNone(tones.heard_share(self.source[:RATE // 10], [0] * (RATE // 10), 440))


class SteppedShare(SentAndHeard):
    """The fault table's second figure: the stepped tone heard at the
    frequency sent, which a concealment repeating the last sound does not
    reach; the steady tone beside it, which it does."""

    DELAY_MS = 300
    LOST_SAMPLES = 60 * RATE // 1000  # one packet
    CONCEALED_SAMPLES = 20 * RATE // 1000  # what is repeated
    stepped = True

    def every_fourth_packet(self, sink, fill):
        """`sink` with every fourth packet's stretch replaced by `fill`(the
        sink so far, the stretch's first index)."""
        lost = list(sink)
        for first in range(0, len(lost) - self.LOST_SAMPLES, 4 * self.LOST_SAMPLES):
            lost[first:first + self.LOST_SAMPLES] = fill(lost, first)
        return lost

    def concealed(self, sink):
        """Each lost packet played as a concealment does: the last 20 ms
        before it, repeated."""
        return self.every_fourth_packet(sink, lambda lost, first: (
            lost[first - self.CONCEALED_SAMPLES:first] * (self.LOST_SAMPLES // self.CONCEALED_SAMPLES)
            if first >= self.CONCEALED_SAMPLES else [0] * self.LOST_SAMPLES))

    def test_shares(self):
        whole = self.arrival(self.DELAY_MS)
        noise = random.Random(5)
        cases = [
            ("whole", whole, 0.95, 1.0),
            ("a quarter silent", self.every_fourth_packet(whole, lambda lost, first: [0] * self.LOST_SAMPLES),
             0.65, 0.85),
            ("a quarter concealed", self.concealed(whole), 0.65, 0.85),
            ("delay grows by 100 ms", self.arrival(self.DELAY_MS, self.DELAY_MS + 100), 0.9, 1.0),
            ("silence", [0] * len(self.source), 0.0, 0.0),
            ("noise only", [int(noise.gauss(0, 40)) for _ in self.source], 0.0, 0.05),
        ]
        for name, sink, least, most in cases:
            with self.subTest(name):
                share = tones.stepped_heard_share(self.source, sink)
                self.assertGreaterEqual(share, least)
                self.assertLessEqual(share, most)

    def test_concealment_flatters_the_tone_but_not_the_steps(self):
        concealed = self.concealed(self.arrival(self.DELAY_MS))
        self.assertGreaterEqual(tones.heard_share(self.source, concealed, 440), 0.95)
        self.assertLessEqual(tones.stepped_heard_share(self.source, concealed), 0.85)

    def test_the_steps_leave_the_tones_bursts_as_they_are(self):
        plain = pattern_samples(440, 1, 20)
        self.assertEqual(tones.runs(tones.tone_on(self.samples, 440)), tones.runs(tones.tone_on(plain, 440)))
        bursts = tones.stepped_bursts(1)
        self.assertGreater(len(bursts), len(tones.burst_pattern(1)) // 2)
        for start, end in bursts:
            clear = (start - tones.STEPPED_BURST_SPACE, end + tones.STEPPED_BURST_SPACE)
            self.assertFalse([burst for burst in tones.burst_pattern(1)
                              if burst[0] < clear[1] and clear[0] < burst[1]], (start, end))

    def test_no_step_comes_back_within_the_steps_a_concealment_covers(self):
        steps = tones.step_sequence(1, 400)
        self.assertTrue(set(steps) <= set(tones.STEP_FREQUENCIES))
        for index in range(1, len(steps)):
            self.assertNotIn(steps[index], steps[max(0, index - tones.STEP_MEMORY):index])


if __name__ == "__main__":
    unittest.main()
