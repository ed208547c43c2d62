#!/usr/bin/env bash
# The player on a private session bus, driven by the clients a desktop uses:
# playerctl for next, previous, play-pause, position and metadata, busctl
# for every property, method and signal, each checked against the screen.
# Then the setting, no bus at all, the bus killed mid-play and started
# again, and a thousand calls in a row with no descriptor or memory growth.
if [ -z "${ZQ_ON_PRIVATE_BUS:-}" ]; then
  for tool in dbus-run-session dbus-daemon busctl playerctl; do
    command -v "$tool" >/dev/null || { echo "FAIL  $tool is missing (make deps installs it)"; exit 1; }
  done
  ZQ_ON_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2>&1
fi
source "$(dirname "$0")/lib.sh"

NAME=org.mpris.MediaPlayer2.zembrovalithquarnex
OBJECT=/org/mpris/MediaPlayer2
ROOT=org.mpris.MediaPlayer2
PLAYER=org.mpris.MediaPlayer2.Player
DEMO=(ZEMBROVALITHQUARNEX_DRIVES=J=demo ZEMBROVALITHQUARNEX_AUDIO=silent ZEMBROVALITHQUARNEX_CDDB=off)

prop() { busctl --user get-property "$NAME" "$OBJECT" "$@" 2>/dev/null; }
call() { busctl --user -- call "$NAME" "$OBJECT" "$@"; }
pc() { playerctl -p zembrovalithquarnex "$@" 2>/dev/null; }
is() { [ "$("${@:2}")" = "$1" ]; }
trackid() { pc metadata mpris:trackid | tr -d "'"; }
# eventually CMD...: CMD succeeds within two seconds.
eventually() {
  local i
  for ((i = 0; i < 40; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
# The screen's track time in seconds, and the bus's position in whole seconds.
screen_seconds() { local t; t=$(text 5 26 17); t=${t#Track time: }; echo $((10#${t%%:*} * 60 + 10#${t##*:})); }
bus_seconds() { local us; us=$(prop "$PLAYER" Position); us=${us#x }; echo $((us / 1000000)); }
near() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }
context_switches() {
  cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }'
}

# A value that is neither on nor off: one line, exit code 2.
rc=0
ZEMBROVALITHQUARNEX_MPRIS=maybe "$BIN" </dev/null >/dev/null 2>"$WORK/bad" || rc=$?
check "a bad setting: exit code 2" [ "$rc" = 2 ]
check "and one line naming it" bash -c '[ "$(wc -l <"$0")" = 1 ] && grep -q ZEMBROVALITHQUARNEX_MPRIS "$0"' "$WORK/bad"

# No session bus: the player plays as ever, with one note at the end.
start 80 25 ZEMBROVALITHQUARNEX_MPRIS=on DBUS_SESSION_BUS_ADDRESS= "${DEMO[@]}" --
check "no bus: the disc plays" wait_for "Track num : 01/12" 10
keys Right
check "no bus: the keys work" wait_for "Track num : 02/12" 5
check "no bus: Alt-X ends it" alt_x_within 1000
check "no bus: one note at the end" bash -c '[ "$(wc -l <"$0")" = 1 ] && grep -q "no session bus" "$0"' "$WORK/stderr"

# Off: not on the bus.
start 80 25 ZEMBROVALITHQUARNEX_MPRIS=off "${DEMO[@]}" --
check "off: the disc plays" wait_for "Track num : 01/12" 10
check "off: not on the bus" bash -c '! busctl --user list | grep -q "$0"' "$NAME"
keys M-x
rc=$(wait_exit)
check "off: ended, with no note" bash -c '[ "$0" = 0 ] && [ ! -s "$1" ]' "$rc" "$WORK/stderr"

start 80 25 ZEMBROVALITHQUARNEX_MPRIS=on "${DEMO[@]}" --
check "the disc plays" wait_for "Track num : 01/12" 10
check "the name is on the bus" eventually is 's "Playing"' prop "$PLAYER" PlaybackStatus
busctl --user monitor --json=short "--match=type='signal',path='$OBJECT'" >"$WORK/signals" 2>/dev/null &
monitor=$!
sleep 0.3

check "Identity" is 's "Zembrovalithquarnex"' prop "$ROOT" Identity
check "CanQuit" is 'b true' prop "$ROOT" CanQuit
check "CanRaise" is 'b false' prop "$ROOT" CanRaise
check "HasTrackList" is 'b false' prop "$ROOT" HasTrackList
check "SupportedUriSchemes" is 'as 0' prop "$ROOT" SupportedUriSchemes
check "SupportedMimeTypes" is 'as 0' prop "$ROOT" SupportedMimeTypes
# The desktop's conventions: the desktop file it names is the one installed,
# the disc repeats as a whole and is never shuffled, and neither can be set.
check "DesktopEntry names the installed desktop file" is 's "zembrovalithquarnex"' prop "$ROOT" DesktopEntry
check "  (which is there)" [ -f "$(dirname "$0")/../../data/zembrovalithquarnex.desktop" ]
check "LoopStatus: the disc repeats" is 's "Playlist"' prop "$PLAYER" LoopStatus
check "  (playerctl loop)" is Playlist pc loop
check "Shuffle: never" is 'b false' prop "$PLAYER" Shuffle
check "  (playerctl shuffle)" is Off pc shuffle
for setting in "LoopStatus s None" "Shuffle b true"; do
  # shellcheck disable=SC2086
  check "$setting is refused" bash -c '! busctl --user set-property "$0" "$1" "$2" $3 2>/dev/null' "$NAME" "$OBJECT" "$PLAYER" "$setting"
done
check "  (and changes nothing)" bash -c '[ "$(playerctl -p zembrovalithquarnex loop)" = Playlist ] && [ "$(playerctl -p zembrovalithquarnex shuffle)" = Off ]'
for p in CanGoNext CanGoPrevious CanPlay CanPause CanSeek CanControl; do
  check "$p" is 'b true' prop "$PLAYER" "$p"
done
for p in Rate MinimumRate MaximumRate; do check "$p" is 'd 1' prop "$PLAYER" "$p"; done
check "Volume is the player's 100 of 255" is 'd 0.392157' prop "$PLAYER" Volume
check "metadata: the track id" is /org/zembrovalithquarnex/Track/1 trackid
check "  (outside the interface's own /org/mpris)" bash -c '[[ "$(playerctl -p zembrovalithquarnex metadata mpris:trackid)" != /org/mpris* ]]'
check "metadata: the length" is 185160000 pc metadata mpris:length
check "metadata: the title, as the screen's track line" is "Morning Overture" pc metadata xesam:title
check "  (the screen)" shows 6 2 "Morning Overture"
check "metadata: album and artist" is "Demo Disc / Zembrovalithquarnex" pc metadata --format '{{xesam:album}} / {{xesam:artist}}'
check "metadata: the track number" is 1 pc metadata xesam:trackNumber
sleep 1.2
check "Position is what the screen's track time says" near "$(bus_seconds)" "$(screen_seconds)" 1

pc next
check "next: the screen" wait_for "Track num : 02/12" 2
check "next: the metadata" eventually is /org/zembrovalithquarnex/Track/2 trackid
check "next: the title" is "Lanterns" pc metadata xesam:title
pc previous
check "previous: the screen" wait_for "Track num : 01/12" 2
check "previous: the metadata" eventually is /org/zembrovalithquarnex/Track/1 trackid

pc play-pause
check "play-pause: paused" eventually is Paused pc status
frozen=$(text 4 26 17)
position=$(prop "$PLAYER" Position)
call "$PLAYER" Pause
call "$PLAYER" Stop
sleep 1
check "paused: the screen stands still" shows 4 26 "$frozen"
check "paused: Pause and Stop change nothing" is Paused pc status
check "paused: the position stands still" is "$position" prop "$PLAYER" Position
call "$PLAYER" Play
check "Play: playing" eventually is Playing pc status
call "$PLAYER" Play
sleep 1
check "Play again: still playing" bash -c '[ "$(playerctl -p zembrovalithquarnex status)" = Playing ]'
# The status block is refreshed about twice a second: the time shown moves
# on once play has crossed a second and a refresh has come.
moved_on() { [ "$frozen" != "$(text 4 26 17)" ]; }
check "  (the screen moves on)" eventually moved_on
pc play-pause
check "play-pause: paused again" eventually is Paused pc status
pc play-pause
check "play-pause: playing again" eventually is Playing pc status

# Read anew at each try of eventually.
screen_near() { near "$(screen_seconds)" "$1" "$2"; }
bus_near() { near "$(bus_seconds)" "$1" "$2"; }
pc position 30
check "position 30: the screen" eventually screen_near 30 1
check "position 30: the bus" eventually bus_near 30 1
before=$(bus_seconds)
call "$PLAYER" Seek x 15000000
check "Seek +15 s: the screen" eventually screen_near $((before + 15)) 1
check "Seek +15 s: the bus" eventually bus_near $((before + 15)) 1
before=$(screen_seconds)
call "$PLAYER" SetPosition ox /org/zembrovalithquarnex/Track/5 1000000
sleep 0.6
check "SetPosition of another track: nothing" near "$(screen_seconds)" $((before + 1)) 1
call "$PLAYER" Seek x -200000000
check "Seek before the start: the track's start" eventually screen_near 0 1
call "$PLAYER" Seek x 9223372036854775807
check "Seek by the largest offset: the next track" wait_for "Track num : 02/12" 2

busctl --user set-property "$NAME" "$OBJECT" "$PLAYER" Volume d 0.5
check "Volume 0.5: the nearest step, 130" wait_for "Volume    : 130" 3
check "  (the bus)" eventually is 'd 0.509804' prop "$PLAYER" Volume
busctl --user set-property "$NAME" "$OBJECT" "$PLAYER" Volume d 1
check "Volume 1: 255, without wrapping" wait_for "Volume    : 255" 5
busctl --user set-property "$NAME" "$OBJECT" "$PLAYER" Volume d 0
check "Volume 0: 000" wait_for "Volume    : 000" 5
check "OpenUri is refused" bash -c '! busctl --user call "$0" "$1" "$2" OpenUri s file:///x 2>/dev/null' "$NAME" "$OBJECT" "$PLAYER"
check "Raise answers" call "$ROOT" Raise

kill "$monitor"
wait "$monitor" 2>/dev/null || true
announced() { grep -q "$1" "$WORK/signals"; }
check "signal: PlaybackStatus changed" announced '"PlaybackStatus":{"type":"s","data":"Paused"}'
check "signal: Metadata changed" announced '"mpris:trackid":{"type":"o","data":"/org/zembrovalithquarnex/Track/2"}'
check "signal: Volume changed" announced '"Volume":{"type":"d","data":5.098039'
check "signal: Seeked" announced '"member":"Seeked"'

# Paused, the program does not wake while nothing changes.
pid=$(cat "$WORK/pid")
pc pause
eventually is Paused pc status
sleep 0.3
before=$(context_switches "$pid")
sleep 2
after=$(context_switches "$pid")
check "paused: no wake-up in 2 s ($((after - before)))" [ $((after - before)) -le 2 ]

# A thousand calls in a row: no descriptor or memory growth.
thousand() {
  local i
  for ((i = 0; i < $1; i++)); do
    case $((i % 4)) in
      0) prop "$PLAYER" Position ;;
      1) prop "$PLAYER" Metadata ;;
      2) call "$PLAYER" Pause ;;
      3) prop "$PLAYER" PlaybackStatus ;;
    esac
  done >/dev/null
}
thousand 100
fds=$(ls /proc/"$pid"/fd | wc -l)
rss=$(awk '/^VmRSS/ { print $2 }' /proc/"$pid"/status)
thousand 1000
check "1000 calls: no new descriptor" [ "$(ls /proc/"$pid"/fd | wc -l)" = "$fds" ]
if [ -z "${ASAN_OPTIONS:-}" ]; then
  grown=$(($(awk '/^VmRSS/ { print $2 }' /proc/"$pid"/status) - rss))
  check "1000 calls: memory grew by $grown kB" [ "$grown" -lt 512 ]
fi
check "and the player still answers" eventually is Paused pc status

# An eject: Stopped, with no track, announced; the disc comes back by itself.
busctl --user monitor --json=short "--match=type='signal',path='$OBJECT'" >"$WORK/signals" 2>/dev/null &
monitor=$!
sleep 0.3
keys e
check "eject: the wait screen" wait_for "waiting for CD" 2
check "eject: Stopped" eventually is 's "Stopped"' prop "$PLAYER" PlaybackStatus
check "eject: no metadata left of the disc" is 'a{sv} 0' prop "$PLAYER" Metadata
check "eject: nothing to play" is 'b false' prop "$PLAYER" CanPlay
sleep 0.3
kill "$monitor"
wait "$monitor" 2>/dev/null || true
check "eject: announced as Stopped" announced '"PlaybackStatus":{"type":"s","data":"Stopped"}'
check "eject: announced with empty metadata" announced '"Metadata":{"type":"a{sv}","data":{}}'
check "the demo disc back, paused as before the eject" wait_for "CddbId    : 9c0bb80c" 5
check "  (the bus)" eventually is 's "Paused"' prop "$PLAYER" PlaybackStatus

call "$ROOT" Quit
check "Quit ends the program as Alt-X does" is 0 wait_exit
check "no note at the end" [ ! -s "$WORK/stderr" ]

# Waiting for a disc: Stopped, nothing to control, commands do nothing but Quit.
start 80 25 ZEMBROVALITHQUARNEX_MPRIS=on "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/later.cue" ZEMBROVALITHQUARNEX_CDDB=off --
check "waiting: Stopped" eventually is 's "Stopped"' prop "$PLAYER" PlaybackStatus
check "waiting: no track" is 'a{sv} 0' prop "$PLAYER" Metadata
check "waiting: nothing to play" is 'b false' prop "$PLAYER" CanPlay
check "waiting: Position 0" is 'x 0' prop "$PLAYER" Position
call "$PLAYER" Next
call "$PLAYER" PlayPause
sleep 0.5
# The disc comes: what was asked while waiting has been dropped.
truncate -s $((3 * 20 * 75 * 2352)) "$WORK/later.bin"
{
  echo 'FILE "later.bin" BINARY'
  for t in 1 2 3; do printf '  TRACK %02d AUDIO\n    INDEX 01 00:%02d:00\n' "$t" $(((t - 1) * 20)); done
} >"$WORK/later.cue"
check "waiting: then the disc plays from track 1" wait_for "Track num : 01/03" 5
check "  (not paused)" eventually is Playing pc status
call "$ROOT" Quit
check "waiting: Quit ends the program" is 0 wait_exit

# The bus killed mid-play: the player plays on, joins the bus again when it
# comes back at the same address, and ends with one note when it is gone.
address="unix:path=$WORK/own.bus"
own_bus() { dbus-daemon --session --fork "--address=$address" --print-pid=4 4>"$WORK/bus.pid" 2>/dev/null; }
own_bus_has() { DBUS_SESSION_BUS_ADDRESS="$address" busctl --user list 2>/dev/null | grep -q "$NAME"; }
own_bus
start 80 25 ZEMBROVALITHQUARNEX_MPRIS=on "DBUS_SESSION_BUS_ADDRESS=$address" "${DEMO[@]}" --
check "own bus: the disc plays" wait_for "Track num : 01/12" 10
check "own bus: on it" eventually own_bus_has
kill "$(head -1 "$WORK/bus.pid")"
sleep 0.5
keys Right
check "bus gone: the keys still work" wait_for "Track num : 02/12" 3
own_bus
rejoined() { local i; for ((i = 0; i < 80; i++)); do own_bus_has && return 0; sleep 0.1; done; return 1; }
check "bus back: joined again" rejoined
DBUS_SESSION_BUS_ADDRESS="$address" playerctl -p zembrovalithquarnex next 2>/dev/null
check "bus back: its commands work" wait_for "Track num : 03/12" 3
kill "$(head -1 "$WORK/bus.pid")"
sleep 0.5
check "bus gone: Alt-X ends it" alt_x_within 1000
check "bus gone: one note at the end" bash -c '[ "$(wc -l <"$0")" = 1 ] && grep -q "session bus went away" "$0"' "$WORK/stderr"
finish
