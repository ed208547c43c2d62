#!/usr/bin/env python3
"""Position-encoding WAV files for the sound tests.

    wav_frames.py make PATH FRAMES   a 44.1 kHz 16-bit stereo WAV of FRAMES CD
                                     frames (588 stereo samples each); every
                                     sample of frame n carries n: left
                                     (n % 128) * 255, right (n // 128 % 128) * 255
    wav_frames.py decode PATH        what a recording of it holds, one line each:

      header ok | header bad REASON  the 44-byte RIFF header and its sizes
      samples N                      stereo samples in the data chunk
      bad N AT                       samples that no gain decodes (AT: the first)
      gain G AT                      samples from AT on are scaled by G / 255
      piece FIRST LAST FROM TO       frames FIRST..LAST heard one after the other,
                                     samples FROM..TO-1 of the recording
      partial FRAME COUNT AT         a frame heard with COUNT samples, not 588
      ramp N AT                      N samples of a rise or fall (at a jump), counted
                                     in the frames either side

Every value k * 255 scaled by G / 255 and truncated is exactly k * G, so a
recording decodes back to frame numbers under the gains it was played at.
"""
import struct
import sys

SAMPLES_PER_FRAME = 588
GAINS = (100, 105, 255)  # the player's first volume, one Up, the drive's own
RAMP_RUN = 8  # runs of fewer equal samples are a ramp's (a frame has 588)


def encode(n):
    return (n % 128) * 255, (n // 128 % 128) * 255


def make(path, frames):
    with open(path, "wb") as f:
        data = frames * SAMPLES_PER_FRAME * 4
        f.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt ")
        f.write(struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16))
        f.write(b"data" + struct.pack("<I", data))
        for n in range(frames):
            f.write(struct.pack("<hh", *encode(n)) * SAMPLES_PER_FRAME)


def header_problem(raw):
    if len(raw) < 44:
        return "shorter than 44 bytes"
    riff, riff_size, wave, fmt, fmt_size = struct.unpack_from("<4sI4s4sI", raw, 0)
    tag, channels, rate, byte_rate, align, bits = struct.unpack_from("<HHIIHH", raw, 20)
    data_id, data_size = struct.unpack_from("<4sI", raw, 36)
    if (riff, wave, fmt, data_id) != (b"RIFF", b"WAVE", b"fmt ", b"data"):
        return "chunk names %r %r %r %r" % (riff, wave, fmt, data_id)
    if (fmt_size, tag, channels, rate, byte_rate, align, bits) != (16, 1, 2, 44100, 176400, 4, 16):
        return "format %d %d %d %d %d %d %d" % (fmt_size, tag, channels, rate, byte_rate, align, bits)
    if data_size != len(raw) - 44:
        return "data size %d, the file holds %d bytes of data" % (data_size, len(raw) - 44)
    if riff_size != len(raw) - 8:
        return "RIFF size %d for a file of %d bytes" % (riff_size, len(raw))
    if data_size % 4:
        return "data size %d is not whole stereo samples" % data_size
    return None


def candidates(left, right):
    """(gain, frame) for every gain under which the pair is an encoded frame."""
    found = []
    for g in GAINS:
        if left % g == 0 and right % g == 0 and 0 <= left // g < 128 and 0 <= right // g < 128:
            found.append((g, left // g + 128 * (right // g)))
    return found


def decode(path):
    with open(path, "rb") as f:
        raw = f.read()
    problem = header_problem(raw)
    print("header ok" if problem is None else "header bad " + problem)
    body = raw[44:]
    count = len(body) // 4
    print("samples %d" % count)
    values = struct.unpack("<%dh" % (count * 2), body[: count * 4])

    # Runs of equal samples first: a frame's 588 samples are all alike.
    runs = []  # [left, right, start]
    for i in range(count):
        pair = (values[2 * i], values[2 * i + 1])
        if not runs or runs[-1][0] != pair:
            runs.append((pair, i))
    bad, bad_at = 0, -1
    gain = None
    frames = []  # [frame, count, start]
    ramp = None  # [count, start]: samples of a rise or a fall, not yet given to a frame

    def add(frame, n, at):
        nonlocal ramp
        if ramp:
            # The ramp's samples belong to the frames either side of it: the
            # one before takes what it lacks of a whole frame (a fall from
            # inside it, or a pause and resume inside it when the frame
            # after is the same), the one after the rest.
            r, r_at = ramp
            ramp = None
            if frames and frames[-1][0] == frame and frames[-1][2] + frames[-1][1] == r_at:
                frames[-1][1] += r + n
                return
            give = min(r, max(0, SAMPLES_PER_FRAME - frames[-1][1])) if frames else 0
            if give:
                frames[-1][1] += give
            n, at = n + r - give, r_at + give
        if frames and frames[-1][0] == frame and frames[-1][2] + frames[-1][1] == at:
            frames[-1][1] += n
        else:
            frames.append([frame, n, at])

    for k, (pair, at) in enumerate(runs):
        end = runs[k + 1][1] if k + 1 < len(runs) else count
        # A frame's samples are all alike; a ramp's change at every sample
        # or two, and are the frame's scaled on the way to or from silence.
        if end - at < RAMP_RUN:
            if ramp and ramp[1] + ramp[0] == at:
                ramp[0] += end - at
            else:
                ramp = [end - at, at]
            continue
        found = candidates(*pair)
        if not found:
            bad += end - at
            bad_at = at if bad_at < 0 else bad_at
            continue
        # Prefer what goes on from the frame before at the same gain, then
        # the same frame at another gain (a change inside a frame), then the
        # next frame at another, then the gain in force.
        last = frames[-1][0] if frames else None
        follows = lambda c: last is not None and c[1] in (last, last + 1)
        choice = None
        for want in (
            lambda c: follows(c) and c[0] == gain,
            lambda c: c[1] == last,
            follows,
            lambda c: c[0] == gain,
        ):
            choice = next((c for c in found if want(c)), None)
            if choice:
                break
        choice = choice or found[0]
        if choice[0] != gain:
            gain = choice[0]
            print("gain %d %d" % (gain, at))
        if ramp:
            print("ramp %d %d" % tuple(ramp))
        add(choice[1], end - at, at)
    if ramp:
        # A fall at the very end: the last frame's.
        print("ramp %d %d" % tuple(ramp))
        if frames and frames[-1][2] + frames[-1][1] == ramp[1]:
            frames[-1][1] += min(ramp[0], max(0, SAMPLES_PER_FRAME - frames[-1][1]))
    if bad:
        print("bad %d %d" % (bad, bad_at))

    piece = None
    for frame, n, at in frames:
        if piece and frame == piece[1] + 1 and at == piece[3]:
            piece[1], piece[3] = frame, at + n
        else:
            if piece:
                print("piece %d %d %d %d" % tuple(piece))
            piece = [frame, frame, at, at + n]
    if piece:
        print("piece %d %d %d %d" % tuple(piece))
    for frame, n, at in frames:
        if n != SAMPLES_PER_FRAME:
            print("partial %d %d %d" % (frame, n, at))


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        make(argv[2], int(argv[3]))
    elif len(argv) == 3 and argv[1] == "decode":
        decode(argv[2])
    else:
        sys.stderr.write("usage: wav_frames.py make PATH FRAMES | decode PATH\n")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
