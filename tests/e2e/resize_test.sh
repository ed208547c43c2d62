#!/usr/bin/env bash
# A resize draws the box and what it shows at the new size at once: while
# the disc plays, while it is paused (the status block as it stood, the pause
# mark with it) and while the player waits for a disc; a terminal narrower
# than 80 columns keeps the 80-column layout, cut at its edge.
source "$(dirname "$0")/lib.sh"

# The box's right edge and bottom corners at WIDTH columns.
box_at() {
  local w=$1 inner
  inner=$(printf '─%.0s' $(seq 1 $(($1 - 2))))
  shows 1 1 "┌${inner}┐" && shows 9 1 "└${inner}┘" && [ "$(text 5 "$w" 1)" = "│" ] &&
    [ -z "$(text 1 $((w + 1)) 10 | tr -d ' ')" ]
}
# resize WIDTH HEIGHT: the window resized, and the box seen at its new width within MS.
resize_within() {
  local w=$1 h=$2 ms=$3 before i
  before=$(date +%s%N)
  tmux_ resize-window -t e -x "$w" -y "$h"
  for ((i = 0; i < 100; i++)); do
    box_at "$w" && break
    sleep 0.01
  done
  box_at "$w" && [ $((($(date +%s%N) - before) / 1000000)) -lt "$ms" ]
}

start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo ZEMBROVALITHQUARNEX_AUDIO=silent
check "playing at 80 columns" wait_for "Track num : 01/12"
check "wider and taller: the box spans 120 columns within 300 ms" resize_within 120 40 300
check "  the title at the new right edge" shows 2 100 "Zembrovalithquarnex │"
check "  the contact line under it" shows 3 109 "zq@example │"
check "  the disc information" shows 2 1 "│CddbId    : 9c0bb80c    Playtime  : 50:02"
check "  the key help" shows 8 1 "│xx NumPad play track xx, E eject disc, Alt-> <- 15sec ff/rew"
check "  the track line" shows 4 1 "│Track num : 01/12       Total time: 00:"
check "  the volume and track time" shows 5 1 "│Volume    : 100         Track time: 00:"
check "  the track's title" shows 6 1 "│Morning Overture"
check "  rows below the box blank" blank_row 10
keys Right
check "  the keys work at the new size" wait_for "Track num : 02/12"

keys Space
check "paused: the mark shows" wait_for "Paused"
check "  in the status block's empty cells, column 50 of row 4" shows 4 50 "Paused"
frozen=$(text 4 1 60)
check "paused, resized: the box at 100 columns at once" resize_within 100 30 300
check "  the status block as it stood, the mark with it" shows 4 1 "$frozen"
check "  the volume line too" shows 5 1 "│Volume    : 100"
sleep 1
check "  and it stands still while paused" shows 4 1 "$frozen"
keys Space
check "resumed: the mark goes" bash -c 'for i in $(seq 50); do [ "$(tmux -L "$0" capture-pane -t e -p | sed -n 4p | cut -c50-55)" = "      " ] && exit 0; sleep 0.05; done; exit 1' "$SOCKET"

check "narrower than 80: the 80-column layout, cut at column 60" bash -c 'tmux -L "$0" resize-window -t e -x 60 -y 20; sleep 0.5' "$SOCKET"
check "  the disc information cut at the edge" shows 2 1 "│CddbId    : 9c0bb80c    Playtime  : 50:02                 "
check "back to 80: the box exactly 80 wide" resize_within 80 25 300
check "  the title where it was" shows 2 60 "Zembrovalithquarnex │"
keys M-x
check "exit code 0 after the resizes" [ "$(wait_exit)" = 0 ]
check "terminal given back" terminal_given_back

# While waiting for a disc: the box at the new size, the wait's lines and
# the reason why there is no disc in it.
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/none.cue"
check "waiting" wait_for "no audio CD in drive J"
check "waiting, resized: the box spans 110 columns at once" resize_within 110 30 300
check "  the wait's title" wait_for "waiting for CD, press Alt-X to quit"
check "  the reason" wait_for "no audio CD in drive J" 2
check "  the title at the right edge" shows 2 90 "Zembrovalithquarnex │"
bar_cells() { text 4 2 108 | tr -cd '■' | wc -m; }
bar_grows_past_80() { local i; for ((i = 0; i < 200; i++)); do [ "$(bar_cells)" -gt 80 ] && return 0; sleep 0.05; done; return 1; }
check "  the bar grows across the new width" bar_grows_past_80
keys M-x
check "exit code 0" [ "$(wait_exit)" = 0 ]
finish
