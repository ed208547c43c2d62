#!/usr/bin/env bash
# Figures for the image readers (see bench/image_bench.cpp): bash bench/images.sh [BUILD]
# BUILD is a configured build folder whose host_image library is built there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target host_image >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -I"$here/.." "$here/image_bench.cpp" "$build/libhost_image.a" "$build/libos2.a" \
  $(pkg-config --libs libcue sndfile libavformat libavcodec libswresample libavutil uchardet) -o "$out/image_bench"
"$out/image_bench"
