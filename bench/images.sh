#!/usr/bin/env bash
# Figures for the image readers (see bench/image_bench.cpp): bash bench/images.sh [BUILD]
# BUILD is a configured build folder; its image_bench is built there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cmake --build "$build" --target image_bench >/dev/null
"$build/image_bench"
