#!/usr/bin/env bash
# The player's figures, one line each, measured on the real binary at 80 x 25
# on the virtual drive. Goals: CPU <= 0.5 % of a core playing and waiting
# (<= 0.1 % waiting on a drive without a disc),
# <= 64 bytes/s to the terminal while playing, key to drive median <= 3 ms and
# worst <= 10 ms, start-up <= 20 ms, --id on an image <= 15 ms, peak memory
# <= 8 MiB playing, resident <= 16 MiB waiting. Then the sound
# figures (bench/audio.sh: audible play through a WAV file and a PulseAudio
# null sink, cmus beside it, track key to the sink, the engine alone) and the
# image readers' (bench/images.sh), a slow real drive's through the stand-in
# device (bench/drives.sh), a scratched disc's through it (bench/scratches.sh)
# and the session bus's (bench/bus.sh).
set -euo pipefail
export LC_ALL=C.UTF-8
# The figures are the player's own: no lookup goes to the public MusicBrainz service.
export ZEMBROVALITHQUARNEX_MUSICBRAINZ=off
export ZEMBROVALITHQUARNEX_CDDB=${ZEMBROVALITHQUARNEX_CDDB:-off}
BIN=$(readlink -f "${1:-build/zembrovalithquarnex}")
PROBE=$(dirname "$BIN")/pty_probe
SECONDS_STEADY=${BENCH_SECONDS:-20}
WORK=$(mktemp -d /tmp/zq-bench-XXXXXX)
SOCKET="zq-bench-$$"
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT

# run DRIVES [TRACE [ENV...]]: the player in tmux; sets PID.
run() {
  tmux_ kill-server 2>/dev/null || true
  # The old server takes a moment to go; a session asked of it meanwhile fails.
  for _ in $(seq 40); do tmux_ has-session 2>/dev/null || break; sleep 0.05; done
  tmux_ new-session -d -s b -x 80 -y 25 "${PIN:-} env ${*:3} ZEMBROVALITHQUARNEX_DRIVES='$1' ZEMBROVALITHQUARNEX_TRACE='${2:-}' $BIN"
  for _ in $(seq 100); do
    PID=$(pgrep -f -n "^$BIN\$" || true)
    [ -n "$PID" ] && break
    sleep 0.05
  done
}
# Nanoseconds the process, all its threads, has run on a CPU (the
# scheduler's own count, finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# Times the process's threads have been put on a CPU: its wake-ups.
wakeups() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $3 } END { print s + 0 }'; }
percent() { awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.2f", 100 * ns / 1e9 / s }'; }

# CPU and terminal bytes over steady play, then the peak memory of the run:
# the player and its screen alone, the demo disc played on the clock (the
# silent sink, named so: what sound costs is in the sound rows below).
run "J=demo" "" ZEMBROVALITHQUARNEX_AUDIO=silent
sleep 3
tmux_ pipe-pane -t b -o "cat >$WORK/bytes"
sleep 0.5
start=$(cpu_ns "$PID")
: >"$WORK/bytes"
sleep "$SECONDS_STEADY"
end=$(cpu_ns "$PID")
bytes=$(stat -c %s "$WORK/bytes")
peak_kib=$(awk '/VmHWM/ {print $2}' "/proc/$PID/status")
tmux_ send-keys -t b M-x
echo "cpu playing:          $(percent $((end - start)) "$SECONDS_STEADY") % of a core over $SECONDS_STEADY s, demo disc, silent sink (goal <= 0.5 %)"

# How often the status block is refreshed: head-position requests a second.
rm -f "$WORK/trace"
run "J=demo" "$WORK/trace" ZEMBROVALITHQUARNEX_AUDIO=silent
sleep 3
heads_before=$(grep -c " ioctl 80 70" "$WORK/trace" || true)
sleep 5
heads_after=$(grep -c " ioctl 80 70" "$WORK/trace" || true)
tmux_ send-keys -t b M-x
refreshes=$(awk -v n=$((heads_after - heads_before)) 'BEGIN { printf "%.1f", n / 5 }')
# A whole refresh would send the three status lines (17, 17 and 15 cells)
# each with a cursor move (about 8 bytes) and its colour (about 12 bytes).
awk -v b="$bytes" -v s="$SECONDS_STEADY" -v r="$refreshes" \
  'BEGIN { w = 17 + 17 + 15 + 3 * 20; printf "terminal bytes:       %.1f bytes/s while playing (goal <= 64); every refresh sent whole: %.0f bytes/s at these %s refreshes/s, %.0f bytes/s at 33 a second\n", b / s, r * w, r, 33 * w }'
awk -v k="$peak_kib" 'BEGIN { printf "peak memory:          %.2f MiB resident (goal <= 8 MiB)\n", k / 1024 }'

# CPU and terminal bytes while waiting for a disc: J names no drive.
run ""
sleep 2
tmux_ pipe-pane -t b -o "cat >$WORK/waiting-bytes"
sleep 0.5
: >"$WORK/waiting-bytes"
start=$(cpu_ns "$PID")
sleep "$SECONDS_STEADY"
end=$(cpu_ns "$PID")
waiting_bytes=$(stat -c %s "$WORK/waiting-bytes")
waiting_kib=$(awk '/VmRSS/ {print $2}' "/proc/$PID/status")
waiting_libs=$(awk '$6 ~ /\.so/ {print $6}' "/proc/$PID/maps" | sort -u | wc -l)
tmux_ send-keys -t b M-x
echo "cpu waiting:          $(percent $((end - start)) "$SECONDS_STEADY") % of a core over $SECONDS_STEADY s (goal <= 0.5 %)"
awk -v b="$waiting_bytes" -v s="$SECONDS_STEADY" \
  'BEGIN { printf "terminal bytes:       %.1f bytes/s while waiting for a disc (goal <= 300)\n", b / s }'
awk -v k="$waiting_kib" -v n="$waiting_libs" \
  'BEGIN { printf "memory waiting:       %.1f MiB resident, %d shared libraries mapped (goal <= 16 MiB; cmus playing: its peak below)\n", k / 1024, n }'

# CPU while waiting on a drive without a disc: the stand-in real drive
# (every pass asks it whether a disc is in) and an image drive whose image
# is not there. What a wake-up costs here depends on the processor it lands
# on and on what else runs, by a factor of three between two minutes, so
# the floor is measured beside the player: a bare pass (bench/bare_pass.cpp:
# a bar cell and a key poll every 32 ms) on the same processor at the same
# time, in three rounds; the medians are given.
FAKECD=$(dirname "$BIN")/fakecd/libzqfakecd.so
BARE=$(dirname "$BIN")/bare_pass
PIN_CPU=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
median3() { sort -n | sed -n 2p; }
waiting_line() {
  local name=$1
  shift
  local ours=() bare=() wakes=() round
  for round in 1 2 3; do
    PIN="taskset -c $PIN_CPU" run "$@"
    tmux_ new-session -d -s f -x 80 -y 25 "taskset -c $PIN_CPU $BARE"
    local bare_pid=""
    for _ in $(seq 100); do
      bare_pid=$(pgrep -f -n "^$BARE\$" || true)
      [ -n "$bare_pid" ] && break
      sleep 0.05
    done
    sleep 2
    local start bstart w end bend
    start=$(cpu_ns "$PID")
    bstart=$(cpu_ns "$bare_pid")
    w=$(wakeups "$PID")
    sleep "$SECONDS_STEADY"
    end=$(cpu_ns "$PID")
    bend=$(cpu_ns "$bare_pid")
    w=$(($(wakeups "$PID") - w))
    tmux_ send-keys -t b M-x
    tmux_ send-keys -t f q
    ours+=("$((end - start))")
    bare+=("$((bend - bstart))")
    wakes+=("$w")
  done
  local o b w
  o=$(printf '%s\n' "${ours[@]}" | median3)
  b=$(printf '%s\n' "${bare[@]}" | median3)
  w=$(printf '%s\n' "${wakes[@]}" | median3)
  awk -v n="$name" -v o="$o" -v b="$b" -v w="$w" -v s="$SECONDS_STEADY" -v c="$PIN_CPU" \
    'BEGIN { printf "cpu waiting, %-12s %.3f %% of a core, %.0f wake-ups/s; a bare pass beside it %.3f %% (goal <= 0.1 %%; medians of 3 rounds of %s s on cpu %s)\n", n, 100 * o / 1e9 / s, w / s, 100 * b / 1e9 / s, s, c }'
}
if [ -f "$FAKECD" ]; then
  waiting_line "real drive:" "J=/dev/zqfakecd" "" "LD_PRELOAD=$FAKECD" "ZQFAKECD_DISC="
fi
waiting_line "image drive:" "J=$WORK/no-such-disc.cue" ""

read -r median worst < <("$PROBE" keys "$BIN" "$WORK/keys.trace" 100)
echo "key to drive:         median $median ms, worst $worst ms over 100 keys (goal <= 3 ms, <= 10 ms)"
read -r median worst < <("$PROBE" startup "$BIN" 20)
echo "start-up:             median $median ms, worst $worst ms, exec to the title box (goal <= 20 ms)"
# --id on an image, exec to exit, beside cd-info reading the same sheet.
head -c $((2352 * 75 * 30)) /dev/zero >"$WORK/id.bin"
printf 'FILE "id.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n' >"$WORK/id.cue"
read -r median worst < <(ZEMBROVALITHQUARNEX_DRIVES="J=$WORK/id.cue" python3 "$(dirname "$0")/exec_times.py" 20 "$BIN" --id)
if command -v cd-info >/dev/null; then
  read -r peer_median _ < <(python3 "$(dirname "$0")/exec_times.py" 20 cd-info --no-header --no-device-info --cue-file "$WORK/id.cue")
  peer="cd-info on the same sheet: median $peer_median ms"
else
  peer="cd-info not installed (libcdio-utils)"
fi
echo "--id IMAGE:           median $median ms, worst $worst ms, exec to exit (goal <= 15 ms); $peer"

HERE=$(cd "$(dirname "$0")" && pwd)
BENCH_SECONDS=${BENCH_SOUND_SECONDS:-10} bash "$HERE/audio.sh" "$(dirname "$BIN")"
bash "$HERE/images.sh" "$(dirname "$BIN")"
bash "$HERE/drives.sh" "$(dirname "$BIN")"
bash "$HERE/scratches.sh" "$(dirname "$BIN")"
if command -v dbus-run-session >/dev/null && command -v busctl >/dev/null; then bash "$HERE/bus.sh" "$BIN"; fi
