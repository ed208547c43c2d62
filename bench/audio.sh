#!/usr/bin/env bash
# Digital playback figures: the sound engine on the demo disc, heard through
# the WAV file sink and through a PulseAudio null sink started here in a
# private runtime folder (skipped when PulseAudio is not installed).
# Goals: play to first sample at the sink <= 50 ms, peak memory <= 16 MiB.
set -euo pipefail
BENCH=$(readlink -f "${1:-build/audio_bench}")
SECONDS_STEADY=${BENCH_SECONDS:-10}
WORK=$(mktemp -d /tmp/zq-audio-bench-XXXXXX)
PULSE_PID=
cleanup() {
  if [ -n "$PULSE_PID" ]; then kill "$PULSE_PID" 2>/dev/null || true; wait "$PULSE_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BENCH" "wav:$WORK/out.wav" "$SECONDS_STEADY"
echo "audio wav      file: $(stat -c %s "$WORK/out.wav") bytes"

if ! command -v pulseaudio >/dev/null; then
  echo "audio pulse    skipped: PulseAudio is not installed"
  exit 0
fi
mkdir -p "$WORK/run"
chmod 700 "$WORK/run"
XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK" pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$WORK/pulse.log" \
  -L module-null-sink -L module-native-protocol-unix >/dev/null 2>&1 &
PULSE_PID=$!
for _ in $(seq 200); do
  [ -S "$WORK/run/pulse/native" ] && break
  sleep 0.01
done
if [ ! -S "$WORK/run/pulse/native" ]; then
  echo "audio pulse    skipped: the server did not start ($(tail -1 "$WORK/pulse.log" 2>/dev/null))"
  exit 0
fi
CPU0=$(awk '{print $1}' /proc/$PULSE_PID/schedstat)
XDG_RUNTIME_DIR="$WORK/run" "$BENCH" pulse "$SECONDS_STEADY"
CPU1=$(awk '{print $1}' /proc/$PULSE_PID/schedstat)
echo "audio pulse    server CPU over the whole run: $(( (CPU1 - CPU0) / 1000000 )) ms"
XDG_RUNTIME_DIR="$WORK/run" "$BENCH" alsa:default "$SECONDS_STEADY" || true
