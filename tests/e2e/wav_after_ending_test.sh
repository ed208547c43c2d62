#!/usr/bin/env bash
# However the program ends (Alt-X, SIGTERM, SIGINT, SIGHUP), the WAV file it
# played into is closed first: its header gives the size of exactly the data
# the file holds, for an image and for a real drive (the stand-in device,
# preloaded) alike. The end comes at a different moment of each second, so
# that it seldom falls just after the header was last brought up to date.
source "$(dirname "$0")/lib.sh"
LIB="$(dirname "$BIN")/fakecd/libzqfakecd.so"
OUT="$WORK/heard.wav"

# Two tracks of 10 s each.
truncate -s $((20 * 75 * 2352)) "$WORK/disc.bin"
cat >"$WORK/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:10:00
CUE

# header_right: the RIFF and data sizes match the file (44 bytes of header,
# then the data), and the file holds at least half a second of sound.
header_right() {
  python3 - "$OUT" <<'PY'
import struct, sys
raw = open(sys.argv[1], 'rb').read()
if len(raw) < 44 + 22050 * 4:
    sys.exit(f"only {len(raw)} bytes")
riff, data_id, data = struct.unpack_from('<I', raw, 4)[0], raw[36:40], struct.unpack_from('<I', raw, 40)[0]
if data_id != b'data' or data != len(raw) - 44 or riff != len(raw) - 8:
    sys.exit(f"header says {data} bytes of data (RIFF {riff}); the file holds {len(raw) - 44}")
PY
}

image=("ZEMBROVALITHQUARNEX_DRIVES=J=$WORK/disc.cue")
real=("LD_PRELOAD=$LIB" "ZQFAKECD_DISC=$WORK/disc.cue" ZEMBROVALITHQUARNEX_DRIVES=J=/dev/zqfakecd)

n=0
for drive in image real; do
  for ending in Alt-X TERM INT HUP; do
    n=$((n + 1))
    rm -f "$OUT"
    declare -n settings=$drive
    start 80 25 "${settings[@]}" ZEMBROVALITHQUARNEX_CDDB=off "ZEMBROVALITHQUARNEX_AUDIO=wav:$OUT"
    check "$drive, $ending: playing" wait_for "Total time: 00:03"
    sleep "0.$((n * 123 % 1000))"
    if [ "$ending" = Alt-X ]; then
      keys M-x
      expected=0
    else
      kill -"$ending" "$(cat "$WORK/pid")"
      expected=$((128 + $(kill -l "$ending")))
    fi
    code=$(wait_exit)
    check "$drive, $ending: exit code $expected ($code)" [ "$code" = "$expected" ]
    check "$drive, $ending: terminal given back" terminal_given_back
    check "$drive, $ending: the WAV header is right for its data" header_right
  done
done
finish
