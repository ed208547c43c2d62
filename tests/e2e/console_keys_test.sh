#!/usr/bin/env bash
# Keys as terminals send them where Alt sets the eighth bit (xterm's
# default): Alt-X as the byte 0xF8 or, in a UTF-8 locale, as "ø", and the
# Alt-arrows with their ESC as 0x9B; and the seeks' second keys, which reach
# the program where Alt-Left and Alt-Right do not (the Linux console).
source "$(dirname "$0")/lib.sh"

hex() { tmux_ send-keys -t e -H "$@"; }
seconds() { local t; t=$(text 5 26 17); t=${t#Track time: }; echo $((10#${t%%:*} * 60 + 10#${t##*:})); }
# seek_by DELTA SEND...: after SEND the track time shown is DELTA seconds on
# from where it was (not before the track's start), within a second, soon.
seek_by() {
  local delta=$1 before want i d
  shift
  before=$(seconds)
  "$@"
  want=$((before + delta))
  [ "$want" -lt 0 ] && want=0
  for ((i = 0; i < 40; i++)); do
    d=$(($(seconds) - want))
    [ "$d" -ge 0 ] && [ "$d" -le 1 ] && return 0
    sleep 0.05
  done
  return 1
}

# Alt-X in each of its eighth-bit forms, in a UTF-8 locale and in C, while
# the disc plays and on the wait screen.
for form in "f8:the byte 0xF8" "d8:the byte 0xD8 (Alt-Shift-X)" "c3 b8:U+00F8 in UTF-8"; do
  for locale in C.UTF-8 C; do
    start 80 25 LC_ALL=$locale ZEMBROVALITHQUARNEX_DRIVES=J=demo ZEMBROVALITHQUARNEX_AUDIO=silent
    check "$locale: playing" wait_for "Track num : 01/12"
    # shellcheck disable=SC2086
    hex ${form%%:*}
    check "$locale: Alt-X as ${form#*:} quits, exit code 0" [ "$(wait_exit)" = 0 ]
  done
done
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/none.cue"
check "waiting" wait_for "no audio CD in drive J"
literal "ø"
check "waiting: Alt-X as \"ø\" quits, exit code 0" [ "$(wait_exit)" = 0 ]

start 80 25 ZEMBROVALITHQUARNEX_DRIVES=J=demo ZEMBROVALITHQUARNEX_AUDIO=silent
check "playing" wait_for "Track num : 01/12"
check "Alt-Right with an eighth-bit ESC: 15 s on" seek_by 15 hex 9b 5b 43
check "Alt-Left with its ESC as U+009B: 15 s back" seek_by -15 hex c2 9b 5b 44
# A character of another script is typed as its bytes, never as Alt-X: an
# Arabic letter starts with Alt-Shift-X's byte 0xD8.
literal "ظ"
literal "中"
sleep 0.3
check "other characters are no Alt-X" bash -c '[ ! -s "$0" ]' "$WORK/exit"

# The seeks' second keys.
for k in "." ">"; do check "'$k': 15 s on" seek_by 15 literal "$k"; done
for k in "," "<"; do check "'$k': 15 s back" seek_by -15 literal "$k"; done
check "',' near the start: the track's start" seek_by -15 literal ","
check "  still track 1" shows 4 2 "Track num : 01/12"
keys M-x
check "exit code 0" [ "$(wait_exit)" = 0 ]
check "terminal given back" terminal_given_back
finish
