"""Tone bursts for the clients' microphones and what the suite reads from
recordings of them: the power at one frequency (Goertzel), the delay of a
burst pattern between two recordings and the share of the bursts heard.

The bursts are 250 ms long and the gaps between them irregular (250 to
1,000 ms, from a seeded sequence), so that noise suppression keeps them and a
pattern seen through a delay of several hundred milliseconds matches the
source at one offset only.
"""

import math
import random
import statistics
import struct
import wave

SAMPLE_RATE = 8000
BURST_SECONDS = 0.25
GAPS_SECONDS = (0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0)
PATTERN_SECONDS = 20  # then the pattern repeats: longer than any delay looked for
AMPLITUDE = 0.5

# Envelope blocks: 10 ms of samples every 5 ms.
BLOCK = SAMPLE_RATE // 100
HOP = BLOCK // 2
HOP_MS = 1000 * HOP // SAMPLE_RATE


def burst_pattern(seed):
    """One period of (start, end) seconds of the bursts."""
    choices = random.Random(seed)
    bursts = []
    start = 0.0
    while start + BURST_SECONDS <= PATTERN_SECONDS:
        bursts.append((start, start + BURST_SECONDS))
        start += BURST_SECONDS + choices.choice(GAPS_SECONDS)
    return bursts


def write_bursts(path, frequency, seed, seconds):
    """A 16-bit mono WAV file of `seconds` seconds: the seeded burst pattern
    of `frequency`, repeated."""
    period = [0] * (PATTERN_SECONDS * SAMPLE_RATE)
    for start, end in burst_pattern(seed):
        for index in range(int(start * SAMPLE_RATE), int(end * SAMPLE_RATE)):
            period[index] = int(AMPLITUDE * 32767 * math.sin(2 * math.pi * frequency * index / SAMPLE_RATE))
    data = struct.pack("<%dh" % len(period), *period)
    with wave.open(path, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(SAMPLE_RATE)
        for _ in range(max(1, math.ceil(seconds / PATTERN_SECONDS))):
            file.writeframes(data)


def goertzel_power(samples, frequency):
    coefficient = 2 * math.cos(2 * math.pi * frequency / SAMPLE_RATE)
    previous = before = 0.0
    for sample in samples:
        previous, before = sample + coefficient * previous - before, previous
    return previous * previous + before * before - coefficient * previous * before


def tone_powers(samples, frequency):
    """Per hop, the power of the tone of `frequency` in the block there."""
    return [goertzel_power(samples[start:start + BLOCK], frequency)
            for start in range(0, len(samples) - BLOCK + 1, HOP)]


def tone_on(samples, frequency, floor=0.0):
    """Per hop, whether the tone of `frequency` sounds: power within 15 dB of
    the recording's loudest block and above `floor`."""
    powers = tone_powers(samples, frequency)
    threshold = max(max(powers, default=0) / 10 ** 1.5, floor)
    return [threshold > 0 and power >= threshold for power in powers]


def runs(on):
    """(first, after last) hop of each stretch where the tone sounds."""
    stretches = []
    for index, sounds in enumerate(on):
        if sounds and (index == 0 or not on[index - 1]):
            stretches.append([index, len(on)])
        elif not sounds and stretches and stretches[-1][1] == len(on):
            stretches[-1][1] = index
    return [tuple(stretch) for stretch in stretches]


def onsets(on):
    """The hops at which a burst starts: on after at least 50 ms off."""
    quiet = 50 // HOP_MS
    return [index for index in range(quiet, len(on)) if on[index] and not any(on[index - quiet:index])]


def best_lag(source, sink, longest, shortest=0):
    """The shift in hops (`shortest` to `longest`) at which `sink` agrees
    most with `source`."""
    def agreement(lag):
        overlap = min(len(source), len(sink) - lag)
        return sum(source[index] == sink[index + lag] for index in range(overlap)) / overlap if overlap > 0 else 0

    return max(range(shortest, longest + 1), key=agreement)


def burst_delay_ms(source, sink, frequency, longest_ms=1500, shortest_ms=0):
    """Median delay in ms of the bursts of `frequency` from the `source`
    recording to the `sink` recording (both started at the same moment), and
    the number of bursts it is taken over; (None, 0) when no burst pairs.
    The whole pattern's best match between `shortest_ms` and `longest_ms`
    fixes the offset, so that each burst is paired with its own arrival, not
    with a neighbour's."""
    source_on, sink_on = tone_on(source, frequency), tone_on(sink, frequency)
    lag = best_lag(source_on, sink_on, longest_ms // HOP_MS, shortest_ms // HOP_MS)
    arrivals = onsets(sink_on)
    delays = []
    for start in onsets(source_on):
        near = [arrival for arrival in arrivals if abs(arrival - start - lag) * HOP_MS <= 100]
        if near:
            delays.append((min(near, key=lambda arrival: abs(arrival - start - lag)) - start) * HOP_MS)
    return (statistics.median(delays), len(delays)) if delays else (None, 0)


def burst_arrivals(source, sink, frequency, longest_ms=1500, drift_ms=150, shortest_ms=0):
    """Each burst of `frequency` in the `source` recording whose arrival falls
    within the `sink` recording (both started at the same moment), in order:
    (the hop at which it is due in the sink, its length in hops, how many of
    them the sink plays). The whole pattern's best match fixes the offset;
    each burst may arrive up to `drift_ms` off it (a delay that grows under
    load), less than a gap, so that no burst is counted as heard by its
    neighbour's arrival. The sink's noise never counts: a sound 40 dB under
    the source's bursts is silence."""
    source_on = tone_on(source, frequency)
    floor = max(tone_powers(source, frequency), default=0) / 10 ** 4
    sink_on = tone_on(sink, frequency, floor)
    lag = best_lag(source_on, sink_on, longest_ms // HOP_MS, shortest_ms // HOP_MS)
    drift = drift_ms // HOP_MS
    arrivals = []
    for first, after in runs(source_on):
        if first + lag - drift < 0 or after + lag + drift > len(sink_on):
            continue
        heard = max(sum(sink_on[first + lag + shift:after + lag + shift]) for shift in range(-drift, drift + 1))
        arrivals.append((first + lag, after - first, heard))
    return arrivals


def heard_share(source, sink, frequency, longest_ms=1500, drift_ms=150, shortest_ms=0):
    """The share of the time that the bursts of `frequency` in the `source`
    recording sound in the `sink` recording (see burst_arrivals); None when
    no burst of the source falls within the sink's span."""
    arrivals = burst_arrivals(source, sink, frequency, longest_ms, drift_ms, shortest_ms)
    total = sum(length for _, length, _ in arrivals)
    return sum(heard for _, _, heard in arrivals) / total if total else None
