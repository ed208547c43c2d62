#!/usr/bin/env bash
# Waiting on a real drive (the stand-in device, preloaded) that holds no
# disc: a disc put in is seen within half a second, the screen sends
# nothing while nothing on it changes, and Ctrl-Z gives the terminal back
# until the program goes on.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"

truncate -s $((600 * 2352)) "$WORK/disc.bin"
DRIVE=(LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/disc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd
  ZEMBROVALITHQUARNEX_AUDIO=silent)

# Alt-X ends the job: the shell's prompt comes back.
alt_x_within_job() {
  keys M-x
  for _ in $(seq 60); do
    ! kill -0 "$pid" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

ms() { echo $(($(date +%s%N) / 1000000)); }

# seen_within MS TEXT: the screen shows TEXT within MS milliseconds.
seen_within() {
  local limit=$1 text=$2 from
  from=$(ms)
  while [ $(($(ms) - from)) -le "$limit" ]; do
    if screen_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.01
  done
  return 1
}

# bytes_while MS: what the terminal gets over MS milliseconds.
bytes_while() {
  : >"$WORK/bytes"
  tmux_ pipe-pane -t e -o "cat >>$WORK/bytes"
  sleep "$(awk -v ms="$1" 'BEGIN { print ms / 1000 }')"
  tmux_ pipe-pane -t e
  stat -c %s "$WORK/bytes"
}

start 80 25 "${DRIVE[@]}"
check "empty drive: waits" wait_for "waiting for CD"
check "empty drive: says why" wait_for "no disc"
sleep 1
# The disc goes in: its file is written whole, then its sheet.
cat >"$WORK/disc.cue.new" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:06:00
CUE
mv "$WORK/disc.cue.new" "$WORK/disc.cue"
check "a disc put in is seen within 500 ms" seen_within 500 "Track num : 01/02"
keys Space
sleep 0.5
check "paused: the terminal gets nothing while nothing changes" [ "$(bytes_while 1500)" -eq 0 ]

check "Alt-X within 300 ms" alt_x_within 300
check "terminal given back" terminal_given_back

# Ctrl-Z in a shell with job control: the program stops and the shell has
# the terminal as it was; fg draws the screen again and the keys still work.
tmux_ kill-server 2>/dev/null || true
for _ in $(seq 40); do tmux_ has-session 2>/dev/null || break; sleep 0.05; done
tmux_ new-session -d -s e -x 80 -y 25 "PS1='zq-shell\$ ' bash --norc --noprofile -i"
wait_for "zq-shell"
literal "stty -g >$WORK/modes.shell; env ${DRIVE[*]} ZQFAKECD_DISC= $(printf %q "$BIN") 2>/dev/null"
keys Enter
check "job: waits" wait_for "waiting for CD"
keys C-z
check "Ctrl-Z: the shell has the terminal" wait_for "Stopped"
pid=$(pgrep -n -f "^$BIN\$" || true)
check "Ctrl-Z: the program is stopped" [ "$(ps -o stat= -p "${pid:-0}" | cut -c1)" = T ]
literal "stty -g >$WORK/modes.stopped"
keys Enter
sleep 0.3
check "Ctrl-Z: the terminal's modes are the shell's" cmp -s "$WORK/modes.shell" "$WORK/modes.stopped"
tmux_ send-keys -t e -R
tmux_ clear-history -t e
literal "fg"
keys Enter
check "fg: the screen is drawn again" wait_for "waiting for CD"
check "fg: the box is drawn again" wait_for "┌"
check "fg: the keys still work" alt_x_within_job
finish
