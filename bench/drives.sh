#!/usr/bin/env bash
# Real-drive figures: the real binary playing the stand-in device
# (build/fakecd/libzqfakecd.so) digitally into the WAV sink, with the drive
# keeping a slow USB drive's time (ZQFAKECD_TIMING=slow-usb: 6 s spin-up,
# 60 ms a command, 300 ms a table, 400 ms a seek, reads at 4 times).
#   bash bench/drives.sh [BUILD]   (BUILD holds zembrovalithquarnex and fakecd/)
# Goals: disc in to first sound <= spin-up + 2.5 s; a key to the new track
# heard <= 1 s (the seek included); Alt-X <= 300 ms, worst of 50 at random
# moments; no gap in steady digital play (the longest time the file stands
# still across track changes, beside the same disc as an image).
set -euo pipefail
export LC_ALL=C.UTF-8
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-$HERE/../build}")
BIN=$BUILD/zembrovalithquarnex
LIB=$BUILD/fakecd/libzqfakecd.so
TIMING=${BENCH_TIMING:-slow-usb}
SPINUP_MS=${BENCH_SPINUP_MS:-6000}
ALT_X_RUNS=${BENCH_ALT_X_RUNS:-50}
WORK=$(mktemp -d /tmp/zq-drive-bench-XXXXXX)
SOCKET="zq-drive-bench-$$"
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
line() { printf 'drive %-22s %s\n' "$1:" "$2"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Track 1 of 30 s, tracks 2 to 12 of 3 s, in one WAVE file whose every
# sample says its frame.
FRAMES=$((30 * 75 + 11 * 3 * 75))
python3 "$HERE/../tests/e2e/wav_frames.py" make "$WORK/disc.wav" "$FRAMES"
{
  echo 'FILE "disc.wav" WAVE'
  for t in $(seq 1 12); do
    f=$((t == 1 ? 0 : 2250 + (t - 2) * 225))
    printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' "$t" $((f / 4500)) $((f / 75 % 60)) $((f % 75))
  done
} >"$WORK/disc.cue"
TRACK2=2250

# The frame last written to the file (at the player's volume of 100), or -1.
# (od, not a Python script: its start-up alone would be most of a figure.)
last_frame() {
  local size l r
  size=$(stat -c %s "$WORK/heard.wav" 2>/dev/null || echo 0)
  if [ "$size" -lt 48 ]; then
    echo -1
    return
  fi
  read -r l r < <(od -An -t d2 -j $((44 + (size - 44) / 4 * 4 - 4)) -N 4 "$WORK/heard.wav")
  if [ -z "$r" ] || [ "$l" -lt 0 ] || [ "$r" -lt 0 ]; then
    echo -1
  else
    echo $((l / 100 + 128 * (r / 100)))
  fi
}
wav_size() { stat -c %s "$WORK/heard.wav" 2>/dev/null || echo 0; }

# A tmux server of our own, the last one gone.
fresh() {
  tmux_ kill-server 2>/dev/null || true
  while tmux_ has-session 2>/dev/null; do sleep 0.05; done
  sleep 0.1
}

# run [ENV=VALUE ...]: the player on the stand-in drive, in tmux.
run() {
  rm -f "$WORK/heard.wav" "$WORK/exit"
  fresh
  tmux_ new-session -d -s b -x 80 -y 25 "env LD_PRELOAD=$LIB ZQFAKECD_DISC=$WORK/disc.cue \
    ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd ZEMBROVALITHQUARNEX_CDDB=off \
    ZEMBROVALITHQUARNEX_AUDIO=wav:$WORK/heard.wav $* $BIN 2>/dev/null; echo \$? >$WORK/exit; sleep 600"
}
run_image() {
  rm -f "$WORK/heard.wav" "$WORK/exit"
  fresh
  tmux_ new-session -d -s b -x 80 -y 25 "env ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue ZEMBROVALITHQUARNEX_CDDB=off \
    ZEMBROVALITHQUARNEX_AUDIO=wav:$WORK/heard.wav $BIN 2>/dev/null; echo \$? >$WORK/exit; sleep 600"
}
# until_heard FRAME LIMIT_MS [WINDOW]: milliseconds until a frame at or past
# FRAME (and before FRAME + WINDOW, 150 unless given) is in the file, or
# LIMIT_MS.
until_heard() {
  local start f
  start=$(now_ms)
  while [ $(($(now_ms) - start)) -lt "$2" ]; do
    f=$(last_frame)
    if [ "$f" -ge "$1" ] && [ "$f" -lt $(($1 + ${3:-150})) ]; then
      echo $(($(now_ms) - start))
      return
    fi
    sleep 0.01
  done
  echo "$2"
}
# digits A B: two digit keys, typed as a person types them.
digits() {
  tmux_ send-keys -t b "$1"
  sleep 0.1
  tmux_ send-keys -t b "$2"
}
alt_x_ms() {
  local start
  start=$(now_ms)
  tmux_ send-keys -t b M-x
  while [ ! -s "$WORK/exit" ] && [ $(($(now_ms) - start)) -lt 3000 ]; do sleep 0.005; done
  echo $(($(now_ms) - start))
}
# stall_ms SECONDS: the longest the file stood still over that time.
stall_ms() {
  local end last size since worst=0 t
  end=$(($(now_ms) + $1 * 1000))
  last=$(wav_size)
  since=$(now_ms)
  while [ "$(now_ms)" -lt "$end" ]; do
    sleep 0.02
    size=$(wav_size)
    t=$(now_ms)
    if [ "$size" != "$last" ]; then
      last=$size
      since=$t
    elif [ $((t - since)) -gt "$worst" ]; then
      worst=$((t - since))
    fi
  done
  echo "$worst"
}

# Disc in to first sound: the drive is loaded with the program.
run ZQFAKECD_TIMING="$TIMING"
start=$(now_ms)
first=$(until_heard 0 $((SPINUP_MS + 10000)))
line "disc in to first sound" "$first ms, spin-up $SPINUP_MS ms (goal <= spin-up + 2500)"
sleep 1.5
# A seek within track 1, a track key, two digits: each to the frame heard.
# The file takes what was heard when the writer comes (every 2 s or so), so
# its last frame may be up to 2.5 s behind the one heard: the seek lands
# 15 to 17.5 s past it.
before=$(last_frame)
tmux_ send-keys -t b M-Right
line "Alt-Right to heard" "$(until_heard $((before + 14 * 75)) 5000 $((4 * 75))) ms (goal <= 1000)"
sleep 1
tmux_ send-keys -t b Right
line "Right to heard" "$(until_heard "$TRACK2" 5000) ms (goal <= 1000)"
sleep 0.5
digits 1 2
line "12 to heard" "$(until_heard $((2250 + 10 * 225)) 5000) ms (goal <= 1000)"
# Steady play across track changes: tracks 2 to 5.
sleep 0.5
digits 0 2
until_heard "$TRACK2" 5000 >/dev/null
slow=$(stall_ms 9)
tmux_ send-keys -t b M-x
run_image
until_heard 0 5000 >/dev/null
tmux_ send-keys -t b Right
until_heard "$TRACK2" 5000 >/dev/null
image=$(stall_ms 9)
tmux_ send-keys -t b M-x
line "steady play" "longest stand-still $slow ms over three track changes (the image: $image ms; goal: no more)"

# Alt-X at random moments: in the spin-up, the first reads, play, after a key.
worst=0
total=0
for n in $(seq 1 "$ALT_X_RUNS"); do
  run ZQFAKECD_TIMING="$TIMING"
  at=$(awk -v r=$RANDOM -v s="$SPINUP_MS" 'BEGIN { printf "%.2f", (r / 32768) * (s + 4000) / 1000 }')
  sleep "$at"
  right=
  if [ $((n % 3)) = 0 ]; then
    tmux_ send-keys -t b Right
    right=1
  fi
  ms=$(alt_x_ms)
  [ -n "${BENCH_VERBOSE:-}" ] && echo "alt-x at $at s${right:+ after Right}: $ms ms" >&2
  total=$((total + ms))
  [ "$ms" -gt "$worst" ] && worst=$ms
done
line "Alt-X" "worst $worst ms, mean $((total / ALT_X_RUNS)) ms over $ALT_X_RUNS (goal <= 300)"
