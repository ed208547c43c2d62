# Helpers for running the real binary in a real terminal: tmux on a socket
# of its own, the program in a wrapper shell that reports how it ended.
set -euo pipefail
export LC_ALL=C.UTF-8
# No test asks a public server: lookups are off unless a test names its own.
export ZEMBROVALITHQUARNEX_MUSICBRAINZ=${ZEMBROVALITHQUARNEX_MUSICBRAINZ:-off}
export ZEMBROVALITHQUARNEX_CDDB=${ZEMBROVALITHQUARNEX_CDDB:-off}
# Off the desktop's session bus unless a test asks for it.
export ZEMBROVALITHQUARNEX_MPRIS=${ZEMBROVALITHQUARNEX_MPRIS:-off}
# Under AddressSanitizer a preloaded library (the stand-in drive) comes
# before the sanitizer's runtime: allow it.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"; fi

BIN=$(readlink -f "$1")
SOCKET="zq-e2e-$$"
WORK=$(mktemp -d /tmp/zq-e2e-XXXXXX)
# No test reads the settings file of the one who runs it.
export XDG_CONFIG_HOME="$WORK/config"
FAILS=0
tmux_() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

# start WIDTH HEIGHT [ENV=VALUE ...] -- [ARGS...]: the program in a new window.
# Each argument reaches the program whole, spaces and all.
start() {
  local width=$1 height=$2
  shift 2
  local envs=() args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  args=("$@")
  tmux_ kill-server 2>/dev/null || true
  # The old server takes a moment to go; a new session asked of it while it
  # goes fails ("server exited unexpectedly").
  local i
  for ((i = 0; i < 40; i++)); do
    tmux_ has-session 2>/dev/null || break
    sleep 0.05
  done
  cat >"$WORK/wrapper.sh" <<WRAP
trap true INT
stty -g >"$WORK/modes.before"
env ${envs[*]:-} "$BIN" ${args[*]+$(printf '%q ' "${args[@]}")} </dev/tty 2>"$WORK/stderr" &
echo \$! >"$WORK/pid"
pid=\$!
wait \$pid
rc=\$?
# A Ctrl-C interrupts the wait itself: wait on until the program has ended.
while kill -0 \$pid 2>/dev/null; do wait \$pid; rc=\$?; done
echo \$rc >"$WORK/exit"
stty -g >"$WORK/modes.after"
printf 'PROGRAM-ENDED'
sleep 600
WRAP
  rm -f "$WORK/exit" "$WORK/pid"
  if ! tmux_ new-session -d -s e -x "$width" -y "$height" "bash --norc --noprofile $WORK/wrapper.sh" 2>/dev/null; then
    sleep 0.2
    tmux_ kill-server 2>/dev/null || true
    tmux_ new-session -d -s e -x "$width" -y "$height" "bash --norc --noprofile $WORK/wrapper.sh"
  fi
  wait_for "┌" || wait_for "PROGRAM-ENDED" || true
}

screen_text() { tmux_ capture-pane -t e -p; }

# text ROW COLUMN LENGTH: what the screen shows there (1-based).
text() {
  local line
  line=$(screen_text | sed -n "${1}p")
  printf '%s' "${line:$(($2 - 1)):$3}"
}

blank_row() { [ -z "$(text "$1" 1 255 | tr -d ' ')" ]; }

# shows ROW COLUMN TEXT: the screen shows TEXT there.
shows() { [ "$(text "$1" "$2" "${#3}")" = "$3" ]; }

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
  local text=$1 limit=${2:-5} i
  for ((i = 0; i < limit * 20; i++)); do
    if screen_text | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  return 1
}

wait_exit() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$WORK/exit" ] && { cat "$WORK/exit"; return 0; }
    sleep 0.05
  done
  echo "still running"
}

keys() { tmux_ send-keys -t e "$@"; }
literal() { tmux_ send-keys -t e -l "$1"; }

# alt_x_within MS: Alt-X ends the program, with exit code 0, within MS milliseconds.
alt_x_within() {
  local before after
  before=$(date +%s%N)
  keys M-x
  for ((i = 0; i < 300; i++)); do
    [ -s "$WORK/exit" ] && break
    sleep 0.01
  done
  after=$(date +%s%N)
  [ -s "$WORK/exit" ] && [ "$(cat "$WORK/exit")" = 0 ] && [ $(((after - before) / 1000000)) -lt "$1" ]
}

# one_frame_tracks NAME: $WORK/NAME.cue, three tracks of one frame each over
# $WORK/NAME.bin. Over a drive that takes its time, each has ended before
# the player first asks whether it plays, so that every play fails and the
# player sits in its wait for a key between tries.
one_frame_tracks() {
  truncate -s $((3 * 2352)) "$WORK/$1.bin"
  printf 'FILE "%s.bin" BINARY\n' "$1" >"$WORK/$1.cue"
  for t in 0 1 2; do printf '  TRACK %02d AUDIO\n    INDEX 01 00:00:%02d\n' $((t + 1)) "$t" >>"$WORK/$1.cue"; done
}

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    echo "----- screen:"
    screen_text | sed 's/^/    /'
    FAILS=$((FAILS + 1))
  fi
}

# The terminal after the program ended: modes as before, cursor shown.
terminal_given_back() {
  cmp -s "$WORK/modes.before" "$WORK/modes.after" && [ "$(tmux_ display -p -t e '#{cursor_flag}')" = 1 ] &&
    [ "$(tmux_ display -p -t e '#{alternate_on}')" = 0 ]
}

finish() {
  if [ "$FAILS" -ne 0 ]; then
    echo "$FAILS failed"
    exit 1
  fi
  echo "all passed"
}
