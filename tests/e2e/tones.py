"""Tone bursts for the clients' microphones and what the suite reads from
recordings of them: the power at one frequency (Goertzel), the delay of a
burst pattern between two recordings and the share of the bursts heard.

The bursts are 250 ms long and the gaps between them irregular (250 to
1,000 ms, from a seeded sequence), so that noise suppression keeps them and a
pattern seen through a delay of several hundred milliseconds matches the
source at one offset only.

A steady tone flatters a lossy path: the codec's concealment of a lost
packet repeats the last sound it played, which is the tone itself. So the
gaps of the pattern may also carry bursts of a stepped tone (200 ms, 50 ms
clear of the tone's bursts either side, in a band of its own: 1,250 to
3,000 Hz): every 20 ms it jumps to another of eight frequencies, never to
one of its last five. Its measure (stepped_heard_share) compares, every
2.5 ms, the strongest of the eight frequencies in the hearing side's 10 ms
block with the one sent there, aligned by the bursts' delay: a concealed
packet repeats a step that is over and counts as not heard, but for the
rest of the step under way when the loss began (10 ms of a lost 60 ms
packet on average). Apart from the tone's bursts, the steps leave them as
they were; at once, the codec blurred 4 % of the steps of a lossless path
and lowered the tone.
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

# The stepped tone: its frequencies; how long each step lasts; how many steps
# back a frequency is not taken again (longer than the concealment of a
# lost packet, 60 ms); its amplitude.
STEP_FREQUENCIES = (1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000)
STEP_SECONDS = 0.02
STEP_MEMORY = 5
STEP_AMPLITUDE = 0.5
# Its bursts, in the gaps of the tone's, and the silence kept either side.
STEPPED_BURST_SECONDS = 0.2
STEPPED_BURST_SPACE = 0.05

# Envelope blocks: 10 ms of samples every 5 ms.
BLOCK = SAMPLE_RATE // 100
HOP = BLOCK // 2
HOP_MS = 1000 * HOP // SAMPLE_RATE

# The stepped tone's blocks: 10 ms (frequencies 250 Hz apart stand apart)
# every 2.5 ms. A block of the sent steps counts only where one step fills
# it and its neighbours (STEP_GUARD hops either side): its strongest
# frequency CLEAN_STEP_RATIO (power) above the runner-up in all of them.
STEP_BLOCK = SAMPLE_RATE // 100
STEP_HOP = HOP // 2
STEPS_PER_HOP = HOP // STEP_HOP
STEP_GUARD = 1
CLEAN_STEP_RATIO = 10


def burst_pattern(seed):
    """One period of (start, end) seconds of the bursts."""
    choices = random.Random(seed)
    bursts = []
    start = 0.0
    while start + BURST_SECONDS <= PATTERN_SECONDS:
        bursts.append((start, start + BURST_SECONDS))
        start += BURST_SECONDS + choices.choice(GAPS_SECONDS)
    return bursts


def step_sequence(seed, count):
    """`count` frequencies of the stepped tone: each differs from the
    STEP_MEMORY before it."""
    choices = random.Random("steps %d" % seed)
    steps = []
    for _ in range(count):
        steps.append(choices.choice([f for f in STEP_FREQUENCIES if f not in steps[-STEP_MEMORY:]]))
    return steps


def stepped_tone(seed, length):
    """`length` samples of the stepped tone, its phase continuous."""
    step_samples = round(STEP_SECONDS * SAMPLE_RATE)
    steps = step_sequence(seed, math.ceil(length / step_samples))
    phase, samples = 0.0, []
    for index in range(length):
        samples.append(STEP_AMPLITUDE * math.sin(phase))
        phase += 2 * math.pi * steps[index // step_samples] / SAMPLE_RATE
    return samples


def stepped_bursts(seed):
    """One period of (start, end) seconds of the stepped tone's bursts: one
    in each gap of the tone's pattern that has room for it and for
    STEPPED_BURST_SPACE either side."""
    starts = [start for start, _ in burst_pattern(seed)][1:] + [PATTERN_SECONDS]
    return [(end + STEPPED_BURST_SPACE, end + STEPPED_BURST_SPACE + STEPPED_BURST_SECONDS)
            for (_, end), following in zip(burst_pattern(seed), starts)
            if end + 2 * STEPPED_BURST_SPACE + STEPPED_BURST_SECONDS <= following]


def write_bursts(path, frequency, seed, seconds, stepped=False):
    """A 16-bit mono WAV file of `seconds` seconds: the seeded burst pattern
    of `frequency`, repeated; with `stepped`, the stepped tone's bursts in
    its gaps."""
    period = [0.0] * (PATTERN_SECONDS * SAMPLE_RATE)
    for start, end in burst_pattern(seed):
        for index in range(int(start * SAMPLE_RATE), int(end * SAMPLE_RATE)):
            period[index] = AMPLITUDE * math.sin(2 * math.pi * frequency * index / SAMPLE_RATE)
    for number, (start, end) in enumerate(stepped_bursts(seed) if stepped else []):
        first = int(start * SAMPLE_RATE)
        period[first:int(end * SAMPLE_RATE)] = stepped_tone(seed * 1000 + number, int(end * SAMPLE_RATE) - first)
    data = struct.pack("<%dh" % len(period), *[int(32767 * value) for value in period])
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


def step_powers(samples):
    """Per step hop, in the 10 ms block there: (the strongest frequency of
    the stepped tone, its power, the runner-up's power)."""
    strongest = []
    for start in range(0, len(samples) - STEP_BLOCK + 1, STEP_HOP):
        block = samples[start:start + STEP_BLOCK]
        powers = sorted((goertzel_power(block, frequency), frequency) for frequency in STEP_FREQUENCIES)
        strongest.append((powers[-1][1], powers[-1][0], powers[-2][0]))
    return strongest


def steps_on(powers, floor=0.0):
    """Per step hop, whether the stepped tone sounds: as tone_on, from
    step_powers."""
    threshold = max(max((power for _, power, _ in powers), default=0) / 10 ** 1.5, floor)
    return [threshold > 0 and power >= threshold for _, power, _ in powers]


def clean_steps(sent, first, after):
    """The hops from `first` to `after` whose block one step fills, with
    STEP_GUARD hops to spare either side: where an arrival a little off
    still hears that step alone."""
    return [hop for hop in range(first + STEP_GUARD, after - STEP_GUARD)
            if all(sent[near][0] == sent[hop][0] and sent[near][1] >= CLEAN_STEP_RATIO * sent[near][2]
                   for near in range(hop - STEP_GUARD, hop + STEP_GUARD + 1))]


def stepped_heard_share(source, sink, longest_ms=1500, drift_ms=150, shortest_ms=0):
    """The share of the stepped tone in the `source` recording's bursts that
    the `sink` recording (both started at the same moment) plays at the
    frequency sent: per hop where one step fills the source's block
    (clean_steps), whether the sink's strongest step frequency there is the
    same and the sink not silent (40 dB under the source's steps). The
    bursts' envelope fixes the offset, as in burst_arrivals, and each burst
    may arrive up to `drift_ms` off it, at the shift where it matches best.
    None when no burst of the source falls within the sink's span."""
    sent, played = step_powers(source), step_powers(sink)
    floor = max((power for _, power, _ in sent), default=0) / 10 ** 4
    source_on, sink_on = steps_on(sent), steps_on(played, floor)
    lag = best_lag(source_on[::STEPS_PER_HOP], sink_on[::STEPS_PER_HOP], longest_ms // HOP_MS,
                   shortest_ms // HOP_MS) * STEPS_PER_HOP
    drift = drift_ms * SAMPLE_RATE // 1000 // STEP_HOP
    counted = heard = 0
    for first, after in runs(source_on):
        if first + lag - drift < 0 or after + lag + drift > len(played):
            continue
        clean = clean_steps(sent, first, after)

        def matches(shift):
            return sum(played[hop + lag + shift][1] >= floor and played[hop + lag + shift][0] == sent[hop][0]
                       for hop in clean)

        counted += len(clean)
        heard += max(matches(shift) for shift in range(-drift, drift + 1))
    return heard / counted if counted else None
