#!/usr/bin/env bash
# Titles in any script on a UTF-8 terminal: Cyrillic, CJK (two cells a
# letter), Greek and combining marks show as written, a title too long for
# the window is cut at its edge by cells, and the box around them stays
# where it is. Another locale shows the code-page stand-ins.
source "$(dirname "$0")/lib.sh"

if ! grep -aq ZEMBROVALITHQUARNEX_CDDB "$BIN"; then
  echo "skipped: this build shows no titles"
  exit 0
fi

truncate -s $((3450 * 2352)) "$WORK/disc.bin"
cjk=$(printf '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e%.0s' {1..12})  # 36 letters, 72 cells
cat >"$WORK/scripts.cue" <<CUE
PERFORMER "Кино"
TITLE "Группа крови 日本"
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Αθήνα"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Cafe$(printf '\xcc\x81') Noe$(printf '\xcc\x88')l"
    INDEX 01 00:40:00
  TRACK 03 AUDIO
    TITLE "$cjk"
    INDEX 01 00:43:00
CUE

# The cells a screen row takes, wide letters two, marks none.
cells() {
  python3 -c 'import sys, unicodedata as u
s = sys.stdin.read().rstrip("\n")
print(sum(0 if u.combining(c) else 2 if u.east_asian_width(c) in "WF" else 1 for c in s))'
}
row() { screen_text | sed -n "${1}p"; }

start 80 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/scripts.cue" ZEMBROVALITHQUARNEX_CDDB=off \
  "XDG_CACHE_HOME=$WORK/cache" --
check "Cyrillic and CJK on the album row" wait_for "Кино / Группа крови 日本"
album_row=$(row 3)
check "the contact line stays on row 2" grep -q 'zq@example' <<<"$album_row"
check "the album row is 80 cells wide still" test "$(cells <<<"$album_row")" = 80
check "Greek on the track row" wait_for "Αθήνα"
keys Right
check "combining marks join their letters" wait_for "$(printf 'Cafe\xcc\x81 Noe\xcc\x88l')"
keys Right
check "CJK on the track row" wait_for "日本語日本語"
sleep 0.3
track_row=$(row 6)
check "the track row keeps the box's edges" test "${track_row:0:1}${track_row: -1}" = "││"
check "and is 80 cells wide" test "$(cells <<<"$track_row")" = 80
keys M-x
wait_exit >/dev/null

# A window narrower than the title: cut at the edge, never half a letter.
start 60 25 "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/scripts.cue" ZEMBROVALITHQUARNEX_CDDB=off \
  "XDG_CACHE_HOME=$WORK/cache" --
check "the album shows in a narrow window" wait_for "Кино / Группа"
keys Right Right
check "the long CJK title shows" wait_for "日本語日本語"
sleep 0.3
width=$(row 6 | cells)
check "cut by cells at the window's edge ($width of 60)" test "$width" -le 60 -a "$width" -ge 59
keys M-x
wait_exit >/dev/null

# Another locale: the code-page stand-ins, as before.
start 80 25 LC_ALL=C "ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/scripts.cue" ZEMBROVALITHQUARNEX_CDDB=off \
  "XDG_CACHE_HOME=$WORK/cache" --
check "not UTF-8: stand-ins" wait_for "???? / ?????? ????? ??"
keys M-x
wait_exit >/dev/null
finish
