#!/usr/bin/env bash
# A real drive (the stand-in device, preloaded) played through its own
# analogue output: when the setting says so, when no sound output opens
# (auto), and when the drive will not read audio digitally; the status
# block follows the drive. And a disc taken out while it plays digitally.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"

# Track 1 of 6 s, track 2 of 2 s.
truncate -s $((600 * 2352)) "$WORK/disc.bin"
cat >"$WORK/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:06:00
CUE

noted() { grep -qF -- "$1" "$WORK/stderr"; }
no_samples() { [ ! -s "$WORK/heard.wav" ] || [ "$(stat -c %s "$WORK/heard.wav")" -le 44 ]; }

DRIVE=(LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/disc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd
  ZEMBROVALITHQUARNEX_CDDB=off)

# analog: the drive plays, the status block follows its head.
start 80 25 "${DRIVE[@]}" ZEMBROVALITHQUARNEX_AUDIO=analog
check "analog: plays track 1" wait_for "Track num : 01/02"
check "analog: the head moves" wait_for "Total time: 00:04"
keys Space
sleep 0.3
paused=$(text 4 26 17)
sleep 1
check "analog: Space pauses" shows 4 26 "$paused"
keys Space
check "analog: Space resumes" wait_for "Track num : 02/02" 6
check "analog: Alt-X within 300 ms" alt_x_within 300
check "analog: terminal given back" terminal_given_back
check "analog: no note" bash -c '[ ! -s "$0" ]' "$WORK/stderr"

# auto without a sound output (this machine has none): analogue, noted.
start 80 25 "${DRIVE[@]}" ZEMBROVALITHQUARNEX_AUDIO=auto PULSE_SERVER=/nonexistent ALSA_CONFIG_PATH=/dev/null
check "auto, no sound: the head moves" wait_for "Total time: 00:04"
check "auto, no sound: Alt-X within 300 ms" alt_x_within 300
check "auto, no sound: noted" noted "the drive plays through its own audio output"

# A drive that refuses digital reads: analogue, noted; nothing reaches the sink.
start 80 25 "${DRIVE[@]}" ZQFAKECD_FAULTS=noaudio ZEMBROVALITHQUARNEX_AUDIO=wav:"$WORK/heard.wav"
check "noaudio: the head moves" wait_for "Total time: 00:04"
check "noaudio: Alt-X within 300 ms" alt_x_within 300
check "noaudio: noted" noted "does not read audio digitally; it plays through its own audio output"
check "noaudio: nothing heard digitally" no_samples

# The disc taken out 3 s into digital play: back to the wait for a disc.
start 80 25 "${DRIVE[@]}" ZQFAKECD_FAULTS=remove=3 ZEMBROVALITHQUARNEX_AUDIO=wav:"$WORK/gone.wav"
check "removed: plays first" wait_for "Total time: 00:02"
# The rest of track 1 is already read ahead when the disc goes, so the
# removal is seen at the first read of track 2, some 6.5 s after the start.
check "removed: back to the wait" wait_for "waiting for CD, press Alt-X to quit" 12
check "removed: no disc" wait_for "no disc"
check "removed: Alt-X within 300 ms" alt_x_within 300
check "removed: no give-up note" bash -c '! grep -q "unreadable" "$0"' "$WORK/stderr"
finish
