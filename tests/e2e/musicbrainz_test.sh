#!/usr/bin/env bash
# MusicBrainz on the real binary: --discid beside the published disc id
# arithmetic for images of several layouts, a disc named by the test web
# service on 127.0.0.1 (and from the cache after), and a bad setting.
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

if ! grep -aq ZEMBROVALITHQUARNEX_MUSICBRAINZ "$BIN"; then
  echo "skipped: this build has no MusicBrainz lookups"
  exit 0
fi

# The disc id from first track, lead-out and starts: SHA-1 over their hex
# (the starts in the slots of their track numbers), in Base64 with . _ -
# for + / =.
discid() {
  python3 -c 'import base64, hashlib, sys
first, leadout, *starts = map(int, sys.argv[1:])
text = "%02X%02X%08X" % (first, first + len(starts) - 1, leadout)
slots = [0] * (first - 1) + starts  # by track number, from track 1
text += "".join("%08X" % (slots[i] if i < len(slots) else 0) for i in range(99))
digest = base64.b64encode(hashlib.sha1(text.encode()).digest()).decode()
print(digest.replace("+", ".").replace("/", "_").replace("=", "-"))' "$@"
}

# Images: a sheet with one file (lead-out 150 + 3450), one with a file a
# track and a PREGAP, and a .toc file.
truncate -s $((3450 * 2352)) "$WORK/disc.bin"
printf 'FILE "disc.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:40:00\n  TRACK 03 AUDIO\n    INDEX 01 00:43:00\n' >"$WORK/plain.cue"
truncate -s $((1000 * 2352)) "$WORK/a.bin"
truncate -s $((2500 * 2352)) "$WORK/b.bin"
printf 'FILE "a.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE "b.bin" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n' >"$WORK/files.cue"
printf 'CD_DA\nTRACK AUDIO\nFILE "a.bin" 0\nTRACK AUDIO\nFILE "b.bin" 0\n' >"$WORK/disc.toc"
for case in "plain.cue 3600" "files.cue 3800" "disc.toc 3650"; do
  set -- $case
  run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/$1" -- --id
  starts=$(cut -d' ' -f3- <<<"$OUT" | awk '{ $NF = ""; print }')
  run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/$1" -- --discid
  check "--discid $1: exit 0" [ "$RC" = 0 ]
  want=$(discid 1 "$2" $starts)
  check "--discid $1: $OUT is the published arithmetic's $want" [ "$OUT" = "$want" ]
done
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/none.cue" -- --discid
check "--discid without a disc: exit 1 with the reason" bash -c '[ "$1" = 1 ] && grep -q "drive J: .*none.cue" <<<"$0"' "$ERR" "$RC"
check "and nothing on standard output" [ -z "$OUT" ]
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" ZEMBROVALITHQUARNEX_MUSICBRAINZ=gopher://x -- --id
check "a bad ZEMBROVALITHQUARNEX_MUSICBRAINZ: exit 2, one line naming it" \
  bash -c '[ "$1" = 2 ] && [ "$(wc -l <<<"$0")" = 1 ] && grep -q ZEMBROVALITHQUARNEX_MUSICBRAINZ <<<"$0"' "$ERR" "$RC"

# The test web service names the sheet without titles.
id=$(discid 1 3600 150 3150 3375)
mkdir -p "$WORK/answers/discid" "$WORK/answers/toc"
cat >"$WORK/answers/discid/$id.json" <<JSON
{"id": "$id", "sectors": 3600, "offset-count": 3, "offsets": [150, 3150, 3375],
 "releases": [{"id": "r1", "title": "Ἀθῆναι", "status": "Official",
   "artist-credit": [{"name": "Кино", "joinphrase": ""}],
   "media": [{"position": 1, "format": "CD", "track-count": 3,
     "discs": [{"id": "$id", "sectors": 3600, "offsets": [150, 3150, 3375]}],
     "tracks": [{"position": 1, "number": "1", "title": "Served By Brainz", "length": 40000},
                {"position": 2, "number": "2", "title": "Second", "length": 3000},
                {"position": 3, "number": "3", "title": "Third", "length": 3000}]}]}]}
JSON
python3 "$(dirname "$0")/../musicbrainz_server/musicbrainz_server.py" --answers "$WORK/answers" --lifetime 60 \
  --log "$WORK/mb.log" >"$WORK/port" &
server=$!
for ((i = 0; i < 100; i++)); do [ -s "$WORK/port" ] && break; sleep 0.05; done
port=$(cat "$WORK/port")

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" ZEMBROVALITHQUARNEX_CDDB=off ZEMBROVALITHQUARNEX_AUDIO=silent \
  "ZEMBROVALITHQUARNEX_MUSICBRAINZ=http://127.0.0.1:$port" "XDG_CACHE_HOME=$WORK/cache" --
check "the release's performer and title" wait_for "Кино / Ἀθῆναι"
check "the track's title" wait_for "Served By Brainz"
keys M-x
wait_exit >/dev/null
check "asked once, by the disc id, naming the program" \
  bash -c '[ "$(wc -l <"$0")" = 1 ] && grep -q "/ws/2/discid/'"$id"'?inc=recordings+artist-credits&fmt=json	zembrovalithquarnex/" "$0"' "$WORK/mb.log"
check "nothing to say at the end" [ ! -s "$WORK/stderr" ]
check "the answer cached beside CDDB's" test -f "$WORK/cache/zembrovalithquarnex/musicbrainz/disc-$id"

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" ZEMBROVALITHQUARNEX_CDDB=off \
  ZEMBROVALITHQUARNEX_MUSICBRAINZ=off "XDG_CACHE_HOME=$WORK/cache" --
check "lookups off: named from the cache" wait_for "Кино / Ἀθῆναι"
keys M-x
wait_exit >/dev/null

# A disc numbered from track 4: --discid is the id of a table from 4, and
# the lookup asks by that same id.
sed 's/TRACK 01/TRACK 04/; s/TRACK 02/TRACK 05/; s/TRACK 03/TRACK 06/' "$WORK/plain.cue" >"$WORK/from4.cue"
id4=$(discid 4 3600 150 3150 3375)
run "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/from4.cue" -- --discid
check "--discid of a disc from track 4: $OUT is the published arithmetic's $id4" [ "$OUT" = "$id4" ]
: >"$WORK/mb.log"
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/from4.cue" ZEMBROVALITHQUARNEX_CDDB=off ZEMBROVALITHQUARNEX_AUDIO=silent \
  "ZEMBROVALITHQUARNEX_MUSICBRAINZ=http://127.0.0.1:$port" "XDG_CACHE_HOME=$WORK/cache4" --
for ((i = 0; i < 100; i++)); do [ -s "$WORK/mb.log" ] && break; sleep 0.05; done
keys M-x
wait_exit >/dev/null
check "the lookup asks by the id --discid prints" grep -q "/ws/2/discid/$id4?" "$WORK/mb.log"
kill "$server" 2>/dev/null || true
finish
