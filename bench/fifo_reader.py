#!/usr/bin/env python3
"""What a FIFO's reader gets from the WAV sink, and when.

    fifo_reader.py read FIFO RAW CLOCK      until end of file: RAW gets the
                                            bytes, CLOCK "microseconds bytes"
                                            for each piece as it came
    fifo_reader.py NAME RAW CLOCK TRACE TRACK_FRAMES

The second form reads what the first recorded of a position-encoding disc
(tests/e2e/wav_frames.py) played from track 1, with Right pressed once
(to track 2, TRACK_FRAMES frames in) and then Alt-X, and prints one line:
how long after Right's play request the new track's first frame reached
the reader, and how many frames heard before Alt-X's first stop request
never reached it (what was heard is the new track's first frame's arrival
and the time since, at 75 frames a second, less the 3 ms fall).
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import track_joins  # noqa: E402

FRAME = 588


def read(fifo, raw_path, clock_path):
    total = 0
    with open(fifo, "rb", buffering=0) as f, open(raw_path, "wb") as raw, open(clock_path, "w") as clock:
        while True:
            data = f.read(1 << 16)
            if not data:
                break
            raw.write(data)
            total += len(data)
            clock.write("%d %d\n" % (time.time_ns() // 1000, total))
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "read":
        return read(argv[2], argv[3], argv[4])
    name, raw_path, clock_path, trace, track_frames = argv[1:6]
    track_frames = int(track_frames)
    with open(raw_path, "rb") as f:
        raw = f.read()[44:]
    count = len(raw) // 4
    import struct

    values = struct.unpack("<%dh" % (count * 2), raw[: count * 4])
    arrived = []  # (microseconds, samples so far)
    with open(clock_path) as f:
        for line in f:
            us, size = (int(x) for x in line.split())
            arrived.append((us, max(0, size - 44) // 4))
    plays, stops = [], []
    with open(trace) as f:
        for line in f:
            p = line.split()
            if len(p) == 4 and p[1] == "ioctl" and p[2] == "81":
                (plays if p[3] == "50" else stops if p[3] == "51" else []).append(int(p[0]))
    first = next((i for i in range(count)
                  if track_joins.frame_of(values[2 * i], values[2 * i + 1]) == track_frames), None)
    if first is None or len(plays) < 2 or not stops:
        print("sound %-22s not measured: the new track or the requests were not seen" % (name + ":"))
        return 0
    # A sample came with the first piece that held it.
    came = next(us for us, n in arrived if n > first)
    right = max(t for t in plays if t <= came) if any(t <= came for t in plays) else plays[1]
    last = max((track_joins.frame_of(values[2 * i], values[2 * i + 1]) or 0) for i in range(max(0, count - 4 * FRAME), count))
    stop = next((t for t in stops if t > came), None)
    if stop is None:
        print("sound %-22s not measured: no stop after Right" % (name + ":"))
        return 0
    heard = track_frames + int((stop - came) * 75 / 1e6)
    lost = max(0, heard - last - 1)
    late = (came - right) / 1000
    print("sound %-22s Right reached the reader %.0f ms after its play request (goal <= 150 ms); %d frames heard "
          "before Alt-X never reached it (goal 0): %s" % (name + ":", late, lost,
                                                          "met" if late <= 150 and lost == 0 else "missed"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
