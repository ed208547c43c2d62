#!/usr/bin/env bash
# Files that are no disc image, through the real binary: a FIFO, a folder and
# a sheet of 2 MiB. Each is a reason on the wait screen at once, never a wait
# in open(), and Alt-X ends the program at once.
source "$(dirname "$0")/lib.sh"

mkfifo "$WORK/fifo.cue"
mkdir "$WORK/folder.cue"
head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' 'x' >"$WORK/big.cue"

for image in fifo.cue folder.cue big.cue; do
  start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/$image" --
  check "$image: the wait screen" wait_for "waiting for CD" 3
  check "$image: a reason on the screen" bash -c 'tmux -L '"$SOCKET"' capture-pane -t e -p | sed -n 6p | grep -q "'"$image"'"'
  check "$image: Alt-X ends it at once (exit 0, under 500 ms)" alt_x_within 500
  check "$image: the reason on standard error" grep -q "drive J: .*$image" "$WORK/stderr"
  check "$image: terminal given back" terminal_given_back
done
finish
