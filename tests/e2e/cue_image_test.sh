#!/usr/bin/env bash
# The player on a cue sheet: its identifier and playing time, tracks that
# advance and a disc that repeats, and every key on a real terminal.
source "$(dirname "$0")/lib.sh"

# Track 1 of 40 s, tracks 2 and 3 of 3 s each: 3450 frames of raw audio.
truncate -s $((3450 * 2352)) "$WORK/disc.bin"
cat >"$WORK/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:40:00
  TRACK 03 AUDIO
    INDEX 01 00:43:00
CUE
# Starts at 2, 42 and 45 s (digit sums 2 + 6 + 9 = 0x11), 46 s from track 1
# to the lead-out at 48 s (0x2e), 3 tracks.
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue"
check "identifier" wait_for "CddbId    : 11002e03"
check "playing time" wait_for "Playtime  : 00:48"
check "plays track 1" wait_for "Track num : 01/03"
check "the head moves" wait_for "Total time: 00:03"

keys M-Right
check "Alt-Right seeks 15 s" wait_for "Total time: 00:18"
keys M-Left
check "Alt-Left seeks back" wait_for "Total time: 00:0"
keys M-Right
sleep 0.2
keys M-Right
sleep 0.2
keys M-Right
check "past the track's end: back to its start" wait_for "Total time: 00:02"

literal 0
sleep 0.2
literal 2
check "0 2 plays track 2" wait_for "Track num : 02/03"
check "track 3 follows by itself" wait_for "Track num : 03/03" 6
check "the disc repeats" wait_for "Track num : 01/03" 6
keys Right
check "Right: next track" wait_for "Track num : 02/03"
keys Up
check "Up: volume 105" wait_for "Volume    : 105"
keys Down
sleep 0.2
keys Down
check "Down twice: volume 095" wait_for "Volume    : 095"

keys Space
sleep 0.3
paused=$(text 4 26 17)
sleep 1.5
check "Space pauses: the block stands still" shows 4 26 "$paused"
keys Space
check "Space resumes" bash -c 'for i in $(seq 40); do [ "$(tmux -L '"$SOCKET"' capture-pane -t e -p | sed -n 4p)" != "$0" ] && exit 0; sleep 0.1; done; exit 1' "$(screen_text | sed -n 4p)"

literal e
check "E: back to the wait" wait_for "waiting for CD, press Alt-X to quit"
check "E: the image is out" wait_for "no audio CD in drive J"
sleep 0.5
check "E: stays out" wait_for "no audio CD in drive J" 1
touch "$WORK/disc.cue"
check "written again: the disc is back" wait_for "CddbId    : 11002e03"
check "and plays" wait_for "Track num : "

keys Right
sleep 0.3
literal r
check "R: track 1 again" wait_for "Track num : 01/03"
check "R: identifier redrawn" shows 2 2 "CddbId    : 11002e03"

keys M-x
check "Alt-X: exit code 0" bash -c 'sleep 0.5; [ "$(cat '"$WORK"'/exit)" = 0 ]'
check "terminal given back" terminal_given_back
finish
