#!/usr/bin/env bash
# Sound figures: the real binary playing a disc image (a cue sheet with a
# WAVE file) audibly through the WAV sink and into a PulseAudio null sink
# started here in a private runtime folder; cmus playing the same WAV into
# the same server beside it; and the sound engine alone (audio_bench).
#   bash bench/audio.sh [BUILD]   (BUILD holds zembrovalithquarnex, pty_probe, audio_bench)
# Goals: a track key to the first frame of the new track at the sink
# <= 50 ms for an image; peak memory with sound <= 16 MiB; CPU through the
# server no more than half of cmus playing the same WAV into the same
# server (three rounds in turn on one processor, the medians compared).
set -euo pipefail
export LC_ALL=C.UTF-8
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(readlink -f "${1:-$HERE/../build}")
BIN=$BUILD/zembrovalithquarnex
PROBE=$BUILD/pty_probe
ENGINE=$BUILD/audio_bench
SECONDS_STEADY=${BENCH_SECONDS:-10}
WORK=$(mktemp -d /tmp/zq-audio-bench-XXXXXX)
SOCKET="zq-audio-bench-$$"
PULSE_PID=
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  if [ -n "$PULSE_PID" ]; then
    kill "$PULSE_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$PULSE_PID" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
# cpu_ns PID: the CPU time of all its threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
percent() { awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.2f", 100 * ns / 1e9 / s }'; }
peak_mib() { awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
line() { printf 'sound %-22s %s\n' "$1:" "$2"; }

# Four tracks of a minute each in one WAVE file.
python3 "$HERE/../tests/e2e/wav_frames.py" make "$WORK/disc.wav" $((4 * 60 * 75))
cat >"$WORK/disc.cue" <<CUE
FILE "disc.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 01:00:00
  TRACK 03 AUDIO
    INDEX 01 02:00:00
  TRACK 04 AUDIO
    INDEX 01 03:00:00
CUE

# player AUDIO [DISC]: the player on the image (or DISC, e.g. demo) in tmux; sets PID.
player() {
  local disc=${2:-$WORK/disc.cue}
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -s s -x 80 -y 25 "${PIN:-} env ZEMBROVALITHQUARNEX_DRIVES=J=$disc ZEMBROVALITHQUARNEX_AUDIO='$1' \
    XDG_RUNTIME_DIR='${XDG_RUNTIME_DIR:-}' PULSE_RUNTIME_PATH='${PULSE_RUNTIME_PATH:-}' $BIN"
  PID=
  for _ in $(seq 100); do
    PID=$(pgrep -f -n "^$BIN\$" || true)
    [ -n "$PID" ] && break
    sleep 0.05
  done
}
quit_player() {
  tmux_ send-keys -t s M-x
  for _ in $(seq 40); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
}
# steady PID [SERVER]: CPU of PID (and of SERVER) over the steady seconds,
# after 3 s of play; sets CPU, SERVER_CPU.
steady() {
  sleep 3
  local a b s0=0 s1=0
  a=$(cpu_ns "$1")
  [ -n "${2:-}" ] && s0=$(cpu_ns "$2")
  sleep "$SECONDS_STEADY"
  b=$(cpu_ns "$1")
  [ -n "${2:-}" ] && s1=$(cpu_ns "$2")
  CPU=$(percent $((b - a)) "$SECONDS_STEADY")
  SERVER_CPU=$(percent $((s1 - s0)) "$SECONDS_STEADY")
}

# Through the WAV sink: the whole process, its peak memory, what was heard.
player "wav:$WORK/heard.wav"
steady "$PID"
peak=$(peak_mib "$PID")
quit_player
heard=$(awk -v b="$(stat -c %s "$WORK/heard.wav")" 'BEGIN { printf "%.1f", (b - 44) / 176400 }')
line "wav cpu" "$CPU % of a core over $SECONDS_STEADY s, the whole process ($heard s heard in the file)"
line "wav peak memory" "$peak MiB resident (goal <= 16 MiB)"

# Into a PulseAudio null sink, daemonized, gone by itself 120 s after its
# last client should this script die before it kills it.
PULSE=
if ! command -v pulseaudio >/dev/null; then
  line "pulse" "skipped: PulseAudio is not installed"
else
  mkdir -p "$WORK/run/pulse"
  chmod 700 "$WORK/run" "$WORK/run/pulse"
  export XDG_RUNTIME_DIR="$WORK/run" PULSE_RUNTIME_PATH="$WORK/run/pulse"
  if HOME="$WORK" pulseaudio -n --daemonize=yes --exit-idle-time=120 --log-target=file:"$WORK/pulse.log" \
    -L module-null-sink -L module-native-protocol-unix 2>/dev/null && [ -s "$PULSE_RUNTIME_PATH/pid" ]; then
    PULSE_PID=$(cat "$PULSE_RUNTIME_PATH/pid")
    PULSE=yes
  else
    line "pulse" "skipped: the server did not start ($(tail -1 "$WORK/pulse.log" 2>/dev/null))"
  fi
fi
streams() { pactl list short sink-inputs 2>/dev/null | wc -l; }

# Side by side into the one server: each player's CPU (all its threads)
# and wake-ups a second, and the server's beside it, over the steady
# seconds after 3 s of play.
# tasks PID: "tid cpu-ns wake-ups" for each of its threads now.
tasks() {
  local t
  for t in /proc/"$1"/task/*; do
    [ -r "$t/schedstat" ] || continue
    echo "${t##*/} $(awk '{ print $1 }' "$t/schedstat" 2>/dev/null || echo 0) \
$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null || echo 0)"
  done
}
# since BEFORE AFTER: CPU ns and wake-ups of the threads between two
# snapshots (a thread that ended in between is left out, one that began
# counts whole).
since() {
  awk 'NR == FNR { c[$1] = $2; w[$1] = $3; next } { dc += $2 - c[$1]; dw += $3 - w[$1] } END { print dc + 0, dw + 0 }' "$1" "$2"
}
# side NAME PID: one row of the table.
side() {
  local p w s sw
  sleep 3
  tasks "$2" >"$WORK/p0"
  if [ -n "$PULSE" ]; then tasks "$PULSE_PID" >"$WORK/s0"; else : >"$WORK/s0"; fi
  sleep "$SECONDS_STEADY"
  tasks "$2" >"$WORK/p1"
  if [ -n "$PULSE" ]; then tasks "$PULSE_PID" >"$WORK/s1"; else : >"$WORK/s1"; fi
  read -r p w < <(since "$WORK/p0" "$WORK/p1")
  read -r s sw < <(since "$WORK/s0" "$WORK/s1")
  awk -v n="$1" -v p="$p" -v s="$s" -v w="$w" -v sw="$sw" -v t="$SECONDS_STEADY" 'BEGIN {
    printf "sound side by side %-22s player %6.3f %%  server %6.3f %%  both %6.3f %%  wake-ups/s %6.1f / %6.1f\n",
      n ":", 100 * p / 1e9 / t, 100 * s / 1e9 / t, 100 * (p + s) / 1e9 / t, w / t, sw / t }' | tee -a "$WORK/side"
}
# ours AUDIO NAME [paused] [DRIVES]: the player in one setting. A row meant
# to be heard through the server that has no stream on it played silently:
# it says so, and the bench fails at its end.
SILENT=0
ours() {
  player "$1" "${4:-}"
  sleep 1
  local heard=yes
  case $1 in *pulse*) [ "$(streams)" -gt 0 ] || heard= ;; esac
  if [ "${3:-}" = paused ]; then tmux_ send-keys -t s Space; fi
  if [ -n "$heard" ]; then
    side "$2" "$PID"
  else
    line "$2" "played silently: no stream of ours on the server (a figure of silence, not of sound)"
    SILENT=$((SILENT + 1))
  fi
  quit_player
}

if [ -n "$PULSE" ]; then
  # Installed first: the server goes 120 s after its last client.
  if ! command -v cmus >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmus >"$WORK/apt.log" 2>&1 || true
  fi
  # The whole table on one processor, the server's threads too: what a
  # wake-up costs here depends on the processor it lands on and on the
  # minute, by up to three times.
  PIN_CPU=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
  ALLOWED=$(taskset -cp $$ | sed 's/.*: //')
  PIN="taskset -c $PIN_CPU"
  taskset -acp "$PIN_CPU" "$PULSE_PID" >/dev/null
  : >"$WORK/side"
  ALSA_PULSE=
  if [ -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so ]; then
    ALSA_PULSE=yes
  else
    line "alsa:pulse" "skipped: ALSA's pulse plugin (libasound2-plugins) is not installed"
  fi
  ours pulse "ours, demo, pulse" "" demo
  ours pulse "ours, paused, pulse" paused

  # cmus on the same WAV into the same server: the reference.
  CMUS_OK=
  if ! command -v cmus >/dev/null; then
    line "cmus" "not measured: cmus is not installed and apt-get could not install it"
  else
    mkdir -p "$WORK/cmus/.config/cmus"
    printf 'set mpris=false\nset output_plugin=pulse\n' >"$WORK/cmus/.config/cmus/rc"
    remote() { HOME="$WORK/cmus" timeout 3 cmus-remote "$@"; }
    # cmus_row NAME [PEAK]: cmus playing the WAV, one row of the table.
    cmus_row() {
      tmux_ kill-server 2>/dev/null || true
      rm -f "$XDG_RUNTIME_DIR/cmus-socket"
      tmux_ new-session -d -s c -x 80 -y 25 "${PIN:-} env HOME=$WORK/cmus XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR \
        PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH cmus 2>$WORK/cmus.err"
      for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/cmus-socket" ] && break; sleep 0.05; done
      remote -f "$WORK/disc.wav" 2>/dev/null || true
      CMUS=$(pgrep -n -x cmus || true)
      if [ -n "$CMUS" ] && remote -Q 2>/dev/null | grep -qx "status playing"; then
        side "$1" "$CMUS"
        [ -n "${2:-}" ] && line "cmus peak memory" "$(peak_mib "$CMUS") MiB resident"
        remote -C quit 2>/dev/null || true
        CMUS_OK=yes
      else
        line "cmus" "not measured: cmus would not play headless ($(head -1 "$WORK/cmus.err" 2>/dev/null))"
      fi
      for _ in $(seq 40); do [ -n "$CMUS" ] && kill -0 "$CMUS" 2>/dev/null || break; sleep 0.05; done
      tmux_ kill-server 2>/dev/null || true
    }
  fi
  # paplay (native libpulse, a deep buffer) on the same WAV.
  if command -v paplay >/dev/null; then
    $PIN paplay "$WORK/disc.wav" 2>/dev/null &
    PAPLAY=$!
    side "paplay" "$PAPLAY"
    kill "$PAPLAY" 2>/dev/null || true
    wait "$PAPLAY" 2>/dev/null || true
  fi
  # Those that need no server, last: it is still there to be measured idle.
  ours "wav:$WORK/side.wav" "ours, wav"
  ours silent "ours, silent"
  # Pulse against cmus for its goal: the two in turn, three rounds each,
  # the medians compared; alsa:pulse in the first, beside cmus's first round
  # (which gives cmus's peak memory).
  for round in 1 2 3; do
    ours pulse "round $round, ours, pulse"
    if [ "$round" = 1 ] && [ -n "$ALSA_PULSE" ]; then ours alsa:pulse "ours, alsa:pulse"; fi
    if command -v cmus >/dev/null; then cmus_row "round $round, cmus" "$([ "$round" = 1 ] && echo peak)"; fi
  done
  taskset -acp "$ALLOWED" "$PULSE_PID" >/dev/null
  unset PIN
  if [ -n "$CMUS_OK" ]; then
    grep "^sound side by side round" "$WORK/side" | awk -v c="$PIN_CPU" '
      { for (i = 1; i <= NF; i++) if ($i == "both") v = $(i + 1); if ($0 ~ /cmus/) cm[++nc] = v; else us[++nu] = v }
      function median(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }; return a[int((n + 1) / 2)] }
      END {
        if (nu < 3 || nc < 3) { print "sound goal pulse <= half of cmus: not measured (a round above says why)"; exit }
        o = median(us, nu); m = median(cm, nc)
        printf "sound goal pulse <= half of cmus: ours %.3f %%, cmus %.3f %% (player and server, medians of 3 rounds in turn on cpu %s): %s\n", o, m, c, (o <= m / 2) ? "met" : "missed"
      }'
  fi
  # The other goals: alsa:pulse at most cmus's; wav <= 0.1 %; the server
  # <= 0.05 % while paused.
  awk '
    { sub(/^sound side by side /, ""); name = $0; sub(/: +player .*/, "", name)
      for (i = 1; i <= NF; i++) { if ($i == "player") p[name] = $(i + 1); if ($i == "server") s[name] = $(i + 1); if ($i == "both") b[name] = $(i + 1) } }
    END {
      if (("round 1, cmus" in b) && ("ours, alsa:pulse" in b))
        printf "sound goal alsa:pulse <= cmus: ours %.3f %%, cmus %.3f %% (its first round): %s\n", b["ours, alsa:pulse"], b["round 1, cmus"], (b["ours, alsa:pulse"] <= b["round 1, cmus"]) ? "met" : "missed"
      printf "sound goal wav <= 0.1 %%: %.3f %% (the whole process, the screen included): %s\n", p["ours, wav"], (p["ours, wav"] <= 0.1) ? "met" : "missed"
      if ("ours, paused, pulse" in s)
        printf "sound goal paused, the server <= 0.05 %%: %.3f %%: %s\n", s["ours, paused, pulse"], (s["ours, paused, pulse"] <= 0.05) ? "met" : "missed"
    }' "$WORK/side"
fi

# Latencies at the sink, recorded from the null sink's monitor while the
# player plays the position-encoding image: Right, a 15 s seek, Space and
# Space again, each from the drive request it makes; frames lost at the
# start, at Right and at the resume; and a volume step (Up), none of whose
# samples may be quieter than the lower of the two levels.
# at_the_sink AUDIO NAME
at_the_sink() {
  local audio=$1 name=$2 rec=$WORK/rec.raw
  : >"$WORK/lat.trace"
  : >"$WORK/lat.events"
  # A silent stream keeps the sink running meanwhile, as a card's would be.
  pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 </dev/zero 2>/dev/null &
  local feeder=$!
  python3 "$HERE/sound_latency.py" record "$rec" "$WORK/rec.clock" &
  local recorder=$!
  sleep 0.5
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -s s -x 80 -y 25 "env ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue ZEMBROVALITHQUARNEX_AUDIO='$audio' \
    ZEMBROVALITHQUARNEX_TRACE='$WORK/lat.trace' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' PULSE_RUNTIME_PATH='$PULSE_RUNTIME_PATH' $BIN"
  local key
  for key in "2.5 right Right" "2 seek M-Right" "2 pause Space" "1 resume Space" "1.5 volume Up"; do
    set -- $key
    sleep "$1"
    echo "$2 $(date +%s%6N)" >>"$WORK/lat.events"
    tmux_ send-keys -t s "$3"
  done
  sleep 1.5
  tmux_ send-keys -t s M-x
  sleep 0.5
  kill "$recorder" "$feeder" 2>/dev/null || true
  wait "$recorder" "$feeder" 2>/dev/null || true
  tmux_ kill-server 2>/dev/null || true
  python3 "$HERE/sound_latency.py" "$name" "$rec" "$WORK/rec.clock" "$WORK/lat.trace" "$WORK/lat.events" $((60 * 75))
}
if [ -n "$PULSE" ] && command -v parec >/dev/null; then
  at_the_sink pulse "pulse"
  [ -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so ] && at_the_sink alsa:pulse "alsa:pulse"
fi

# A FIFO's reader: the WAV sink into a FIFO that a reader empties as it
# comes; Right after 2 s, Alt-X 2 s later. How long after Right's play
# request its first frame reached the reader, and whether everything heard
# before Alt-X reached it.
fifo_reader() {
  rm -f "$WORK/sink.fifo"
  mkfifo "$WORK/sink.fifo"
  : >"$WORK/fifo.trace"
  python3 "$HERE/fifo_reader.py" read "$WORK/sink.fifo" "$WORK/fifo.raw" "$WORK/fifo.clock" &
  local reader=$!
  sleep 0.5  # the reader waits at the FIFO before the player opens it
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -s s -x 80 -y 25 "env ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue ZEMBROVALITHQUARNEX_AUDIO='wav:$WORK/sink.fifo' \
    ZEMBROVALITHQUARNEX_TRACE='$WORK/fifo.trace' $BIN"
  sleep 2.5
  tmux_ send-keys -t s Right
  sleep 2
  tmux_ send-keys -t s M-x
  for _ in $(seq 60); do kill -0 "$reader" 2>/dev/null || break; sleep 0.05; done
  kill "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
  tmux_ kill-server 2>/dev/null || true
  python3 "$HERE/fifo_reader.py" "wav FIFO" "$WORK/fifo.raw" "$WORK/fifo.clock" "$WORK/fifo.trace" $((60 * 75))
}
fifo_reader

# A track key to the first frame of the new track at the sink: the key to
# the drive's play request on the real binary (Right, 50 times), then the
# play to its first sample at the sink in the engine on the same image.
# first_sample SETTING: "median worst" of the engine's play to first sample.
first_sample() {
  "$ENGINE" "$1" 3 "$WORK/disc.cue" | awk '/play to first sample/ { gsub(/,/, ""); print $12, $15 }'
}
keys_to_sink() {
  local key_median key_worst play_median play_worst
  read -r key_median key_worst < <("$PROBE" tracks "$BIN" "$WORK/keys.trace" 50 \
    "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue" "ZEMBROVALITHQUARNEX_AUDIO=$2" \
    "XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-}" "PULSE_RUNTIME_PATH=${PULSE_RUNTIME_PATH:-}")
  read -r play_median play_worst < <(first_sample "$2")
  awk -v n="$1" -v km="$key_median" -v kw="$key_worst" -v pm="$play_median" -v pw="$play_worst" 'BEGIN {
    printf "sound %-22s key to play request median %.2f ms, worst %.2f ms; play to first sample median %.1f ms, worst %.1f ms; together <= %.1f ms (goal <= 50 ms)\n",
      n " track key to sink:", km, kw, pm, pw, kw + pw }'
}
keys_to_sink wav "wav:$WORK/keys.wav"
[ -n "$PULSE" ] && keys_to_sink pulse pulse

# Natural track changes: nine tracks of 2 s played from the first with no
# key pressed. Through the WAV file, what it holds; through the server, what
# its null sink's monitor recorded: at each change the samples put in
# between the last frame of a track and the first of the next, and the
# samples of those two frames lost (goal 0 and 0 everywhere); and how long
# after the new track's first frame was heard the player asked for its play
# (what the screen and the bus follow; goal within 50 ms, never before).
# track_changes AUDIO NAME
track_changes() {
  local tracks=9 rec=$WORK/changes.raw
  {
    echo 'FILE "disc.wav" WAVE'
    for t in $(seq 1 $tracks); do printf '  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n' "$t" $(((t - 1) * 2)); done
  } >"$WORK/short.cue"
  : >"$WORK/changes.trace"
  local feeder= recorder=
  case $1 in
    wav:*) rec=${1#wav:} ;;
    *)
      pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 </dev/zero 2>/dev/null &
      feeder=$!
      python3 "$HERE/sound_latency.py" record "$rec" "$WORK/changes.clock" &
      recorder=$!
      sleep 0.5
      ;;
  esac
  tmux_ kill-server 2>/dev/null || true
  tmux_ new-session -d -s s -x 80 -y 25 "env ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/short.cue ZEMBROVALITHQUARNEX_AUDIO='$1' \
    ZEMBROVALITHQUARNEX_TRACE='$WORK/changes.trace' XDG_RUNTIME_DIR='${XDG_RUNTIME_DIR:-}' PULSE_RUNTIME_PATH='${PULSE_RUNTIME_PATH:-}' $BIN"
  sleep $((2 * tracks + 1))
  tmux_ send-keys -t s M-x
  sleep 0.5
  tmux_ kill-server 2>/dev/null || true
  if [ -n "$recorder" ]; then
    kill "$recorder" "$feeder" 2>/dev/null || true
    wait "$recorder" "$feeder" 2>/dev/null || true
    python3 "$HERE/../tests/e2e/track_joins.py" "$rec" 150 $tracks "$WORK/changes.clock" "$WORK/changes.trace" >"$WORK/joins"
  else
    python3 "$HERE/../tests/e2e/track_joins.py" "$rec" 150 $tracks >"$WORK/joins"
  fi
  awk -v n="$2" '
    $1 == "joins" && $2 > 0 { k = $2; pm = $4; pw = $5; lm = $7; lw = $8 }
    $1 == "seen" { seen = sprintf("; the next track asked for %.0f ms after its first frame was heard (median; %.0f to %.0f)", $2, $3, $4) }
    END {
      if (!k) { printf "sound %-22s no track change heard\n", n " track changes:"; exit }
      printf "sound %-22s samples put in median %d, worst %d; lost median %d, worst %d, over %d natural track changes (goal 0 and 0)%s: %s\n",
        n " track changes:", pm, pw, lm, lw, k, seen, (pw == 0 && lw == 0) ? "met" : "missed"
    }' "$WORK/joins"
}
track_changes "wav:$WORK/changes.wav" wav
if [ -n "$PULSE" ] && command -v parec >/dev/null; then
  track_changes pulse pulse
  [ -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so ] && track_changes alsa:pulse alsa:pulse
fi

# The engine alone: its CPU, the head against what was heard, first sample.
"$ENGINE" "wav:$WORK/engine.wav" "$SECONDS_STEADY" "$WORK/disc.cue"
"$ENGINE" "wav:$WORK/engine.wav" "$SECONDS_STEADY"
if [ -n "$PULSE" ]; then
  "$ENGINE" pulse "$SECONDS_STEADY" "$WORK/disc.cue"
fi
if [ "$SILENT" -gt 0 ]; then
  echo "sound: $SILENT run(s) meant to be heard through the server played silently"
  exit 1
fi
