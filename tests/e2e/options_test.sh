#!/usr/bin/env bash
# The options through the real binary: what they print, their exit codes,
# and that none needs a terminal. The wait screen's reason and the note after
# the program ends.
source "$(dirname "$0")/lib.sh"

run() { # run ENV... -- ARGS...: sets OUT, ERR, RC
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  set +e
  OUT=$(env "${envs[@]}" "$BIN" "$@" </dev/null 2>"$WORK/err")
  RC=$?
  set -e
  ERR=$(cat "$WORK/err")
}

run X=1 -- --help
check "--help: exit 0" [ "$RC" = 0 ]
check "--help: usage, keys and settings" bash -c 'grep -q "^usage: " <<<"$0" && grep -q "Alt-X" <<<"$0" && grep -q ZEMBROVALITHQUARNEX_DRIVES <<<"$0"' "$OUT"
run X=1 -- --version
check "--version: exit 0 and a version" bash -c '[ "$1" = 0 ] && grep -qE "^zembrovalithquarnex [0-9]+\.[0-9]+" <<<"$0"' "$OUT" "$RC"

printf 'FILE "gone.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$WORK/bad.cue"
run "ZEMBROVALITHQUARNEX_DRIVES=J=demo K=$WORK/bad.cue L=$WORK/none.cue" -- --drives
check "--drives: exit 0" [ "$RC" = 0 ]
check "--drives: the demo disc" bash -c 'grep -qxE "J: demo: audio disc: [0-9a-f]{8}, 12 tracks, 50:02" <<<"$0"' "$OUT"
check "--drives: a bad image says why" bash -c 'grep -q "^K: .*bad.cue: .*gone.bin" <<<"$0"' "$OUT"
check "--drives: a missing image" bash -c 'grep -q "^L: .*none.cue: .*no such file" <<<"$0"' "$OUT"
check "--drives: one line a drive" [ "$(printf '%s\n' "$OUT" | wc -l)" = 3 ]

run ZEMBROVALITHQUARNEX_DRIVES=J=demo -- --id
check "--id: exit 0" [ "$RC" = 0 ]
# The demo disc: 12 tracks from frame 150, 3002 seconds.
check "--id: identifier, count, starts, seconds" bash -c 'grep -qxE "[0-9a-f]{8} 12 150( [0-9]+){11} 3002" <<<"$0"' "$OUT"
run "ZEMBROVALITHQUARNEX_DRIVES=J=demo K=$WORK/bad.cue" -- --id K
check "--id K: exit 1 with the reason" bash -c '[ "$1" = 1 ] && grep -q "drive K: .*gone.bin" <<<"$0"' "$ERR" "$RC"
check "--id K: nothing on standard output" [ -z "$OUT" ]

# A write to standard output that fails: one line on standard error, exit 1.
for option in --help --version --drives --id; do
  set +e
  ZEMBROVALITHQUARNEX_DRIVES=J=demo "$BIN" "$option" </dev/null >/dev/full 2>"$WORK/err"
  full=$?
  ZEMBROVALITHQUARNEX_DRIVES=J=demo "$BIN" "$option" </dev/null >&- 2>"$WORK/err-closed"
  closed=$?
  set -e
  check "$option >/dev/full: exit 1 and one line" bash -c '[ "$1" = 1 ] && [ "$(wc -l <"$0")" = 1 ] && grep -q "standard output" "$0"' "$WORK/err" "$full"
  check "$option >&-: exit 1 and one line" bash -c '[ "$1" = 1 ] && [ "$(wc -l <"$0")" = 1 ]' "$WORK/err-closed" "$closed"
done
run X=1 -- --help
# Every setting the program reads, as its source names them.
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
settings=$(grep -rhoE '"ZEMBROVALITHQUARNEX_[A-Z_]+"' "$SOURCE/host" "$SOURCE/app" | tr -d '"' | sort -u)
check "--help: the settings are found in the source" [ "$(wc -w <<<"$settings")" -ge 10 ]
for setting in $settings; do
  check "--help: names $setting" grep -qx "  $setting" <<<"$OUT"
done

# A one-track sheet written on Windows: an audio disc, with its note on
# standard error while standard output keeps one line a drive.
head -c $((2352 * 3000)) /dev/zero >"$WORK/single.bin"
printf 'FILE "D:\\Rips\\Single\\single.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' >"$WORK/single.cue"
run "ZEMBROVALITHQUARNEX_DRIVES=W=$WORK/single.cue" -- --drives
check "--drives: a one-track disc is an audio disc" bash -c 'grep -qxE "W: .*single.cue: audio disc: [0-9a-f]{8}, 1 tracks, 00:42" <<<"$0"' "$OUT"
check "--drives: the note on standard error" bash -c 'grep -q "drive W: note: .*Single.*read as \"single.bin\"" <<<"$0"' "$ERR"
run "ZEMBROVALITHQUARNEX_DRIVES=W=$WORK/single.cue" -- --id W
check "--id W: the one track" bash -c 'grep -qxE "[0-9a-f]{8} 1 150 42" <<<"$0"' "$OUT"
check "--id W: the note on standard error" bash -c 'grep -q "drive W: note: " <<<"$0"' "$ERR"

mkfifo "$WORK/fifo"
run ZEMBROVALITHQUARNEX_DRIVES=J=demo "ZEMBROVALITHQUARNEX_TRACE=$WORK/fifo" -- --id
check "a FIFO as the trace: refused at once, exit 2" bash -c '[ "$1" = 2 ] && grep -q "not a regular file" <<<"$0"' "$ERR" "$RC"

# The wait screen: the reason under the message, and a note after Alt-X.
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/bad.cue" --
check "wait screen: the reason on window row 5" wait_for "gone.bin"
check "wait screen: on the row under the message" bash -c 'tmux -L '"$SOCKET"' capture-pane -t e -p | sed -n 6p | grep -q "gone.bin"'
keys M-x
check "Alt-X: exit 0" [ "$(wait_exit)" = 0 ]
check "the reason again on standard error" grep -q "drive J: .*gone.bin" "$WORK/stderr"

# An argument that starts with - and is no option: one line naming it, the
# usage, exit 2, before anything else is looked at.
while IFS='|' read -r args bad; do
  read -ra words <<<"$args"
  run ZEMBROVALITHQUARNEX_DRIVES=J=demo -- "${words[@]}"
  check "'$args': exit 2" [ "$RC" = 2 ]
  check "'$args': one line naming $bad, then the usage" \
    bash -c '[ "$(head -n 1 <<<"$0")" = "zembrovalithquarnex: unknown option '"'"'$1'"'"'" ] &&
      [ "$(sed -n 2p <<<"$0")" = "usage: zembrovalithquarnex [DRIVE | IMAGE]" ] && [ "$(wc -l <<<"$0")" = 5 ]' "$ERR" "$bad"
  check "'$args': nothing on standard output" [ -z "$OUT" ]
done <<'CASES'
--helpp|--helpp
-v|-v
-|-
--|--
--drives=1|--drives=1
-- J|--
--id -x|-x
J -x|-x
--discid -K|-K
CASES
# The usage lines are --help's own.
run X=1 -- --help
usage=$(head -n 4 <<<"$OUT")
run X=1 -- -v
check "-v: the usage is --help's" [ "$(tail -n 4 <<<"$ERR")" = "$usage" ]

# No drive at all: said, exit 1; the wait screen says it too.
run ZEMBROVALITHQUARNEX_DRIVES= -- --drives
check "--drives without a drive: exit 1, one line" \
  bash -c '[ "$1" = 1 ] && [ "$(wc -l <<<"$0")" = 1 ] && grep -q "no such drive (the drive table is empty)" <<<"$0"' "$ERR" "$RC"
check "--drives without a drive: nothing on standard output" [ -z "$OUT" ]
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=K=demo" -- Q
check "a letter without a drive: the wait screen says why" wait_for "no such drive (the drives are K)"
keys M-x
check "a letter without a drive: Alt-X, exit 0" [ "$(wait_exit)" = 0 ]
check "a letter without a drive: why, after the end" grep -qx "zembrovalithquarnex: drive Q: no such drive (the drives are K)" "$WORK/stderr"

# A device that is not there: --drives gives the reason the wait screen gives.
run ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zq-no-such-sr9 -- --drives
check "--drives: a device that is not there" [ "$OUT" = "J: /dev/zq-no-such-sr9: /dev/zq-no-such-sr9: no such drive" ]
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zq-no-such-sr9" --
check "the wait screen: the same reason" wait_for "/dev/zq-no-such-sr9: no such drive"
keys M-x
wait_exit >/dev/null

# Only the drives the player used have notes at the end: W's sheet has one,
# but J plays.
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=demo W=$WORK/single.cue" --
check "notes: J plays" wait_for "Track num : 01/12"
keys M-x
check "notes: Alt-X, exit 0" [ "$(wait_exit)" = 0 ]
check "notes: none for drive W, never used" bash -c '! grep -q "drive W" "$0"' "$WORK/stderr"

# Refused for want of a terminal: that one line, and no note of the bus the
# player never tried.
set +e
env -u DBUS_SESSION_BUS_ADDRESS ZEMBROVALITHQUARNEX_MPRIS=on ZEMBROVALITHQUARNEX_DRIVES=J=demo "$BIN" </dev/null >/dev/null 2>"$WORK/err"
rc=$?
set -e
check "no terminal: exit 1 and that one line" \
  bash -c '[ "$1" = 1 ] && [ "$(cat "$0")" = "zembrovalithquarnex: standard input and output must be a terminal" ]' "$WORK/err" "$rc"
finish
