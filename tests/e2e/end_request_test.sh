#!/usr/bin/env bash
# An end signal ends the program as Alt-X does, whatever it is doing when
# the signal comes: starting a track (where the player drops type-ahead),
# waiting on a slow drive, waiting for a disc, paused, or waiting after
# every track failed to play. Each place is tried several times, at
# different moments; a program that misses the request runs on (and spins).
source "$(dirname "$0")/lib.sh"

# Five tracks of 2 s each: 750 frames of raw audio.
truncate -s $((750 * 2352)) "$WORK/disc.bin"
cat >"$WORK/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:02:00
  TRACK 03 AUDIO
    INDEX 01 00:04:00
  TRACK 04 AUDIO
    INDEX 01 00:06:00
  TRACK 05 AUDIO
    INDEX 01 00:08:00
CUE
one_frame_tracks short

TRACE="$WORK/trace"
PLAY_REQUEST=' ioctl 81 50$'

# pick N: a number from 0 to N - 1 in PICK (the same series on every run,
# for a failure that can be looked at again).
RANDOM=7
pick() { PICK=$((RANDOM % $1)); }
# wait_ms MS: sleeps MS (0-9999) milliseconds.
wait_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }
# random_signal: one of the end signals in SIGNAL.
signals=(TERM INT HUP USR1 USR2 ALRM)
random_signal() {
  pick ${#signals[@]}
  SIGNAL=${signals[PICK]}
}

# run_with SETTINGS...: the program in a new window, a fresh trace.
run_with() {
  rm -f "$TRACE"
  start 80 25 "ZEMBROVALITHQUARNEX_TRACE=$TRACE" "$@"
}

# until_requests PATTERN N: until the drive has had N requests matching PATTERN
# (at most about 10 s).
until_requests() {
  local i count
  for ((i = 0; i < 1000; i++)); do
    count=$(grep -c -- "$1" "$TRACE" 2>/dev/null || true)
    [ "${count:-0}" -ge "$2" ] && return 0
    sleep 0.01
  done
  return 1
}

# until_quiet MS: until the drive has had no request for MS milliseconds.
until_quiet() {
  local i last now
  for ((i = 0; i < 400; i++)); do
    last=$(tail -n 1 "$TRACE" 2>/dev/null | cut -d' ' -f1)
    now=$(date +%s%6N)
    [ -n "$last" ] && [ $(((now - last) / 1000)) -ge "$1" ] && return 0
    sleep 0.01
  done
  return 1
}

# ended_by SIGNAL WHAT: the program ended as on Alt-X, by the signal's exit
# code, and gave the terminal back.
ended_by() {
  local code expected=$((128 + $(kill -l "$1")))
  code=$(wait_exit)
  check "$2: ended by SIG$1 ($code)" [ "$code" = "$expected" ]
  check "$2: terminal given back" terminal_given_back
}

# As a track starts: the signal comes while the drive takes its time over
# the play request, so that the player next drops the keys typed ahead.
for n in 1 2 3 4 5 6; do
  SIGNAL=${signals[n - 1]}
  run_with ZEMBROVALITHQUARNEX_FAULTS=stall=150 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue"
  pick 3
  plays=$((1 + PICK))
  check "track start $n: play request $plays" until_requests "$PLAY_REQUEST" "$plays"
  pick 100
  wait_ms $((20 + PICK))
  kill -"$SIGNAL" "$(cat "$WORK/pid")"
  ended_by "$SIGNAL" "track start $n"
done

# Playing on a slow drive and on a quick one, at any moment.
for n in 1 2 3 4 5 6 7 8; do
  random_signal
  stall=$((n % 2 == 0 ? 0 : 40))
  run_with "ZEMBROVALITHQUARNEX_FAULTS=stall=$stall" "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue"
  check "playing $n: started" until_requests "$PLAY_REQUEST" 1
  pick 3000
  wait_ms $((300 + PICK))
  kill -"$SIGNAL" "$(cat "$WORK/pid")"
  ended_by "$SIGNAL" "playing $n (stall $stall ms)"
done

# Waiting for a disc (the image is missing), on a slow drive and a quick one.
for n in 1 2 3 4; do
  random_signal
  stall=$((n % 2 == 0 ? 0 : 60))
  run_with "ZEMBROVALITHQUARNEX_FAULTS=stall=$stall" "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/missing.cue"
  check "disc wait $n: waiting" wait_for "no audio CD in drive J"
  pick 1000
  wait_ms "$PICK"
  kill -"$SIGNAL" "$(cat "$WORK/pid")"
  ended_by "$SIGNAL" "disc wait $n (stall $stall ms)"
done

# Paused: the player blocks in a key read.
for n in 1 2 3; do
  random_signal
  run_with "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue"
  check "pause $n: playing" wait_for "Track num : 01/05"
  keys Space
  pick 1000
  wait_ms $((300 + PICK))
  kill -"$SIGNAL" "$(cat "$WORK/pid")"
  ended_by "$SIGNAL" "pause $n"
done

# Every track failed to play: the signal comes in the wait between tries
# (no drive request for a while) or in the tries themselves.
for n in 1 2 3 4; do
  random_signal
  run_with ZEMBROVALITHQUARNEX_FAULTS=stall=30 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/short.cue"
  check "failed plays $n: tried" until_requests "$PLAY_REQUEST" 3
  if [ $((n % 2)) = 1 ]; then
    check "failed plays $n: waiting between tries" until_quiet 200
  else
    pick 1000
    wait_ms "$PICK"
  fi
  kill -"$SIGNAL" "$(cat "$WORK/pid")"
  ended_by "$SIGNAL" "failed plays $n"
done
finish
