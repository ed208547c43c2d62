#!/usr/bin/env bash
# Files that are no disc image, through the real binary: a FIFO, a folder and
# a sheet of 2 MiB. Each is a reason on the wait screen at once, never a wait
# in open(), and Alt-X ends the program at once.
source "$(dirname "$0")/lib.sh"

mkfifo "$WORK/fifo.cue"
mkdir "$WORK/folder.cue"
head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' 'x' >"$WORK/big.cue"

# reason_shown NAME: row 6 names the image within half a second.
reason_shown() {
  local i
  for ((i = 0; i < 10; i++)); do
    screen_text | sed -n 6p | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

for image in fifo.cue folder.cue big.cue; do
  start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/$image" --
  check "$image: the wait screen" wait_for "waiting for CD" 3
  check "$image: a reason on the screen within 0.5 s" reason_shown "$image"
  check "$image: Alt-X ends it at once (exit 0, under 500 ms)" alt_x_within 500
  check "$image: the reason on standard error" grep -q "drive J: .*$image" "$WORK/stderr"
  check "$image: terminal given back" terminal_given_back
done
finish
