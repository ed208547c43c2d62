#!/usr/bin/env bash
# A scratched disc's figures: the real binary playing a steady tone of 1 kHz
# from the stand-in device (build/fakecd/libzqfakecd.so) digitally into the
# WAV sink, side by side in one run:
#   - over c2= sectors (a sample in 50 of each channel wrong), the residual
#     (what was heard less the tone, its power over the tone's) with the
#     drive's C2 pointers (concealed) and from a drive without them (noc2:
#     played as read); goal <= -40 dB concealed;
#   - over bad= sectors (never read), the largest step between samples
#     against the tone's own; goal <= 1.25 times;
#   - the CPU of clean play with C2 pointers read and without (a drive
#     without them is read as before), two players side by side; goal
#     within 5 %.
#   bash bench/scratches.sh [BUILD]   (BUILD holds zembrovalithquarnex and fakecd/)
set -euo pipefail
export LC_ALL=C.UTF-8
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-$HERE/../build}")
BIN=$BUILD/zembrovalithquarnex
LIB=$BUILD/fakecd/libzqfakecd.so
SECONDS_STEADY=${BENCH_SECONDS:-10}
ROUNDS=${BENCH_SCRATCH_ROUNDS:-5}
WORK=$(mktemp -d /tmp/zq-scratch-bench-XXXXXX)
SOCKET="zq-scratch-bench-$$"
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
line() { printf 'scratch %-20s %s\n' "$1:" "$2"; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }

# One track of 40 s: left A sin(wt), right A sin(wt + 1), A = 16000.
SECTORS=3000
python3 - "$WORK/tone.bin" "$SECTORS" <<'PY'
import math, struct, sys
out = bytearray()
for n in range(int(sys.argv[2]) * 588):
    t = 2 * math.pi * 1000 * n / 44100
    out += struct.pack('<hh', round(16000 * math.sin(t)), round(16000 * math.sin(t + 1)))
open(sys.argv[1], 'wb').write(out)
PY
printf 'FILE "tone.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$WORK/tone.cue"

# play FAULTS: the player on the stand-in drive with the tone disc; sets PID.
play() {
  rm -f "$WORK/heard.wav"
  tmux_ kill-server 2>/dev/null || true
  while tmux_ has-session 2>/dev/null; do sleep 0.05; done
  tmux_ new-session -d -s b -x 80 -y 25 "env LD_PRELOAD=$LIB ZQFAKECD_DISC=$WORK/tone.cue ZQFAKECD_FAULTS=$1 \
    ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd ZEMBROVALITHQUARNEX_CDDB=off \
    ZEMBROVALITHQUARNEX_AUDIO=wav:$WORK/heard.wav $BIN 2>$WORK/stderr"
  PID=
  for _ in $(seq 100); do
    PID=$(pgrep -f -n "^$BIN\$" || true)
    [ -n "$PID" ] && break
    sleep 0.05
  done
}
quit() {
  tmux_ send-keys -t b M-x
  for _ in $(seq 60); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
}
# until_sectors N: waits until the file holds N sectors (at most 30 s).
until_sectors() {
  local want=$((44 + $1 * 2352))
  for _ in $(seq 600); do
    [ "$(stat -c %s "$WORK/heard.wav" 2>/dev/null || echo 0)" -ge "$want" ] && return 0
    sleep 0.05
  done
  echo "scratch: the file never held $1 sectors" >&2
  return 1
}
# measure WHAT FROM TO: of the sectors FROM..TO heard, against the tone at the
# player's volume (100 of 255): "residual" in dB, or "step", the largest
# step between samples over the tone's largest.
measure() {
  python3 - "$WORK/heard.wav" "$@" <<'PY'
import math, struct, sys
data = open(sys.argv[1], 'rb').read()[44:]
what, first, last = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
heard = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])
def tone(v):
    t = 2 * math.pi * 1000 * (v // 2) / 44100 + v % 2
    return int(round(16000 * math.sin(t)) * 100 / 255)
lo, hi = first * 1176, min((last + 1) * 1176, len(heard))
if what == 'residual':
    err = sum((heard[v] - tone(v)) ** 2 for v in range(lo, hi))
    sig = sum(tone(v) ** 2 for v in range(lo, hi))
    print('%.1f' % (10 * math.log10(max(err, 1e-9) / sig)))
else:
    step = max(abs(heard[v] - heard[v - 2]) for v in range(lo, hi))
    own = max(abs(tone(v) - tone(v - 2)) for v in range(lo, hi))
    print('%.2f' % (step / own))
PY
}

play c2=300-599
until_sectors 650
quit
concealed=$(measure residual 300 599)
play c2=300-599,noc2
until_sectors 650
quit
asread=$(measure residual 300 599)
line "c2= residual" "$concealed dB concealed (goal <= -40), $asread dB played as read (no C2 pointers)"

play bad=300-304,bad=500-539
until_sectors 600
quit
steps=$(measure step 290 560)
line "bad= largest step" "$steps times the tone's own over 5 and 40 sectors never read (goal <= 1.25)"

# Clean play with the C2 pointers read and checked beside play without them:
# two players at once, each on a stand-in drive of its own, measured over
# the same seconds (what else the machine does weighs on both alike); the
# median round of each.
# start NAME FAULTS: a player in tmux session NAME, its file NAME.wav; prints its PID.
start() {
  rm -f "$WORK/$1.wav"
  tmux_ new-session -d -s "$1" -x 80 -y 25 "env LD_PRELOAD=$LIB ZQFAKECD_DISC=$WORK/tone.cue ZQFAKECD_FAULTS=$2 \
    ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd ZEMBROVALITHQUARNEX_CDDB=off \
    ZEMBROVALITHQUARNEX_AUDIO=wav:$WORK/$1.wav $BIN 2>/dev/null"
  local pid=
  for _ in $(seq 100); do
    pid=$(pgrep -f -n "^$BIN\$" || true)
    [ -n "$pid" ] && [ "$pid" != "${3:-}" ] && break
    sleep 0.05
  done
  echo "$pid"
}
declare -A rounds=([c2]="" [noc2]="")
for _ in $(seq "$ROUNDS"); do
  tmux_ kill-server 2>/dev/null || true
  while tmux_ has-session 2>/dev/null; do sleep 0.05; done
  c2=$(start c2 delay=0)
  noc2=$(start noc2 noc2 "$c2")
  for name in c2 noc2; do
    for _ in $(seq 200); do
      [ "$(stat -c %s "$WORK/$name.wav" 2>/dev/null || echo 0)" -ge $((44 + 150 * 2352)) ] && break
      sleep 0.05
    done
  done
  a1=$(cpu_ns "$c2") b1=$(cpu_ns "$noc2")
  sleep "$SECONDS_STEADY"
  a2=$(cpu_ns "$c2") b2=$(cpu_ns "$noc2")
  rounds[c2]="${rounds[c2]} $((a2 - a1))"
  rounds[noc2]="${rounds[noc2]} $((b2 - b1))"
  for name in c2 noc2; do tmux_ send-keys -t "$name" M-x; done
  for _ in $(seq 60); do kill -0 "$c2" 2>/dev/null || kill -0 "$noc2" 2>/dev/null || break; sleep 0.05; done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
pct() { awk -v ns="$1" -v s="$SECONDS_STEADY" 'BEGIN { printf "%.3f", ns / (s * 1e7) }'; }
with=$(median "${rounds[c2]}")
without=$(median "${rounds[noc2]}")
ratio=$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%+.1f", (a / b - 1) * 100 }')
line "clean cpu" "$(pct "$with") % with C2 pointers, $(pct "$without") % without ($ratio %; goal within 5 %), side by side, median of $ROUNDS rounds of $SECONDS_STEADY s"
