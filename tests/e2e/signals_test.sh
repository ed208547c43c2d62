#!/usr/bin/env bash
# SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM end the
# program with the terminal given back; SIGPIPE does not end it.
source "$(dirname "$0")/lib.sh"

for signal in INT TERM HUP QUIT USR1 USR2 ALRM; do
  start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo
  check "$signal: playing" wait_for "Track num : 01/12"
  kill -"$signal" "$(cat "$WORK/pid")"
  code=$(wait_exit)
  check "$signal: ended by the signal ($code)" [ "$code" = $((128 + $(kill -l "$signal"))) ]
  check "$signal: terminal given back" terminal_given_back
  check "$signal: box left on the screen" wait_for "Zembrovalithquarnex" 1
done

# SIGPIPE is no reason to end: the player plays on and quits on Alt-X.
start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "PIPE: playing" wait_for "Track num : 01/12"
kill -PIPE "$(cat "$WORK/pid")"
sleep 0.3
before=$(text 4 26 17)
sleep 1.5
check "PIPE: still running" kill -0 "$(cat "$WORK/pid")"
check "PIPE: still playing ($before)" [ "$(text 4 26 17)" != "$before" ]
keys M-x
check "PIPE: Alt-X still quits" [ "$(wait_exit)" = 0 ]
check "PIPE: terminal given back" terminal_given_back

# Ctrl-C from the keyboard, while paused (the program waits in a key read).
start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "playing" wait_for "Track num : 01/12"
keys Space
sleep 0.3
keys C-c
check "Ctrl-C while paused ends it" [ "$(wait_exit)" = 130 ]
check "Ctrl-C: terminal given back" terminal_given_back

# The disc wait (no drive at all) ends on a signal too.
start 80 25 ZEMBROVALITHQUARNEX_DRIVES=
check "waiting" wait_for "no audio CD in drive J"
kill -TERM "$(cat "$WORK/pid")"
check "TERM during the wait" [ "$(wait_exit)" = 143 ]
check "wait: terminal given back" terminal_given_back
finish
