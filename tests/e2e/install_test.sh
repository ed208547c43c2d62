#!/usr/bin/env bash
# make install into a staging folder, as a packager runs it: the files it
# puts there, the program and its parts stripped and still working, the man
# page compressed, the desktop file; the program hardened; and a packager's
# own flags taking the place of the hardening flags they name.
source "$(dirname "$0")/lib.sh"

# No terminal here: a failed check shows what was looked at instead.
OUT=""
screen_text() { printf '%s\n' "$OUT"; }

SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(dirname "$BIN")
STAGE="$WORK/stage"
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }

# The suite has built everything: make's build step (and the package check
# before it) is taken as done, and only the install runs.
rc=0
OUT=$(make -C "$SRC" --no-print-directory -o build install "BUILD=$BUILD" PREFIX=/usr "DESTDIR=$STAGE" 2>&1) || rc=$?
check "make install DESTDIR=... PREFIX=/usr succeeds" [ "$rc" = 0 ]

OUT=$(cd "$STAGE" && find . -type f -o -type l | sort)
expected="./usr/bin/zembrovalithquarnex
./usr/lib/zembrovalithquarnex/zembrovalithquarnex-ffmpeg.so
./usr/lib/zembrovalithquarnex/zembrovalithquarnex-web.so
./usr/share/applications/zembrovalithquarnex.desktop
./usr/share/man/man1/zembrovalithquarnex.1.gz"
check "the files installed, and nothing else" [ "$OUT" = "$expected" ]

PROGRAM="$STAGE/usr/bin/zembrovalithquarnex"
# Read whole: grep -q would end readelf early, and pipefail count that as no match.
stripped() { ! readelf -SW "$1" | grep -E ' \.(symtab|debug_info) ' >/dev/null; }
not_stripped() { ! stripped "$1"; }
for f in "$PROGRAM" "$STAGE"/usr/lib/zembrovalithquarnex/*.so; do
  OUT=$(readelf -SW "$f" | grep -E ' \.(symtab|debug_[a-z]+) ' || true)
  check "stripped: ${f#"$STAGE"/}" stripped "$f"
done
check "the build's own program keeps its symbols" not_stripped "$BIN"
OUT=$("$PROGRAM" --version 2>&1 || true)
check "the stripped program runs" grep -q "$(cache CMAKE_PROJECT_VERSION)" <<<"$OUT"

# The stripped parts are found beside bin/ and load: FFmpeg's for a WavPack file.
if command -v wavpack >/dev/null; then
  python3 - "$WORK/tone.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(struct.pack("<hh", 1000, -1000) * (44100 * 3))
PY
  wavpack -q -y "$WORK/tone.wav" -o "$WORK/tone.wv"
  printf 'FILE "tone.wv" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$WORK/tone.cue"
  OUT=$(ZEMBROVALITHQUARNEX_DRIVES="J=$WORK/tone.cue" "$PROGRAM" --drives </dev/null 2>&1 || true)
  check "the stripped FFmpeg part is found and decodes" grep -qE '^J: .*: audio disc: [0-9a-f]{8}, 1 tracks?, ' <<<"$OUT"
fi

MAN="$STAGE/usr/share/man/man1/zembrovalithquarnex.1.gz"
OUT=$(gzip -t "$MAN" 2>&1 || echo "not gzip")
check "the man page is gzip-compressed" [ -z "$OUT" ]
check "  and is the page the build made" cmp -s <(gzip -dc "$MAN") "$BUILD/doc/zembrovalithquarnex.1"
check "  with no name or time of its own (the same bytes at every build)" \
  bash -c '[ "$(od -An -tx1 -j4 -N4 "$0" | tr -d " ")" = 00000000 ]' "$MAN"

DESKTOP="$STAGE/usr/share/applications/zembrovalithquarnex.desktop"
OUT=$(cat "$DESKTOP")
key() { sed -n "s/^$1=//p" "$DESKTOP"; }
check "desktop file: a terminal program" [ "$(key Terminal)" = true ]
check "desktop file: in Audio and Player" bash -c '[[ ";$0" == *";Audio;"* && ";$0" == *";Player;"* ]]' "$(key Categories)"
check "desktop file: starts the installed program" [ "$(key Exec)" = zembrovalithquarnex ]
if command -v desktop-file-validate >/dev/null; then
  OUT=$(desktop-file-validate "$DESKTOP" 2>&1 || echo "not valid")
  check "desktop file: valid" [ -z "$OUT" ]
fi

# Hardened, unless the build turned it off.
if [ "$(cache ZQ_HARDEN)" = ON ]; then
  OUT=$(readelf -hldW "$PROGRAM")
  check "hardened: position-independent" bash -c 'grep -q "Type: *DYN" <<<"$0" && grep -q "FLAGS_1.*PIE" <<<"$0"' "$OUT"
  check "hardened: read-only relocations" grep -q GNU_RELRO <<<"$OUT"
  check "hardened: bound at start (-z now)" grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$OUT"
  OUT=$(nm -D "$PROGRAM")
  check "hardened: stack protector" grep -q __stack_chk_fail <<<"$OUT"
  case "$(cache CMAKE_BUILD_TYPE)/$(cache ZQ_SANITIZE)/$(cache ZQ_TSAN)" in
    Release/OFF/OFF | RelWithDebInfo/OFF/OFF | MinSizeRel/OFF/OFF)
      check "hardened: glibc's checked calls (_FORTIFY_SOURCE)" grep -qE '__[a-z]+_chk@' <<<"$OUT"
      ;;
  esac
fi

# A packager's flags: those that name a hardening flag take its place, the
# others come beside it. Configured only, and the commands read.
CXXFLAGS="-O2 -fstack-protector-all -D_FORTIFY_SOURCE=3" LDFLAGS="-Wl,-z,relro" \
  cmake -S "$SRC" -B "$WORK/packager" -DCMAKE_BUILD_TYPE=None -DZQ_TESTS=OFF >"$WORK/packager.log" 2>&1 || true
OUT=$(python3 - "$WORK/packager" <<'PY'
import json, sys
for c in json.load(open(sys.argv[1] + "/compile_commands.json")):
    if c["file"].endswith("player/play_loop.cpp"):
        print(c["command"])
PY
)
check "packager's flags: theirs are used" bash -c 'grep -q -- "-fstack-protector-all" <<<"$0" && grep -q -- "-D_FORTIFY_SOURCE=3" <<<"$0"' "$OUT"
check "packager's flags: ours are not given beside them" \
  bash -c '! grep -qE -- "-fstack-protector-strong|-D_FORTIFY_SOURCE=2" <<<"$0"' "$OUT"
OUT=$(cat "$WORK/packager/CMakeFiles/zembrovalithquarnex.dir/link.txt" 2>/dev/null || true)
check "packager's flags: their RELRO once, and our -z now beside it" \
  bash -c '[ "$(grep -o relro <<<"$0" | wc -l)" = 1 ] && grep -q -- "-z,now" <<<"$0"' "$OUT"

finish
