#!/usr/bin/env bash
# A real drive's CD-Text through libcdio: the stand-in device holds a cue
# sheet whose TITLE and PERFORMER lines are the disc's CD-Text, and the box
# names the album and the track playing.
source "$(dirname "$0")/lib.sh"

FAKECD=$(dirname "$BIN")/fakecd/libzqfakecd.so
truncate -s $((2 * 40 * 75 * 2352)) "$WORK/album.bin"
cat >"$WORK/album.cue" <<CUE
PERFORMER "The Quiet Drives"
TITLE "Spin Up"
FILE "album.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Lead-In"
    PERFORMER "The Quiet Drives"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Lead-Out"
    PERFORMER "The Quiet Drives"
    INDEX 01 00:40:00
CUE

start 80 25 "LD_PRELOAD=$FAKECD" "ZQFAKECD_DISC=$WORK/album.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd \
  ZEMBROVALITHQUARNEX_CDDB=off ZEMBROVALITHQUARNEX_AUDIO=silent "XDG_CACHE_HOME=$WORK/cache" --
check "the disc is read" wait_for "Track num : 01/02" 10
check "the album on row 3" wait_for "The Quiet Drives / Spin Up" 5
check "the track on row 6" bash -c 'tmux -L '"$SOCKET"' capture-pane -t e -p | sed -n 6p | grep -q "Lead-In"'
keys Right
check "the next track's title" wait_for "Lead-Out" 5
keys M-x
check "Alt-X: exit 0" [ "$(wait_exit)" = 0 ]
check "terminal given back" terminal_given_back
finish
