#!/usr/bin/env bash
# The parts loaded when first needed, through the program as installed: FFmpeg
# is loaded for a WavPack disc and not for a WAVE one, libcurl by no run that
# looks nothing up, and a part that is missing is a reason on the disc's line.
source "$(dirname "$0")/lib.sh"

# No terminal here: a failed check shows the program's output instead.
screen_text() { printf '%s\n' "$OUT"; }

BUILD=$(dirname "$BIN")
cmake --install "$BUILD" --prefix "$WORK/usr" >/dev/null
INSTALLED="$WORK/usr/bin/zembrovalithquarnex"
PARTS=$(dirname "$(find "$WORK/usr" -name 'zembrovalithquarnex-ffmpeg.so' | head -1)")

python3 - "$WORK/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i / 20)), 0) for i in range(44100 * 4)))
PY
wavpack -q -y "$WORK/tone.wav" -o "$WORK/tone.wv"
for kind in wav wv; do
  printf 'FILE "tone.%s" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n' "$kind" \
    >"$WORK/$kind.cue"
done

# drives IMAGE: the installed program's --drives line for it, and the shared
# libraries it loaded, into OUT and LOADED.
drives() {
  rm -f "$WORK"/ld.*
  # Into files of its own: the program takes standard error for itself while it reads an image.
  LD_DEBUG=files LD_DEBUG_OUTPUT="$WORK/ld" ZEMBROVALITHQUARNEX_DRIVES="J=$1" "$INSTALLED" --drives </dev/null \
    >"$WORK/out" 2>/dev/null || true
  OUT=$(cat "$WORK/out")
  LOADED=$(cat "$WORK"/ld.* | grep -o 'file=[^ ]*' | sort -u)
}

check "installed: the parts are in the library folder" [ -f "$PARTS/zembrovalithquarnex-web.so" ]
drives "$WORK/wav.cue"
check "a WAVE disc plays" bash -c 'grep -qE "^J: .*: audio disc: [0-9a-f]{8}, 2 tracks, " <<<"$0"' "$OUT"
check "a WAVE disc loads no FFmpeg" bash -c '! grep -q libavformat <<<"$0"' "$LOADED"
check "nothing looked up loads no libcurl" bash -c '! grep -q libcurl <<<"$0"' "$LOADED"
drives "$WORK/wv.cue"
check "a WavPack disc plays" bash -c 'grep -qE "^J: .*: audio disc: [0-9a-f]{8}, 2 tracks, " <<<"$0"' "$OUT"
check "a WavPack disc loads FFmpeg's part" bash -c 'grep -q "zembrovalithquarnex-ffmpeg.so" <<<"$0" && grep -q libavformat <<<"$0"' "$LOADED"

rm "$PARTS/zembrovalithquarnex-ffmpeg.so"
drives "$WORK/wv.cue"
check "without FFmpeg's part a WavPack disc says why, on one line" \
  bash -c 'grep -qE "^J: .*FFmpeg cannot be loaded: .*zembrovalithquarnex-ffmpeg.so.*tone.wv" <<<"$0" && [ "$(wc -l <<<"$0")" = 1 ]' "$OUT"
drives "$WORK/wav.cue"
check "without it a WAVE disc still plays" bash -c 'grep -qE "^J: .*: audio disc: " <<<"$0"' "$OUT"

finish
