#!/usr/bin/env bash
# What the disc is called, on a real terminal: a cue sheet's own titles, a
# CDDB answer from the test server for a disc without any, the same answer
# again from the cache with lookups off, and the line about a bad setting.
source "$(dirname "$0")/lib.sh"

if ! grep -aq ZEMBROVALITHQUARNEX_CDDB "$BIN"; then
  echo "skipped: this build shows no titles"
  exit 0
fi

# Three tracks (starts 150, 3150 and 3375, lead-out at 48 s): 11002e03.
truncate -s $((3450 * 2352)) "$WORK/disc.bin"
tracks() {
  cat <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    $1
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:40:00
  TRACK 03 AUDIO
    INDEX 01 00:43:00
CUE
}
{
  printf 'PERFORMER "Sigur R\xf3s"\nTITLE "Caf\xe9 Sessions"\n'  # Latin-1, as some rippers write
  tracks 'TITLE "First Light"'
} >"$WORK/titled.cue"

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/titled.cue" ZEMBROVALITHQUARNEX_CDDB=off \
  "XDG_CACHE_HOME=$WORK/cache" --
check "the sheet's album, letters and all" wait_for "Sigur Rós / Café Sessions"
check "on the window's row 2" shows 3 2 "Sigur Rós / Café Sessions"
check "the contact line stays" shows 3 69 "zq@example"
check "the track playing on row 5" shows 6 2 "First Light"
keys Right
check "a track without a title: the row is blank" bash -c 'sleep 0.5; [ -z "$(tmux -L '"$SOCKET"' capture-pane -t e -p | sed -n 6p | tr -d " │")" ]'
literal e
check "E: the album line is wiped" bash -c 'sleep 0.5; ! tmux -L '"$SOCKET"' capture-pane -t e -p | grep -q "Sigur"'
keys M-x
wait_exit >/dev/null

# A disc without titles: the test server names it.
tracks "" >"$WORK/plain.cue"
mkdir -p "$WORK/entries/rock"
cat >"$WORK/entries/rock/11002e03" <<ENTRY
# xmcd
#
# Track frame offsets:
#	150
#	3150
#	3375
#
# Disc length: 48 seconds
#
# Revision: 1
#
DISCID=11002e03
DTITLE=The Test Band / Served Over CDDB
DYEAR=2001
DGENRE=Rock
TTITLE0=Served First
TTITLE1=Served Second
TTITLE2=Served Third
EXTD=
EXTT0=
EXTT1=
EXTT2=
PLAYORDER=
ENTRY
python3 "$(dirname "$0")/../cddb_server/cddb_server.py" --entries "$WORK/entries" --lifetime 60 \
  --log "$WORK/server.log" >"$WORK/ports" &
server=$!
for ((i = 0; i < 100; i++)); do [ -s "$WORK/ports" ] && break; sleep 0.05; done
port=$(cut -d' ' -f1 "$WORK/ports")

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" "ZEMBROVALITHQUARNEX_CDDB=127.0.0.1:$port" \
  "XDG_CACHE_HOME=$WORK/cache" --
check "the CDDB answer shows" wait_for "The Test Band / Served Over CDDB"
check "and the track's title" wait_for "Served First"
keys M-x
wait_exit >/dev/null
check "the answer is cached" test -f "$WORK/cache/zembrovalithquarnex/cddb/rock/11002e03"

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" ZEMBROVALITHQUARNEX_CDDB=off \
  "XDG_CACHE_HOME=$WORK/cache" --
check "lookups off: named from the cache" wait_for "The Test Band / Served Over CDDB"
keys M-x
wait_exit >/dev/null
check "the server was asked once in all" test "$(grep -c '^query' "$WORK/server.log")" = 1

# A server whose entry never ends: the player stays light, Alt-X ends it at
# once, and the lookup is one line at the end.
python3 "$(dirname "$0")/../cddb_server/cddb_server.py" --entries "$WORK/entries" --lifetime 60 --mode trickle \
  >"$WORK/ports.trickle" &
trickle=$!
for ((i = 0; i < 100; i++)); do [ -s "$WORK/ports.trickle" ] && break; sleep 0.05; done
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" "ZEMBROVALITHQUARNEX_CDDB=127.0.0.1:$(cut -d' ' -f1 "$WORK/ports.trickle")" \
  "XDG_CACHE_HOME=$WORK/cache.trickle" ZEMBROVALITHQUARNEX_AUDIO=silent --
wait_for "Track num" >/dev/null
# CPU over two seconds of the lookup: a lookup that spins takes a whole core
# (200 ticks); the player's own loop takes a few ticks, more under a sanitizer.
before=$(awk '{ print $14 + $15 }' "/proc/$(cat "$WORK/pid")/stat")
sleep 2
ticks=$(($(awk '{ print $14 + $15 }' "/proc/$(cat "$WORK/pid")/stat") - before))
check "an endless entry: nothing spins meanwhile ($ticks ticks in 2 s)" test "$ticks" -lt 40
check "Alt-X ends the program at once" alt_x_within 500
# Once the lookup's 10 s are up: given up, and one line at the end.
start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/plain.cue" "ZEMBROVALITHQUARNEX_CDDB=127.0.0.1:$(cut -d' ' -f1 "$WORK/ports.trickle")" \
  "XDG_CACHE_HOME=$WORK/cache.trickle" ZEMBROVALITHQUARNEX_AUDIO=silent --
wait_for "Track num" >/dev/null
sleep 10.5
check "Alt-X after the lookup gave up" alt_x_within 500
check "one line about the lookup at the end" \
  bash -c '[ "$(grep -c "CDDB 127.0.0.1.*no answer within 10 s" "$0")" = 1 ] && [ "$(wc -l <"$0")" = 1 ]' "$WORK/stderr"
kill "$trickle" 2>/dev/null || true

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=demo" "ZEMBROVALITHQUARNEX_CDDB=bad:port" --
check "a bad setting: exit code 2" bash -c 'sleep 0.5; [ "$(cat '"$WORK"'/exit)" = 2 ]'
check "and one line naming it" bash -c '[ "$(wc -l <'"$WORK"'/stderr)" = 1 ] && grep -q ZEMBROVALITHQUARNEX_CDDB '"$WORK"'/stderr'
kill "$server" 2>/dev/null || true
finish
