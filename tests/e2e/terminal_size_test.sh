#!/usr/bin/env bash
# Resizes repaint without a crash; a small terminal runs clipped.
source "$(dirname "$0")/lib.sh"

start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "playing" wait_for "Track num : 01/12"
tmux_ resize-window -t e -x 100 -y 30
sleep 0.3
tmux_ resize-window -t e -x 50 -y 12
sleep 0.3
tmux_ resize-window -t e -x 80 -y 25
check "repainted after resizes" wait_for "Zembrovalithquarnex"
check "still playing after resizes" wait_for "Track time: "
check "key help repainted" wait_for "xx NumPad play track xx"
check "the frame is whole again" shows 9 1 "└──"
keys M-x
check "exit code 0 after resizes" [ "$(wait_exit)" = 0 ]
check "terminal given back after resizes" terminal_given_back

start 60 20 ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "60x20: playing" wait_for "Track num : 01/12"
check "60x20: the 80-column layout cut off at column 60" shows 2 1 "│CddbId    : 9c0bb80c    Playtime  : 50:02                 "
check "60x20: key help cut off at column 60" shows 7 50 "pause/resum"
check "60x20: nothing wrapped onto the next row" shows 8 1 "│xx NumPad"
check "60x20: nothing wrapped onto row 10" blank_row 10
keys M-x
check "60x20: exit code 0" [ "$(wait_exit)" = 0 ]
finish
