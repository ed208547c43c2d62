#!/usr/bin/env bash
# The session bus's figures, on a private bus: bash bench/bus.sh [BINARY]
# Goals: a bus command reaches the drive, and its change is announced, within
# 100 ms; Position within 50 ms of the head; no wake-up while paused.
set -euo pipefail
if [ -z "${ZQ_ON_PRIVATE_BUS:-}" ]; then
  ZQ_ON_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2>/dev/null
fi
export LC_ALL=C.UTF-8
BIN=$(readlink -f "${1:-build/zembrovalithquarnex}")
WORK=$(mktemp -d /tmp/zq-bench-bus-XXXXXX)
SOCKET="zq-bench-bus-$$"
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; kill "${monitor:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
NAME=org.mpris.MediaPlayer2.zembrovalithquarnex
OBJECT=/org/mpris/MediaPlayer2
PLAYER=org.mpris.MediaPlayer2.Player
now_us() { date +%s%6N; }
ROUNDS=${BENCH_BUS_ROUNDS:-20}

tmux_ new-session -d -s b -x 80 -y 25 "env ZEMBROVALITHQUARNEX_DRIVES=J=demo ZEMBROVALITHQUARNEX_AUDIO=silent \
  ZEMBROVALITHQUARNEX_CDDB=off ZEMBROVALITHQUARNEX_MPRIS=on ZEMBROVALITHQUARNEX_TRACE=$WORK/trace $BIN"
for _ in $(seq 100); do
  busctl --user get-property "$NAME" "$OBJECT" "$PLAYER" PlaybackStatus 2>/dev/null | grep -q Playing && break
  sleep 0.05
done
PID=$(pgrep -f -n "^$BIN\$")
busctl --user monitor --json=short "--match=type='signal',path='$OBJECT'" >"$WORK/signals" 2>/dev/null &
monitor=$!
sleep 0.5

# Next, then the position a quarter of a second later, ROUNDS times.
: >"$WORK/rounds"
for ((i = 0; i < ROUNDS; i++)); do
  sent=$(now_us)
  busctl --user call "$NAME" "$OBJECT" "$PLAYER" Next
  sleep 0.25
  asked=$(now_us)
  position=$(busctl --user get-property "$NAME" "$OBJECT" "$PLAYER" Position)
  answered=$(now_us)
  echo "$sent $asked $answered ${position#x }" >>"$WORK/rounds"
  sleep 0.$((RANDOM % 3))
done
kill "$monitor"
wait "$monitor" 2>/dev/null || true
{ grep '"Metadata"' "$WORK/signals" || true; } | sed 's/.*"timestamp-realtime":\([0-9]*\).*/\1/' >"$WORK/announced"

# Paused: context switches of every thread over 10 s.
busctl --user call "$NAME" "$OBJECT" "$PLAYER" Pause
sleep 0.5
switches() { cat /proc/"$PID"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }
before=$(switches)
sleep 10
after=$(switches)
busctl --user call "$NAME" "$OBJECT" org.mpris.MediaPlayer2 Quit

# Each round: the first play after the call, the first announcement after
# that play, and the head at the middle of the position call (the play
# started at the track's start, the head moves on the clock).
awk -v plays="$WORK/trace" -v announced="$WORK/announced" '
  BEGIN {
    while ((getline line < plays) > 0) { split(line, f, " "); if (f[2] == "ioctl" && f[3] == "81" && f[4] == "50") p[++np] = f[1] }
    while ((getline line < announced) > 0) a[++na] = line
  }
  function after(list, n, t,   k) { for (k = 1; k <= n; k++) if (list[k] >= t) return list[k]; return -1 }
  function sort(v, n,   i, j, x) { for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x } }
  {
    play = after(p, np, $1); if (play < 0) next
    drive[++n] = (play - $1) / 1000
    ann = after(a, na, play); if (ann >= 0) shown[++m] = (ann - play) / 1000
    head = ($2 + $3) / 2 - play
    d = $4 - head; if (d < 0) d = -d; err[++e] = d / 1000
  }
  END {
    sort(drive, n); sort(shown, m); sort(err, e)
    printf "bus command to drive: median %.1f ms, worst %.1f ms over %d calls (goal <= 100 ms)\n", drive[int((n + 1) / 2)], drive[n], n
    printf "play to announcement: median %.1f ms, worst %.1f ms over %d changes (goal <= 100 ms)\n", shown[int((m + 1) / 2)], shown[m], m
    printf "position vs the head: median %.1f ms, worst %.1f ms off over %d asks (goal <= 50 ms)\n", err[int((e + 1) / 2)], err[e], e
  }' "$WORK/rounds"
echo "wake-ups while paused: $((after - before)) context switches in 10 s, every thread (goal 0)"
