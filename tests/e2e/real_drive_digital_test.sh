#!/usr/bin/env bash
# A real drive (the stand-in device, preloaded) played digitally into the
# WAV sink: the file holds the disc's sectors, in order, through a
# pause and a resume and round the disc; an eject and the disc put back; a
# scratched range concealed in just those sectors, noted; Alt-X at once.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"

# Track 1 of 4 s, track 2 of 1 s. Every sample of the sector at LBA n
# carries n: left 255 * (n mod 128), right 255 * (n div 128). The player
# sets the volume to 100 of 255, so the file holds 100 * each part, exactly.
SECTORS=375
python3 - "$WORK/disc.bin" "$SECTORS" <<'PY'
import struct, sys
with open(sys.argv[1], 'wb') as out:
    for n in range(int(sys.argv[2])):
        out.write(struct.pack('<hh', 255 * (n % 128), 255 * (n // 128)) * 588)
PY
cat >"$WORK/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:04:00
CUE

# heard_ok WAV SILENT_FROM SILENT_TO: the file's whole sectors are the disc's
# sectors in order from LBA 0, round the disc as often as it went, at least
# once whole; the sectors SILENT_FROM..SILENT_TO, which never read, are
# concealed: a fall from the sector before over their first 132 samples,
# silence, and a rise to the sector after over their last 132. Where play
# started, paused or resumed the level falls or rises over a few
# milliseconds: samples there are the disc's scaled down, never others,
# and no such stretch is longer than a fall and a rise.
heard_ok() {
  python3 - "$1" "$SECTORS" "$2" "$3" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()[44:]
sectors, silent_from, silent_to = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
whole = len(data) // 2352
if whole < sectors:
    sys.exit(f"only {whole} sectors heard")
def scaled(v, w):
    return v == w or (abs(v) < abs(w) and v * w >= 0)
def value(n):
    return (100 * (n % 128), 100 * (n // 128))
def concealed(n, k, l, r):
    # Falling from the last sample before the scratch, rising to the first after it.
    near = value(n - 1) if n == silent_from and k < 132 else value(n + 1) if n == silent_to and k >= 588 - 132 else None
    return near is not None and scaled(l, near[0]) and scaled(r, near[1])
run = 0
for i in range(whole):
    sector = data[i * 2352:(i + 1) * 2352]
    n = i % sectors
    lost = silent_from <= n <= silent_to
    want = (0, 0) if lost else value(n)
    if sector == struct.pack('<hh', *want) * 588:
        run = 0
        continue
    for k, (l, r) in enumerate(struct.iter_unpack('<hh', sector)):
        if (l, r) == want or (lost and concealed(n, k, l, r)):
            run = 0
        elif scaled(l, want[0]) and scaled(r, want[1]) and run < 300:
            run += 1
        else:
            sys.exit(f"sector {i} (LBA {n}) sample {k} is {(l, r)}, not {want}")
PY
}

wav_size() { stat -c %s "$WORK/heard.wav" 2>/dev/null || echo 0; }

DRIVE=(LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/disc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd
  ZEMBROVALITHQUARNEX_CDDB=off ZEMBROVALITHQUARNEX_AUDIO=wav:"$WORK/heard.wav")

start 80 25 "${DRIVE[@]}"
check "plays track 1" wait_for "Track num : 01/02"
check "the head moves" wait_for "Total time: 00:03"
keys Space
sleep 0.3
paused=$(text 4 26 17)
size=$(wav_size)
sleep 1
check "Space pauses: the block stands still" shows 4 26 "$paused"
check "Space pauses: nothing more is heard" [ "$(wav_size)" = "$size" ]
keys Space
check "Space resumes" wait_for "Track num : 02/02" 6
check "round the disc" wait_for "Track num : 01/02" 4
sleep 0.5
check "Alt-X: ends within 300 ms" alt_x_within 300
check "terminal given back" terminal_given_back
check "the file holds the disc's sectors, in order" heard_ok "$WORK/heard.wav" -1 -1
check "no note on a clean run" bash -c '! grep -q "sound\|digital\|unreadable" "$0"' "$WORK/stderr"

# Eject, then the disc written again: it plays from the start again.
rm -f "$WORK/heard.wav"
start 80 25 "${DRIVE[@]}"
check "eject: plays first" wait_for "Total time: 00:03"
literal e
check "E: back to the wait" wait_for "waiting for CD, press Alt-X to quit"
check "E: the tray is open" wait_for "tray open"
touch "$WORK/disc.cue"
check "the disc back: it plays" wait_for "Track num : 01/02"
check "the disc back: the head moves" wait_for "Total time: 00:03"
check "eject: Alt-X within 300 ms" alt_x_within 300

# Sectors 100-109 unreadable: concealed, play goes on, and a note says so.
rm -f "$WORK/heard.wav"
start 80 25 "${DRIVE[@]}" ZQFAKECD_FAULTS=bad=100-109
check "scratch: round the disc" wait_for "Track num : 02/02" 8
check "scratch: and again" wait_for "Track num : 01/02" 4
sleep 0.3
check "scratch: Alt-X within 300 ms" alt_x_within 300
check "scratch: concealed in exactly the bad sectors" heard_ok "$WORK/heard.wav" 100 109
check "scratch: the note says what was concealed" \
  grep -q "concealed [0-9]* bad samples (each channel's counted); the longest burst 5880 samples, 133.33 ms" "$WORK/stderr"
finish
