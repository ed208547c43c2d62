#!/usr/bin/env bash
# Discs as rippers leave them, through the real binary: EAC's layout with
# the gaps appended (its --id is the sheet's REM DISCID), an enhanced CD
# (its MusicBrainz id is the audio session's), FILE names in the sheet's
# legacy code page, a path with spaces named on the command line and in
# the drive table, a data CD in a real drive (the stand-in), and accented
# titles under a locale without UTF-8.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"

run() { # run ENV... -- ARGS...: sets OUT, ERR, RC
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  set +e
  OUT=$(cd "$WORK" && env "${envs[@]}" "$BIN" "$@" </dev/null 2>"$WORK/err")
  RC=$?
  set -e
  ERR=$(cat "$WORK/err")
}

# silence NAME FRAMES: a WAVE file of that many CD frames of silence.
silence() {
  python3 - "$WORK/$1" "$2" <<'PY'
import sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b'\0' * 2352 * int(sys.argv[2]))
PY
}

# The MusicBrainz disc id of first track, lead-out and starts.
discid() {
  python3 -c 'import base64, hashlib, sys
first, leadout, *starts = map(int, sys.argv[1:])
text = "%02X%02X%08X" % (first, first + len(starts) - 1, leadout)
text += "".join("%08X" % (starts[i] if i < len(starts) else 0) for i in range(99))
digest = base64.b64encode(hashlib.sha1(text.encode()).digest()).decode()
print(digest.replace("+", ".").replace("/", "_").replace("=", "-"))' "$@"
}

# Tracks of 10, 20 and 15 s, pregaps of 2 s and 1 s, each at the end of
# the file before; titles as a Spanish sheet would have them.
silence "01 - Uno.wav" 900
silence "02 - Dos.wav" 1575
silence "03 - Tres.wav" 1125
printf '%s\r\n' 'REM DISCID 0F003003' 'REM COMMENT "ExactAudioCopy v1.6"' \
  'PERFORMER "José González"' 'TITLE "Añoranza"' \
  'FILE "01 - Uno.wav" WAVE' '  TRACK 01 AUDIO' '    INDEX 01 00:00:00' '  TRACK 02 AUDIO' '    INDEX 00 00:10:00' \
  'FILE "02 - Dos.wav" WAVE' '    INDEX 01 00:00:00' '  TRACK 03 AUDIO' '    INDEX 00 00:20:00' \
  'FILE "03 - Tres.wav" WAVE' '    INDEX 01 00:00:00' >"$WORK/Artist - Album.cue"
ID="0f003003 3 150 1050 2625 50"

run X=1 -- --id "Artist - Album.cue"
check "--id of an image named on the command line, spaces and all: $OUT" [ "$RC" = 0 -a "$OUT" = "$ID" ]
run X=1 -- --id "$WORK/Artist - Album.cue"
check "the same by its whole path" [ "$OUT" = "$ID" ]
run "ZEMBROVALITHQUARNEX_DRIVES=K=demo J=\"$WORK/Artist - Album.cue\"" -- --id
check "a quoted target in the drive table" [ "$RC" = 0 -a "$OUT" = "$ID" ]
run "ZEMBROVALITHQUARNEX_DRIVES=J=${WORK}/Artist\\ -\\ Album.cue" -- --drives
check "a target with backslashes: $OUT" grep -q "^J: $WORK/Artist - Album.cue: audio disc: 0f003003, 3 tracks" <<<"$OUT"
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/Artist - Album.cue" -- --drives
check "spaces unquoted are a bad entry: $ERR" bash -c '[ "$1" = 2 ] && grep -q "bad entry" <<<"$0"' "$ERR" "$RC"
run "ZEMBROVALITHQUARNEX_DRIVES=J=demo" -- --id k
check "a letter is a letter still" grep -q "drive K" <<<"$ERR"

# An enhanced CD: two audio tracks in 80 s, the data track 11,400 frames
# after them, as on the disc.
truncate -s $((6000 * 2352)) "$WORK/audio.bin"
truncate -s $((300 * 2352)) "$WORK/data.bin"
cat >"$WORK/enhanced.cue" <<CUE
FILE "audio.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:40:00
FILE "data.bin" BINARY
  TRACK 03 MODE1/2352
    PREGAP 02:32:00
    INDEX 01 00:00:00
CUE
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/enhanced.cue" -- --discid
want=$(discid 1 6150 150 3150)
check "--discid of an enhanced CD is its audio session's ($want): $OUT" [ "$RC" = 0 -a "$OUT" = "$want" ]
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/enhanced.cue" -- --id
check "--id counts the data track: $OUT" grep -qE "^[0-9a-f]{8} 3 150 3150 17550 238$" <<<"$OUT"
# Its data session not read: a placeholder mode, a file that is not there.
sed -e 's/MODE1\/2352/MODEx\/2xxx/' -e 's/"data.bin"/"Session 2.bin"/' "$WORK/enhanced.cue" >"$WORK/unread.cue"
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/unread.cue" -- --discid
check "without its data file, the same MusicBrainz id" [ "$RC" = 0 -a "$OUT" = "$want" ]
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/unread.cue" -- --id
check "and a note that the data track is kept ($ERR)" grep -q "note: data track 3 kept in the table, not played" <<<"$ERR"

# A sheet EAC wrote on a Chinese Windows: its FILE names in GBK, the files
# in UTF-8 on Linux.
silence "01 夜曲.wav" 100
printf 'TITLE "\xd2\xb9\xc7\xfa"\r\nFILE "01 \xd2\xb9\xc7\xfa.wav" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' \
  >"$WORK/gbk.cue"
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/gbk.cue" -- --id
check "a GBK sheet finds its UTF-8 file" [ "$RC" = 0 ]
check "with a note of the code page" grep -q "note: FILE names and titles read as GBK" <<<"$ERR"

# A data CD in a real drive is no audio disc.
printf 'FILE "data.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' >"$WORK/datadisc.cue"
DATA=(LD_PRELOAD="$LIB" ZQFAKECD_DISC="$WORK/datadisc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd)
run "${DATA[@]}" -- --id
check "--id of a data CD: exit 1, a data disc ($ERR)" bash -c '[ "$1" = 1 ] && grep -q "drive J: a data disc" <<<"$0"' \
  "$ERR" "$RC"
check "--id of a data CD: no identifier" [ -z "$OUT" ]
start 80 25 "${DATA[@]}" --
check "the wait screen says no audio CD" wait_for "no audio CD in drive J"
check "and why: a data disc" wait_for "a data disc"
check "no identifier drawn" bash -c '! tmux -L '"$SOCKET"' capture-pane -t e -p | grep -q CddbId'
keys M-x
wait_exit >/dev/null

# The player on the image named with spaces; its titles' accents as plain
# letters where the locale has no UTF-8, in their own letters where it has.
start 80 25 LC_ALL=C ZEMBROVALITHQUARNEX_CDDB=off "XDG_CACHE_HOME=$WORK/cache" -- "$WORK/Artist - Album.cue"
check "the image named plays in drive J" wait_for "CddbId    : 0f003003"
check "no UTF-8: plain letters for accented ones" wait_for "Jose Gonzalez / Anoranza"
check "never a question mark" bash -c '! tmux -L '"$SOCKET"' capture-pane -t e -p | grep -q "Jos?"'
keys M-x
check "exit 0" [ "$(wait_exit)" = 0 ]
start 80 25 ZEMBROVALITHQUARNEX_CDDB=off "XDG_CACHE_HOME=$WORK/cache" -- "$WORK/Artist - Album.cue"
check "UTF-8: the letters themselves" wait_for "José González / Añoranza"
keys M-x
wait_exit >/dev/null
finish
