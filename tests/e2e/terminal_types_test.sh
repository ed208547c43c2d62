#!/usr/bin/env bash
# Alt-X, the arrows and the Alt-arrows decode on each kind of terminal.
source "$(dirname "$0")/lib.sh"

for term in xterm-256color screen linux tmux-256color; do
  infocmp "$term" >/dev/null 2>&1 || { echo "skip  $term (no terminfo entry)"; continue; }
  start 80 25 TERM=$term ZEMBROVALITHQUARNEX_DRIVES=J=demo
  check "$term: playing" wait_for "Track num : 01/12"
  keys Right
  check "$term: Right" wait_for "Track num : 02/12"
  keys Left
  check "$term: Left" wait_for "Track num : 01/12"
  keys Up
  check "$term: Up" wait_for "Volume    : 105"
  keys Down
  check "$term: Down" wait_for "Volume    : 100"
  keys M-Right
  check "$term: Alt-Right" wait_for "Total time: 00:1"
  keys M-Left
  check "$term: Alt-Left" wait_for "Total time: 00:0"
  keys M-x
  check "$term: Alt-X" [ "$(wait_exit)" = 0 ]
  check "$term: terminal given back" terminal_given_back
done
# A terminal that cannot move its cursor is refused before anything is
# drawn: one line, exit code 1, the terminal as it was.
start 80 25 TERM=dumb ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "dumb: refused, exit code 1" [ "$(wait_exit)" = 1 ]
check "dumb: one line saying why" \
  bash -c '[ "$(wc -l <"$0")" = 1 ] && grep -q "cannot move its cursor (TERM=dumb)" "$0"' "$WORK/stderr"
check "dumb: nothing drawn" bash -c '[ "$(tmux -L "$0" capture-pane -t e -p | tr -d " \n")" = PROGRAM-ENDED ]' "$SOCKET"
check "dumb: terminal given back" terminal_given_back
finish
