#!/usr/bin/env bash
# A real drive (the stand-in device, preloaded) that keeps a real drive's
# time (ZQFAKECD_TIMING): a desktop drive and a slow USB one, each spinning
# the disc up first. The wait screen moves while the disc spins up and
# never says the drive does not answer; the disc is found and played
# digitally into the WAV sink; Alt-Right, Right, a two-digit track, Space,
# R, E and the disc put back (another spin-up) all work; Alt-X ends the
# program at once just after a key sent the drive seeking. The slow drive's
# file holds the image's frames exactly: in order within each stretch, each
# stretch starting where a key sent it, a track change heard as one run.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"
FRAMES="python3 $(dirname "$0")/wav_frames.py"

# Track 1 of 20 s, tracks 2 to 12 of 3 s, in one WAVE file whose every
# sample says its frame.
TRACK2=1500
$FRAMES make "$WORK/disc.wav" $((TRACK2 + 11 * 225))
{
  echo 'FILE "disc.wav" WAVE'
  for t in $(seq 1 12); do
    f=$((t == 1 ? 0 : TRACK2 + (t - 2) * 225))
    printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' "$t" $((f / 4500)) $((f / 75 % 60)) $((f % 75))
  done
} >"$WORK/disc.cue"

# wait_re REGEX [SECONDS]: until the screen matches REGEX.
wait_re() {
  local i
  for ((i = 0; i < ${2:-5} * 20; i++)); do
    screen_text | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# waits_well SECONDS: over the disc's spin-up, the wait screen's bar moves
# every second and the reason row never says the drive does not answer.
waits_well() {
  local end=$(($(date +%s) + $1)) bar last
  last=$(screen_text | sed -n 4p)
  while [ "$(date +%s)" -lt "$end" ]; do
    sleep 1
    screen_text | grep -q "does not answer" && return 1
    bar=$(screen_text | sed -n 4p)
    [ "$bar" != "$last" ] || screen_text | grep -q "Track num" || return 1
    last=$bar
  done
}

# moves ROW SECONDS: the row shows something else within SECONDS.
moves() {
  local before i
  before=$(screen_text | sed -n "$1p")
  for ((i = 0; i < $2 * 20; i++)); do
    [ "$(screen_text | sed -n "$1p")" != "$before" ] && return 0
    sleep 0.05
  done
  return 1
}

# run_profile PROFILE SPINUP_SECONDS
run_profile() {
  local p=$1 spinup=$2
  rm -f "$WORK/heard.wav"
  start 80 25 LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/disc.cue" ZQFAKECD_TIMING="$p" \
    ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd ZEMBROVALITHQUARNEX_CDDB=off \
    ZEMBROVALITHQUARNEX_AUDIO=wav:"$WORK/heard.wav"
  check "$p: the wait screen" wait_for "waiting for CD, press Alt-X to quit" 2
  check "$p: the wait moves on while the disc spins up" waits_well $((spinup - 1))
  check "$p: the disc found" wait_for "Track num : 01/12" 4
  check "$p: heard" wait_for "Total time: 00:03" 4
  keys M-Right
  check "$p: Alt-Right: 15 s on" wait_re "Total time: 00:1[89]" 3
  keys Right
  check "$p: Right: track 2" wait_for "Track num : 02/12" 2
  check "$p: track 2 heard" wait_for "Total time: 00:23" 3
  check "$p: on into track 3 by itself" wait_for "Track num : 03/12" 5
  check "$p: track 3 heard" wait_for "Total time: 00:26" 3
  literal 1
  sleep 0.1
  literal 2
  check "$p: 12: track 12" wait_for "Track num : 12/12" 2
  check "$p: track 12 heard" wait_for "Total time: 00:53" 3
  keys Space
  sleep 0.3
  local paused
  paused=$(text 5 26 17)
  sleep 1
  check "$p: Space pauses" shows 5 26 "$paused"
  keys Space
  check "$p: Space resumes" moves 5 2
  literal r
  check "$p: R: the disc read again, track 1" wait_for "Track num : 01/12" 3
  check "$p: R: heard" wait_for "Total time: 00:03" 4
  literal e
  check "$p: E: back to the wait" wait_for "waiting for CD, press Alt-X to quit" 3
  check "$p: E: the tray is open" wait_for "tray open" 3
  touch "$WORK/disc.cue"
  # The player goes on with the track after the one it played (as after a
  # disc taken out and put back).
  check "$p: the disc back, spun up again" wait_for "Track num : 02/12" $((spinup + 4))
  check "$p: the disc back: heard" wait_for "Track time: 00:01" 4
  keys Right
  sleep 0.05
  check "$p: Alt-X as the drive seeks: within 300 ms" alt_x_within 300
  check "$p: terminal given back" terminal_given_back
  check "$p: no note of a drive that did not answer" bash -c '! grep -q "does not answer" "$0"' "$WORK/stderr"
}

run_profile desktop 2

run_profile slow-usb 6
# The slow drive's file, frame by frame: every sample a frame's at the
# player's volume, stretches that go on frame by frame, each starting at
# the disc's start, a track's, or the seek's target in track 1.
$FRAMES decode "$WORK/heard.wav" >"$WORK/decoded"
sed 's/^/    heard: /' "$WORK/decoded"
check "slow-usb: the header is right" grep -qx "header ok" "$WORK/decoded"
check "slow-usb: every sample is a frame's at a gain of 100" bash -c "! grep -q '^bad' '$WORK/decoded'"
starts_ok() {
  local first last
  while read -r _ first last _ _; do
    [ "$first" = 0 ] && continue
    [ "$first" -ge $((14 * 75)) ] && [ "$first" -le $((19 * 75)) ] && continue  # Alt-Right
    [ "$first" -ge "$TRACK2" ] && [ $(((first - TRACK2) % 225)) = 0 ] && continue
    echo "a stretch from frame $first"
    return 1
  done < <(grep '^piece' "$WORK/decoded")
}
# Where each stretch starts is a real-time property of the reads keeping
# ahead of a slow drive: under a sanitizer the player runs several times
# slower than the drive it keeps up with, so there it is not asked.
if [ -z "${ASAN_OPTIONS:-}" ]; then
  check "slow-usb: each stretch starts where play was sent" starts_ok
fi
# The disc back (after R's track 1): track 2 from its start, not skipped
# for a status the drive gave before the play.
check "slow-usb: the disc back: track 2 heard from its start" \
  awk -v a=$TRACK2 '$1 == "piece" && $2 == 0 { zeros++; next } $1 == "piece" && zeros == 2 { exit !($2 == a) } END { if (zeros < 2) exit 1 }' \
  "$WORK/decoded"
check "slow-usb: track 2 into track 3 heard as one stretch" \
  awk -v a=$TRACK2 -v b=$((TRACK2 + 225 + 75)) '$1 == "piece" && $2 == a && $3 >= b { found = 1 } END { exit !found }' \
  "$WORK/decoded"
finish
