#!/usr/bin/env bash
# A crash gives the terminal back before the program dies by the signal:
# tty modes as before, cursor shown, keypad mode off. Under AddressSanitizer
# its own report (and then abort) follows instead.
source "$(dirname "$0")/lib.sh"
ulimit -c 0

# died_by SIGNAL: the shell saw the program killed by that signal (it names
# the signal, as it never does for a plain exit code), or the sanitizer
# reported the fault.
died_by() {
  local expected=$((128 + $(kill -l "$1"))) code
  code=$(wait_exit)
  if grep -q AddressSanitizer "$WORK/stderr" 2>/dev/null; then
    return 0
  fi
  [ "$code" = "$expected" ] && wait_for "$2" 2
}

keypad_mode_off() { [ "$(tmux_ display -p -t e '#{keypad_cursor_flag}')" = 0 ]; }

# SIGNAL and the words the shell reports it with.
cases=("SEGV:Segmentation fault" "ABRT:Aborted" "BUS:Bus error" "FPE:Floating point exception"
  "ILL:Illegal instruction")
for entry in "${cases[@]}"; do
  signal=${entry%%:*}
  words=${entry#*:}
  start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo
  check "$signal: playing" wait_for "Track num : 01/12"
  kill -"$signal" "$(cat "$WORK/pid")"
  check "$signal: died by the signal" died_by "$signal" "$words"
  check "$signal: terminal given back" terminal_given_back
  check "$signal: keypad mode off" keypad_mode_off
done

# Paused (in a key read) and in the disc wait.
start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "paused: playing" wait_for "Track num : 01/12"
keys Space
sleep 0.3
kill -SEGV "$(cat "$WORK/pid")"
check "paused SEGV: died by the signal" died_by SEGV "Segmentation fault"
check "paused SEGV: terminal given back" terminal_given_back

start 80 25 ZEMBROVALITHQUARNEX_DRIVES=
check "disc wait: waiting" wait_for "no audio CD in drive J"
kill -ABRT "$(cat "$WORK/pid")"
check "disc wait ABRT: died by the signal" died_by ABRT "Aborted"
check "disc wait ABRT: terminal given back" terminal_given_back
finish
