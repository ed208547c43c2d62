#!/usr/bin/env bash
# A disc played from track 1 with no key pressed runs straight through its
# track changes, as a CD player does: recorded through the WAV sink and
# from a private PulseAudio server's null sink (through pulse and ALSA's
# pulse plugin), every change has nothing put in and nothing lost, and the
# screen follows the track heard.
source "$(dirname "$0")/lib.sh"
FRAMES="python3 $(dirname "$0")/wav_frames.py"
JOINS="python3 $(dirname "$0")/track_joins.py"

# Five tracks of 2 s over one WAVE file; each frame's samples carry its number.
TRACKS=5
PER_TRACK=150
$FRAMES make "$WORK/disc.wav" $((TRACKS * PER_TRACK))
{
  echo 'FILE "disc.wav" WAVE'
  for t in $(seq 1 $TRACKS); do printf '  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n' "$t" $(((t - 1) * 2)); done
} >"$WORK/disc.cue"

# joins_ok NAME RECORDING: every natural change heard, none with a sample
# put in or lost.
joins_ok() {
  $JOINS "$2" $PER_TRACK $TRACKS >"$WORK/joins"
  sed "s/^/    $1: /" "$WORK/joins"
  [ "$(grep -c '^join [0-9]* 0 0$' "$WORK/joins")" = $((TRACKS - 1)) ]
}

# play_through AUDIO [DRIVE SETTINGS...]: the disc from track 1 to the
# last (in drive J as an image, or as DRIVE SETTINGS say), then Alt-X.
play_through() {
  local audio=$1
  shift
  [ $# -gt 0 ] || set -- "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue"
  start 80 25 "$@" "ZEMBROVALITHQUARNEX_AUDIO=$audio" \
    "XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-}" "PULSE_RUNTIME_PATH=${PULSE_RUNTIME_PATH:-}"
  check "$audio: plays track 1" wait_for "Track num : 01/05"
  check "$audio: the screen follows to track 3" wait_for "Track num : 03/05" 6
  check "$audio: and to the last" wait_for "Track num : 05/05" 6
  sleep 2.3
  keys M-x
  check "$audio: Alt-X: exit code 0" [ "$(wait_exit)" = 0 ]
}

play_through "wav:$WORK/heard.wav"
check "wav: every track change exact" joins_ok wav "$WORK/heard.wav"

# The stand-in real drive, read digitally: the same.
LIB=$(dirname "$BIN")/fakecd/libzqfakecd.so
if [ -e "$LIB" ]; then
  play_through "wav:$WORK/drive.wav" LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/disc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd
  check "a real drive read digitally: every track change exact" joins_ok drive "$WORK/drive.wav"
fi

# A private server with a null sink, gone by itself should this script die.
if ! command -v pulseaudio >/dev/null || ! command -v parec >/dev/null; then
  echo "skip  PulseAudio: pulseaudio or parec is not installed"
  finish
  exit 0
fi
mkdir -p "$WORK/run/pulse"
chmod 700 "$WORK/run" "$WORK/run/pulse"
export XDG_RUNTIME_DIR="$WORK/run" PULSE_RUNTIME_PATH="$WORK/run/pulse"
HOME="$WORK" pulseaudio -n --daemonize=yes --exit-idle-time=60 --log-target=file:"$WORK/pulse.log" \
  -L module-null-sink -L module-native-protocol-unix 2>/dev/null
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
PULSE_PID=$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)
check "PulseAudio: a private server answers" pactl info
stop_pulse() { [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null; cleanup; }
trap stop_pulse EXIT

# through AUDIO: the disc through AUDIO, recorded from the sink's monitor (a
# silent stream keeps the sink running meanwhile, as a card's would be).
through() {
  pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 </dev/zero 2>/dev/null &
  local feeder=$!
  parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 >"$WORK/monitor.raw" &
  local recorder=$!
  sleep 0.3
  play_through "$1"
  sleep 0.3
  kill "$recorder" "$feeder" 2>/dev/null || true
  wait "$recorder" "$feeder" 2>/dev/null || true
  check "$1: every track change exact at the sink" joins_ok "$1" "$WORK/monitor.raw"
}
through pulse
[ -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so ] && through alsa:pulse
finish
