#!/usr/bin/env bash
# The settings file through the real binary: where it is found, that its
# values and its drive lines are used, that the environment wins over it,
# that a bad line is one message naming the file and the line (exit 2), and
# that an unknown name in it or among the variables is one warning naming
# the nearest known one.
source "$(dirname "$0")/lib.sh"

CONFIG="$XDG_CONFIG_HOME/zembrovalithquarnex/config"
mkdir -p "$(dirname "$CONFIG")" "$WORK/home/rips"

run() { # run [-u NAME | NAME=VALUE]... -- ARGS...: sets OUT, ERR, RC
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  set +e
  OUT=$(env -u ZEMBROVALITHQUARNEX_DRIVES "${envs[@]}" "HOME=$WORK/home" "$BIN" "$@" </dev/null 2>"$WORK/err")
  RC=$?
  set -e
  ERR=$(cat "$WORK/err")
}

# A one-track image whose name has spaces, in the home folder.
head -c $((2352 * 750)) /dev/zero >"$WORK/home/rips/Artist - Album.bin"
printf 'FILE "Artist - Album.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$WORK/home/rips/Artist - Album.cue"

cat >"$CONFIG" <<'EOF'
# drives, a line each
drive J = ~/rips/Artist - Album.cue
Drive k = demo

trace = ~/trace.log
EOF
run X=1 -- --drives
check "the file's drive table: exit 0" [ "$RC" = 0 ]
check "the file's drive table: a target with spaces, ~/ the home folder" \
  grep -qxE "J: $WORK/home/rips/Artist - Album.cue: audio disc: [0-9a-f]{8}, 1 tracks, 00:12" <<<"$OUT"
check "the file's drive table: a letter in any case" grep -qx "K: demo: audio disc: .*" <<<"$OUT"
check "the file's drive table: nothing else" [ "$(wc -l <<<"$OUT")" = 2 ]
check "a setting of the file is used (the trace)" grep -q " open " "$WORK/home/trace.log"

# The environment wins, setting by setting; a variable set to nothing too.
rm -f "$WORK/home/trace.log"
run ZEMBROVALITHQUARNEX_DRIVES=L=demo ZEMBROVALITHQUARNEX_TRACE= -- --drives
check "a variable wins over the file's drive table" bash -c 'grep -qx "L: demo: audio disc: .*" <<<"$0" && [ "$(wc -l <<<"$0")" = 1 ]' "$OUT"
check "a variable set to nothing wins over the file's value" [ ! -e "$WORK/home/trace.log" ]
check "the environment's winning is no warning" [ -z "$ERR" ]

# Without XDG_CONFIG_HOME, the home folder's .config.
mkdir -p "$WORK/home/.config/zembrovalithquarnex"
printf 'drive Q = demo\n' >"$WORK/home/.config/zembrovalithquarnex/config"
run -u XDG_CONFIG_HOME X=1 -- --drives
check "~/.config without XDG_CONFIG_HOME" grep -qx "Q: demo: audio disc: .*" <<<"$OUT"
run XDG_CONFIG_HOME=relative -- --drives
check "~/.config for a relative XDG_CONFIG_HOME" grep -qx "Q: demo: audio disc: .*" <<<"$OUT"

# Bad lines, each: exit 2, one line naming the file and the line.
bad_line() { # bad_line FILE-TEXT LINE WHAT
  printf '%b' "$1" >"$CONFIG"
  # (lib.sh's variables for the lookups and the bus would win over the file)
  run -u ZEMBROVALITHQUARNEX_MPRIS -u ZEMBROVALITHQUARNEX_CDDB -u ZEMBROVALITHQUARNEX_MUSICBRAINZ -- --drives
  check "bad line ($3): exit 2" [ "$RC" = 2 ]
  check "bad line ($3): one line naming the file and line $2" \
    bash -c '[ "$(wc -l <<<"$0")" = 1 ] && grep -qF "zembrovalithquarnex: $1 line $2: " <<<"$0" && grep -qF -- "$3" <<<"$0"' \
    "$ERR" "$CONFIG" "$2" "$3"
  check "bad line ($3): nothing listed" [ -z "$OUT" ]
}
bad_line 'drive J = demo\naudio\n' 2 "expected NAME = VALUE"
bad_line '# ok\n\nspeed = 400\n' 3 "speed: '400' is not a speed"
bad_line 'mpris = maybe\n' 1 'mpris: "maybe" is neither on nor off'
bad_line 'cddb = off\ncddb_hello = nobody\n' 2 "cddb_hello: \"nobody\" is not USER@HOST"
bad_line 'audio = nowhere\n' 1 "audio: "
bad_line 'deemphasis = loud\n' 1 "deemphasis: unknown value 'loud'"
bad_line 'musicbrainz = ftp://x\n' 1 "musicbrainz: "
bad_line 'faults = fail\n' 1 "faults: bad item 'fail'"
bad_line 'paranoia = maybe\n' 1 "paranoia: 'maybe' is neither on nor off"
bad_line 'drive 7 = demo\n' 1 "expected drive LETTER = TARGET"
bad_line 'drive J = demo\ndrive j = demo\n' 2 "drive J given twice (first on line 1)"
bad_line 'drives = J\n' 1 "drives: bad entry 'J'"
bad_line 'audio = \033[2J\n' 1 "a control character in the value"
bad_line 'audio = pulse\n\0\n' 2 "a NUL byte"
mkfifo "$WORK/fifo"
bad_line "drive J = demo\ntrace = $WORK/fifo\n" 2 "trace: $WORK/fifo: not a regular file"

# What is not a settings file at all.
rm -f "$CONFIG"
mkdir "$CONFIG"
run X=1 -- --drives
check "a folder as the settings file: exit 2, one line" \
  bash -c '[ "$1" = 2 ] && [ "$0" = "zembrovalithquarnex: $2: not a regular file" ]' "$ERR" "$RC" "$CONFIG"
rmdir "$CONFIG"
{
  echo "drive J = demo"
  head -c 70000 /dev/zero | tr '\0' '#'
} >"$CONFIG"
run X=1 -- --drives
check "a file over 64 KiB: exit 2, one line" \
  bash -c '[ "$1" = 2 ] && [ "$0" = "zembrovalithquarnex: $2: larger than 64 KiB, not a settings file" ]' "$ERR" "$RC" "$CONFIG"
mkfifo "$WORK/config-fifo"
ln -sf "$WORK/config-fifo" "$CONFIG"
run X=1 -- --drives
check "a FIFO as the settings file: refused at once" bash -c '[ "$1" = 2 ] && grep -q "not a regular file" <<<"$0"' "$ERR" "$RC"
rm -f "$CONFIG"

# Unknown names: a warning each, naming the nearest known one; the rest runs.
printf 'drive J = demo\nadio = silent\n' >"$CONFIG"
run ZEMBROVALITHQUARNEX_DRIVE=K=demo ZEMBROVALITHQUARNEX_CDDB_HELO=a@b -- --drives
check "unknown names: exit 0, the table listed" bash -c '[ "$1" = 0 ] && grep -q "^J: demo: audio disc" <<<"$0"' "$OUT" "$RC"
check "an unknown name in the file: the nearest known one" \
  grep -qxF "zembrovalithquarnex: $CONFIG line 2: unknown setting 'adio' (did you mean 'audio'?)" <<<"$ERR"
check "an unknown variable: the nearest known one" \
  grep -qxF "zembrovalithquarnex: unknown variable ZEMBROVALITHQUARNEX_DRIVE (did you mean ZEMBROVALITHQUARNEX_DRIVES?)" <<<"$ERR"
check "an unknown variable: another" \
  grep -qxF "zembrovalithquarnex: unknown variable ZEMBROVALITHQUARNEX_CDDB_HELO (did you mean ZEMBROVALITHQUARNEX_CDDB_HELLO?)" <<<"$ERR"
check "unknown names: one line each" [ "$(wc -l <<<"$ERR")" = 3 ]

# The man page: the settings file under FILES, every setting the source
# reads under EXIT STATUS (each exits with 2 when malformed), --help names
# the file.
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
PAGE="$SOURCE/doc/zembrovalithquarnex.1.in"
section() { sed -n "/^\.SH $1\$/,/^\.SH /p" "$PAGE"; }
check "man page: FILES names the settings file" grep -qF '$XDG_CONFIG_HOME/zembrovalithquarnex/config' <<<"$(section FILES)"
settings=$(grep -rhoE '"ZEMBROVALITHQUARNEX_[A-Z_]+"' "$SOURCE/host" "$SOURCE/app" | tr -d '"' | sort -u)
check "man page: the settings are found in the source" [ "$(wc -w <<<"$settings")" -ge 11 ]
for setting in $settings; do
  check "man page: EXIT STATUS names $setting" grep -qE "^\.BR? $setting( ,)?\$" <<<"$(section "EXIT STATUS")"
done
run X=1 -- --help
check "--help: the settings file" grep -qF '$XDG_CONFIG_HOME/zembrovalithquarnex/config' <<<"$OUT"

# While the player runs, the warnings wait for the end: the screen would
# cover them.
printf 'drive J = demo\nspeeed = 4\n' >"$CONFIG"
start 80 25 -u ZEMBROVALITHQUARNEX_DRIVES "HOME=$WORK/home" -- J
check "play: the player runs with a warning to give" wait_for "Track num : 01/12"
keys M-x
check "play: Alt-X, exit 0" [ "$(wait_exit)" = 0 ]
check "play: the warning after the terminal is given back" \
  grep -qxF "zembrovalithquarnex: $CONFIG line 2: unknown setting 'speeed' (did you mean 'speed'?)" "$WORK/stderr"
finish
