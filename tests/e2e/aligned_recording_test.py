#!/usr/bin/python3
"""Recordings that started at different moments, as their blocks' arrivals
tell, are cut to one window: a burst at one moment stands at one index in
all of them."""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aligned_recording  # noqa: E402

RATE = 8000
BLOCK = 80


def arrivals(start, seconds, late, seed):
    """When each 10 ms block of a recording that began at `start` is read:
    each late by `late` and by a random while of up to 150 ms."""
    chance = random.Random(seed)
    return [(start + (index + 1) * BLOCK / RATE + late + chance.uniform(0, 0.15), (index + 1) * BLOCK)
            for index in range(int(seconds * RATE) // BLOCK)]


class AlignedRecording(unittest.TestCase):
    def test_start_is_told_from_the_arrivals(self):
        for start, late in ((100.0, 0.0), (100.37, 0.002), (99.5, 0.01)):
            with self.subTest(start=start, late=late):
                told = aligned_recording.first_sample_time(arrivals(start, 12, late, 1), RATE)
                self.assertGreaterEqual(told, start + late)
                self.assertLess(told - start - late, 0.005)

    def test_nothing_read_tells_no_start(self):
        self.assertIsNone(aligned_recording.first_sample_time([], RATE))

    def test_one_moment_lands_on_one_index(self):
        moment = 104.0
        starts = (100.0, 100.25, 101.5)
        recordings = []
        for start in starts:
            samples = [0] * (12 * RATE)
            samples[round((moment - start) * RATE)] = 1
            recordings.append((samples, start))
        cut = aligned_recording.aligned(recordings, RATE)
        self.assertEqual([samples.index(1) for samples in cut], [round((moment - 101.5) * RATE)] * 3)
        self.assertEqual({len(samples) for samples in cut}, {round((112.0 - 101.5) * RATE)})


if __name__ == "__main__":
    unittest.main()
