#!/usr/bin/env python3
"""What a listener heard at each natural track change of a recording.

    track_joins.py RECORDING FRAMES_A_TRACK TRACKS [CLOCK TRACE]

RECORDING is what a sink played (a WAV file, or raw 16-bit stereo at
44.1 kHz from a sound server's monitor) of a disc made by wav_frames.py
(every sample of frame n carries n), its TRACKS tracks each FRAMES_A_TRACK
frames long, played from track 1 with no key pressed. For each change from
track t to t + 1 it finds the last frame of t and the first of t + 1 and
prints one line:

    join T PUT_IN LOST      samples put in between them (silence or
                            anything else) and samples of the two frames
                            missing (each frame has 588), or
    join T missing          the change was not heard at all

then "joins N put_in MEDIAN WORST lost MEDIAN WORST" over all the changes.

With CLOCK (a server monitor's recording timed as sound_latency.py record
times it: "microseconds bytes" a piece) and TRACE (the player's drive
trace), it also prints "seen MEDIAN WORST_EARLY WORST_LATE": for each
change, how long after the new track's first frame reached the monitor the
player asked for the next track's play (what the screen and the bus follow;
negative: before it was heard).
"""
import bisect
import struct
import sys

SAMPLES_PER_FRAME = 588
GAINS = (100, 105, 255)  # the player's first volume, one Up, the drive's own


def samples_of(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] == b"RIFF" and raw[8:12] == b"WAVE":
        raw = raw[44:]
    count = len(raw) // 4
    return struct.unpack("<%dh" % (count * 2), raw[: count * 4])


def frame_of(left, right):
    """The frame a sample carries, or None (silence, a ramp, anything else)."""
    if left == 0 and right == 0:
        return None
    for g in GAINS:
        if left % g == 0 and right % g == 0 and 0 <= left // g < 128 and 0 <= right // g < 128:
            return left // g + 128 * (right // g)
    return None


def joins(values, per_track, tracks):
    frames = [frame_of(values[2 * i], values[2 * i + 1]) for i in range(len(values) // 2)]
    # Runs of one frame: [frame, first sample, count].
    runs = []
    for i, f in enumerate(frames):
        if runs and runs[-1][0] == f and runs[-1][1] + runs[-1][2] == i:
            runs[-1][2] += 1
        else:
            runs.append([f, i, 1])
    out = []
    for t in range(1, tracks):
        last, first = t * per_track - 1, t * per_track
        a = next((k for k, r in enumerate(runs) if r[0] == last), None)
        b = next((k for k in range(a + 1, len(runs)) if runs[k][0] == first), None) if a is not None else None
        if b is None:
            out.append((t, None, None))
            continue
        put_in = runs[b][1] - (runs[a][1] + runs[a][2])
        lost = (SAMPLES_PER_FRAME - runs[a][2]) + (SAMPLES_PER_FRAME - runs[b][2])
        out.append((t, put_in, lost))
    return out


def first_samples(values, per_track, tracks):
    """The recording's sample at which each track t > 1 is first heard."""
    firsts = {}
    for i in range(len(values) // 2):
        f = frame_of(values[2 * i], values[2 * i + 1])
        if f is not None and f % per_track == 0 and 0 < f // per_track < tracks and f // per_track not in firsts:
            firsts[f // per_track] = i
    return firsts


def arrivals(clock_path):
    """When each sample of a timed recording reached the recorder: a function
    of the sample, or None when nothing was recorded. Each sample came in
    with the piece that held it, its last sample then."""
    read_at, read_to = [], []
    with open(clock_path) as f:
        for line in f:
            us, size = (int(x) for x in line.split())
            read_at.append(us)
            read_to.append(size // 4)
    if not read_at:
        return None

    def arrival(sample):
        i = min(bisect.bisect_right(read_to, sample), len(read_to) - 1)
        return read_at[i] - (read_to[i] - 1 - sample) * 1e6 / 44100

    return arrival


def seen_after_heard(values, per_track, tracks, clock_path, trace_path):
    arrival = arrivals(clock_path)
    plays = []
    with open(trace_path) as f:
        for line in f:
            p = line.split()
            if len(p) == 4 and p[1] == "ioctl" and p[2] == "81" and p[3] == "50":
                plays.append(int(p[0]))
    if arrival is None or len(plays) < 2:
        return []
    out = []
    firsts = first_samples(values, per_track, tracks)
    # Play t (0-based) is track t + 1's: the change to track t + 1 is play t.
    for t, sample in sorted(firsts.items()):
        if t < len(plays):
            out.append((plays[t] - arrival(sample)) / 1000)
    return out


def main(argv):
    if len(argv) not in (4, 6):
        sys.stderr.write("usage: track_joins.py RECORDING FRAMES_A_TRACK TRACKS [CLOCK TRACE]\n")
        return 2
    values = samples_of(argv[1])
    found = joins(values, int(argv[2]), int(argv[3]))
    heard = [j for j in found if j[1] is not None]
    for t, put_in, lost in found:
        print("join %d missing" % t if put_in is None else "join %d %d %d" % (t, put_in, lost))
    if heard:
        put_ins = sorted(j[1] for j in heard)
        losts = sorted(j[2] for j in heard)
        print("joins %d put_in %d %d lost %d %d" % (len(heard), put_ins[len(heard) // 2], put_ins[-1],
                                                     losts[len(heard) // 2], losts[-1]))
    else:
        print("joins 0")
    if len(argv) == 6:
        seen = sorted(seen_after_heard(values, int(argv[2]), int(argv[3]), argv[4], argv[5]))
        if seen:
            print("seen %.0f %.0f %.0f" % (seen[len(seen) // 2], seen[0], seen[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
