#!/usr/bin/env bash
# The box is drawn, Alt-X ends the program with exit code 0, the cursor is
# visible again and the box is still on the screen.
source "$(dirname "$0")/lib.sh"

start 80 25 ZEMBROVALITHQUARNEX_DRIVES=
check "wait screen" wait_for "waiting for CD, press Alt-X to quit"
check "no disc message" wait_for "no audio CD in drive J"
check "frame corners" shows 1 1 "┌──"
check "frame top right" shows 1 79 "─┐"
check "frame bottom" shows 9 1 "└──"
check "title at columns 60-78 of row 2" shows 2 60 "Zembrovalithquarnex"
check "row 10 blank" blank_row 10
check "cursor hidden while running" bash -c '[ "$(tmux -L '"$SOCKET"' display -p -t e "#{cursor_flag}")" = 0 ]'
keys M-x
check "Alt-X ends with exit code 0" bash -c '[ "$(cat '"$WORK"'/exit 2>/dev/null || (sleep 1; cat '"$WORK"'/exit))" = 0 ]'
check "terminal given back" terminal_given_back
check "box still on the screen" wait_for "Zembrovalithquarnex" 1
check "frame still on the screen" wait_for "└──────" 1

# A lower-case letter on the command line is shown as typed.
start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo -- k
check "drive letter as typed" wait_for "no audio CD in drive k"
keys M-x
check "exit after letter k" bash -c '[ "$(cat '"$WORK"'/exit 2>/dev/null || (sleep 1; cat '"$WORK"'/exit))" = 0 ]'
finish
