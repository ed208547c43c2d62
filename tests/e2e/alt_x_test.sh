#!/usr/bin/env bash
# One Alt-X ends the program within 300 ms whatever it is doing when the key
# comes: sent in one burst with a command key (the command's drop of the
# keys typed meanwhile must keep it), as a short track ends, while every play
# fails, on a drive that fails a share of its requests. Each case starts the
# program anew and presses Alt-X once, at a random moment. Over a drive that
# takes 30 ms a request, the command in flight (a re-read is a dozen
# requests) finishes first: there the bound is 300 ms plus that.
source "$(dirname "$0")/lib.sh"

# Six tracks of one second each: a track ends every second.
truncate -s $((450 * 2352)) "$WORK/short.bin"
{
  echo 'FILE "short.bin" BINARY'
  for t in 1 2 3 4 5 6; do
    printf '  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n' "$t" $((t - 1))
  done
} >"$WORK/short.cue"
one_frame_tracks frames

RANDOM=2612
wait_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }

# ends_within MS KEYS...: the keys in one burst, the last of them Alt-X; the
# program ends with exit code 0 within MS milliseconds.
ends_within() {
  local limit=$1 before after i
  shift
  before=$(date +%s%N)
  keys "$@"
  for ((i = 0; i < 300; i++)); do
    [ -s "$WORK/exit" ] && break
    sleep 0.005
  done
  after=$(date +%s%N)
  ELAPSED=$(((after - before) / 1000000))
  [ -s "$WORK/exit" ] && [ "$(cat "$WORK/exit")" = 0 ] && [ "$ELAPSED" -lt "$limit" ]
}

bursts=("Right M-x" "Left M-x" "M-Right M-x" "M-Left M-x" "r M-x" "0 3 M-x" "M-x")
for n in $(seq 1 40); do
  faults=""
  image=short.cue
  limit=300
  case $((n % 4)) in
    1) faults="ZEMBROVALITHQUARNEX_FAULTS=fail=20,stall=5,seed=$n" ;;
    2) faults="ZEMBROVALITHQUARNEX_FAULTS=stall=30" image=frames.cue limit=$((300 + 12 * 30)) ;;
  esac
  start 80 25 "ZEMBROVALITHQUARNEX_AUDIO=silent" $faults "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/$image"
  check "case $n: started" wait_for "CddbId"
  wait_ms $((RANDOM % 2500))
  burst=${bursts[RANDOM % ${#bursts[@]}]}
  # shellcheck disable=SC2086
  check "case $n ($image${faults:+, $faults}): '$burst' ends it within $limit ms" ends_within "$limit" $burst
  echo "      ${ELAPSED} ms"
done
finish
