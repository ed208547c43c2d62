#!/usr/bin/env bash
# What a listener hears from a cue sheet with a WAVE file, recorded through
# the WAV sink and decoded back into frame numbers: play, pause and resume,
# the next track, a 15-second seek, a volume step and the file after Alt-X.
source "$(dirname "$0")/lib.sh"
FRAMES="python3 $(dirname "$0")/wav_frames.py"

# Track 1 of 15 s, track 2 of 35 s; each frame's samples carry its number.
$FRAMES make "$WORK/disc.wav" $((50 * 75))
cat >"$WORK/disc.cue" <<CUE
FILE "disc.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:15:00
CUE
TRACK2=$((15 * 75)) # its first frame in the file
OUT="$WORK/heard.wav"
size() { stat -c %s "$OUT"; }
# total_time: the status block's "Total time" in seconds.
total_time() {
  local t
  t=$(screen_text | grep -o 'Total time: [0-9][0-9]:[0-9][0-9]' | head -1 | cut -c13-)
  echo $((10#${t%:*} * 60 + 10#${t#*:}))
}

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue" "ZEMBROVALITHQUARNEX_AUDIO=wav:$OUT"
check "plays track 1" wait_for "Track num : 01/02"
check "heard for a second" wait_for "Total time: 00:03"

keys Space
sleep 0.3
paused_size=$(size)
paused_screen=$(text 4 26 17)
sleep 1.5
check "paused: nothing more is heard" [ $(($(size) - paused_size)) -lt 17640 ]
check "paused: the head stands still" shows 4 26 "$paused_screen"
keys Space
check "resumed: heard on" wait_for "Total time: 00:05"
sleep 0.5

keys Right
check "Right: track 2" wait_for "Track num : 02/02"
check "track 2 heard for a second" wait_for "Total time: 00:18"
seek_from=$(total_time)
keys M-Right
check "Alt-Right: 15 s on" wait_for "Total time: 00:$((seek_from + 15))"
sleep 1

keys Up
check "Up: volume 105" wait_for "Volume    : 105"
sleep 1.2
keys M-x
check "Alt-X: exit code 0" [ "$(wait_exit)" = 0 ]

$FRAMES decode "$OUT" >"$WORK/decoded"
sed 's/^/    heard: /' "$WORK/decoded"
field() { awk -v w="$1" -v n="$2" -v f="$3" '$1 == w && ++i == n { print $f }' "$WORK/decoded"; }
pieces=$(grep -c '^piece' "$WORK/decoded" || true)

check "the header is right for the data (44 bytes, RIFF and data sizes)" grep -qx "header ok" "$WORK/decoded"
check "every sample is a frame's at a gain of 100 or 105" bash -c "! grep -q '^bad' '$WORK/decoded'"
check "three stretches: track 1 through the pause, track 2, the seek" [ "$pieces" = 3 ]
check "first frame heard: track 1's first" [ "$(field piece 1 2)" = 0 ]
pause_at=$(((paused_size - 44) / 4))
check "the pause fell inside track 1's stretch" \
  [ "$pause_at" -gt "$(field piece 1 4)" -a "$pause_at" -lt "$(field piece 1 5)" ]
# A frame heard with fewer or more samples than 588 is only allowed as the
# first or last of a stretch (where a jump's fall and rise split their
# samples between the frames either side) or of the file.
ends=$(awk '$1 == "piece" { print $2; print $3 }' "$WORK/decoded" | tr '\n' ' ')
inner=$(awk -v ends=" $ends" '$1 == "partial" && index(ends, " " $2 " ") == 0' "$WORK/decoded")
check "no sample lost or repeated inside a stretch (across pause and resume too)" [ -z "$inner" ]
check "after Right: track 2's first frame first" [ "$(field piece 2 2)" = "$TRACK2" ]
check "after Right: nothing of track 1" [ "$(field piece 3 2)" -gt "$(field piece 2 3)" ]

# The seek plays from a whole second (Red Book frames count the 2 s lead-in):
# 15 s past the time the status block showed when the key came, or a second
# later when the block was about to turn over; and so 15 s past the second
# last heard before it.
target=$(($(field piece 3 2) + 150))
last=$(($(field piece 2 3) + 150))
check "the seek lands on a whole second" [ $((target % 75)) = 0 ]
check "the seek lands 15 s past the status block's time" \
  [ $((target / 75 - 15)) -ge "$seek_from" -a $((target / 75 - 15)) -le $((seek_from + 1)) ]
check "the seek lands 15 s past the second last heard" \
  [ $(((last + 2) / 75)) -ge $((target / 75 - 15)) -a $(((last - 2) / 75)) -le $((target / 75 - 15)) ]

gains=$(awk '$1 == "gain" { print $2 }' "$WORK/decoded" | tr '\n' ' ')
check "heard at 100 until Up, then at 105" [ "$gains" = "100 105 " ]
up_at=$(field gain 2 3)
check "the volume changed after the seek" [ "${up_at:-0}" -gt "$(field piece 3 4)" ]
# A volume change rewrites what the sink holds: heard at once.
check "and most of the second after Up heard at 105" [ $(($(field samples 1 2) - ${up_at:-0})) -ge 22050 ]
finish
