#!/usr/bin/env python3
"""Latencies at the sink, from a recording of what the sink played.

    sound_latency.py record RECORDING CLOCK   until SIGTERM: the null sink's
                                              monitor, through parec
    sound_latency.py NAME RECORDING CLOCK TRACE EVENTS TRACK_FRAMES

RECORDING is raw 16-bit stereo at 44.1 kHz taken from the sound server's
monitor while the player played a disc of position-encoding frames (see
tests/e2e/wav_frames.py), each track TRACK_FRAMES frames long (a silent
stream keeps the sink running meanwhile, as a card's would be). CLOCK holds
"microseconds bytes" lines: when each piece the recorder read came in and
the recording's size with it (the server sends nothing while the sink
plays nothing, so the recording is not continuous in time: each sample is
timed by the piece it came in). TRACE is the player's drive trace
(microseconds and each request). EVENTS holds "name microseconds" for the
keys sent: right, seek, pause, resume.

Prints one line: from each drive request to what was heard at the sink
(Right, the 15 s seek, Space to silence, Space to sound again), and the
frames lost at the start, at the track change and at the resume. The start
itself is not timed here: a null sink's monitor begins to deliver anything
from a few hundred milliseconds to a second after a stream starts, paplay's
as much as ours. Times are as recorded: they include the recorder's own
latency (at most 10 ms asked).
"""
import io
import os
import signal
import struct
import subprocess
import sys
import time
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import track_joins  # noqa: E402
import wav_frames  # noqa: E402

RATE = 44100
FRAME = wav_frames.SAMPLES_PER_FRAME


def volume_step(raw, old, new):
    """How a step from gain `old` to `new` was heard: (ramp samples, samples
    quieter than the lower level), or None when no step was heard. A sample
    of the step belongs to the frame before it or the one after; it is
    quieter when it is below that frame at the lower gain."""
    count = len(raw) // 4
    values = struct.unpack("<%dh" % (count * 2), raw[: count * 4])
    low = min(old, new)

    def frame_at(i, gain):
        l, r = values[2 * i], values[2 * i + 1]
        if l % gain or r % gain or not (0 <= l // gain < 128 and 0 <= r // gain < 128) or (l == 0 and r == 0):
            return None
        return l // gain + 128 * (r // gain)

    last_old = first_new = None
    for i in range(count):
        if first_new is None and frame_at(i, new) is not None and frame_at(i, old) is None:
            # The first sample at the new gain, with the one before it at the old.
            j = i - 1
            while j >= 0 and frame_at(j, old) is None:
                j -= 1
            if j >= 0 and i - j <= 2 * FRAME:
                last_old, first_new = j, i
                break
    if first_new is None:
        return None
    before, after = frame_at(last_old, old), frame_at(first_new, new)
    quiet = 0
    for i in range(last_old + 1, first_new):
        l, r = values[2 * i], values[2 * i + 1]
        floor = [((f % 128) * low, (f // 128 % 128) * low) for f in (before, after)]
        if not any(l >= fl and r >= fr for fl, fr in floor):
            quiet += 1
    return first_new - last_old - 1, quiet


def pieces_of(raw):
    """(first, last, from, to) pieces of the recording and the partial frames."""
    body = raw[: len(raw) // 4 * 4]
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt "
    header += struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16) + b"data" + struct.pack("<I", len(body))
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "zq-latency-%d.wav" % os.getpid())
    with open(path, "wb") as f:
        f.write(header + body)
    out = io.StringIO()
    try:
        with redirect_stdout(out):
            wav_frames.decode(path)
    finally:
        os.remove(path)
    pieces, partial = [], {}
    for line in out.getvalue().splitlines():
        f = line.split()
        if f[0] == "piece":
            pieces.append(tuple(int(x) for x in f[1:5]))
        elif f[0] == "partial":
            partial[int(f[3])] = (int(f[1]), int(f[2]))
    return pieces, partial


def record(raw_path, clock_path):
    recorder = subprocess.Popen(
        ["parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
         "--latency-msec=10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    signal.signal(signal.SIGTERM, lambda *_: recorder.terminate())
    total = 0
    with open(raw_path, "wb") as raw, open(clock_path, "w") as clock:
        while True:
            try:
                data = os.read(recorder.stdout.fileno(), 1 << 16)
            except InterruptedError:
                continue
            if not data:
                break
            now = time.time_ns() // 1000
            raw.write(data)
            total += len(data)
            clock.write("%d %d\n" % (now, total))
    recorder.wait()
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "record":
        return record(argv[2], argv[3])
    name, rec, clock, trace, events, track_frames = argv[1:7]
    track_frames = int(track_frames)
    with open(rec, "rb") as f:
        raw = f.read()
    arrival = track_joins.arrivals(clock)
    if arrival is None:
        print("sound %-22s not measured: nothing was recorded" % (name + " at the sink:"))
        return 0

    requests = []  # (us, what) for play, stop, resume
    with open(trace) as f:
        for line in f:
            p = line.split()
            if len(p) == 4 and p[1] == "ioctl" and p[2] == "81" and p[3] in ("50", "51", "52"):
                requests.append((int(p[0]), {"50": "play", "51": "stop", "52": "resume"}[p[3]]))
    keys = []
    with open(events) as f:
        for line in f:
            what, us = line.split()
            keys.append((what, int(us)))
    pieces, partial = pieces_of(raw)
    silent = lambda p: p[0] == 0 and p[1] == 0  # noqa: E731  (frame 0 is silence)
    marks = dict(keys)

    def request_after(us, what):
        return next((t for t, w in requests if t >= us and w == what), None)

    def since(request, sample):
        return "%.0f ms" % ((arrival(sample) - request) / 1000)

    out, lost = [], []
    # What was heard, in order: track 1 from its start; track 2 from its
    # start after Right; a jump 15 s on; silence after Space; sound again.
    sound = [i for i, p in enumerate(pieces) if not silent(p)]
    if not sound:
        print("sound %-22s not measured: no frame was heard" % (name + " at the sink:"))
        return 0
    first = pieces[sound[0]]
    lost.append("at the start %d" % max(first[0] - 1, 0))
    right = next((i for i in sound if pieces[i][0] >= track_frames), None)
    if right is not None:
        t = request_after(marks.get("right", 0), "play")
        if t is not None:
            out.append("Right " + since(t, pieces[right][2]))
        lost.append("at Right %d" % (pieces[right][0] - track_frames))
        seek = next((i for i in sound if i > right and pieces[i][0] != pieces[i - 1][1] + 1), None)
        if seek is not None:
            t = request_after(marks.get("seek", 0), "play")
            if t is not None:
                out.append("seek " + since(t, pieces[seek][2]))
            pause = next((i for i in range(seek + 1, len(pieces)) if silent(pieces[i])), None)
            if pause is not None:
                t = request_after(marks.get("pause", 0), "stop")
                if t is not None:
                    out.append("Space to silence " + since(t, pieces[pause][2]))
                resume = next((i for i in sound if i > pause), None)
                if resume is not None:
                    t = request_after(marks.get("resume", 0), "resume")
                    if t is not None:
                        out.append("Space to sound " + since(t, pieces[resume][2]))
                    # The frame the pause cut: what was heard of it on each
                    # side adds up to one frame when nothing is lost or
                    # heard twice.
                    before, after = pieces[pause - 1], pieces[resume]
                    a = next((n for at, (fr, n) in sorted(partial.items(), reverse=True)
                              if fr == before[1] and at < before[3]), FRAME)
                    b = partial.get(after[2], (after[0], FRAME))[1]
                    if after[0] == before[1]:
                        lost.append("at resume %+d samples" % (FRAME - a - b))
                    elif after[0] == before[1] + 1:
                        lost.append("at resume %+d samples" % (FRAME - a))
                    else:
                        lost.append("at resume %d frames" % (after[0] - before[1] - 1))
    step = volume_step(raw, 100, 105) if "volume" in marks else None
    if step is not None:
        out.append("a volume step %d samples between the levels, %d quieter than the lower (goal 0): %s"
                   % (step[0], step[1], "met" if step[1] == 0 else "missed"))
    print("sound %-22s %s; frames lost %s (play request to the sink's monitor, as recorded)"
          % (name + " at the sink:", ", ".join(out) or "nothing measured", ", ".join(lost) or "unknown"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
