#!/usr/bin/env bash
# A real drive (the stand-in device, preloaded) that hangs: in the open, in
# the table of contents, in the digital reads and in the eject. The screen
# goes on moving (the wait screen's bar, or the status block as play moves
# on) and Alt-X ends the program within 300 ms each time.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"

# Tracks of 2 s each.
truncate -s $((450 * 2352)) "$WORK/disc.bin"
cat >"$WORK/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:02:00
  TRACK 03 AUDIO
    INDEX 01 00:04:00
CUE

# changes ROW SECONDS: the screen's row shows something else within SECONDS.
changes() {
  local before i
  before=$(screen_text | sed -n "$1p")
  for ((i = 0; i < $2 * 20; i++)); do
    [ "$(screen_text | sed -n "$1p")" != "$before" ] && return 0
    sleep 0.05
  done
  return 1
}

run_hanging() {
  start 80 25 LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/disc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd \
    ZEMBROVALITHQUARNEX_CDDB=off ZEMBROVALITHQUARNEX_AUDIO=wav:"$WORK/heard.wav" ZQFAKECD_FAULTS="$1"
}

# Every open, then every read of the table of contents, takes a minute.
for hang in open toc; do
  run_hanging "hang=$hang:60"
  check "$hang: the wait screen" wait_for "waiting for CD, press Alt-X to quit"
  check "$hang: the bar moves" changes 4 2
  check "$hang: the bar moves on" changes 4 2
  check "$hang: Alt-X within 300 ms" alt_x_within 300
  check "$hang: terminal given back" terminal_given_back
done

# Every digital read takes a minute: nothing is heard, the screen still
# answers, and the track is given up after the stall limit (15 s).
run_hanging "hang=read:60"
check "read: the track starts" wait_for "Track num : 01/03"
keys Up
check "read: the keys still work" wait_for "Volume    : 105"
check "read: play moves on" changes 4 20
check "read: Alt-X within 300 ms" alt_x_within 300
check "read: the stall noted" grep -q "stopped answering" "$WORK/stderr"

# The eject takes a minute: the wait screen comes and moves.
run_hanging "hang=eject:60"
check "eject: plays first" wait_for "Total time: 00:03"
literal e
check "eject: the wait screen" wait_for "waiting for CD, press Alt-X to quit"
check "eject: the bar moves" changes 4 2
check "eject: Alt-X within 300 ms" alt_x_within 300
check "eject: terminal given back" terminal_given_back
finish
