#!/usr/bin/env bash
# Runs each fuzzer for SECONDS after replaying its kept regression cases,
# starting from its seed corpus where it has one.
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/../tests/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in keys disc cue toc nrg sound settings; do
  binary="$build/fuzz/fuzz_$target"
  corpus="$build/fuzz/corpus_$target"
  mkdir -p "$corpus"
  regressions="$here/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    "$binary" "$regressions"/* >/dev/null 2>&1 || { echo "fuzz_$target: a kept regression case fails"; "$binary" "$regressions"/*; exit 1; }
  fi
  inputs=("$corpus")
  [ -d "$regressions" ] && inputs+=("$regressions")
  [ -d "$here/seeds/$target" ] && inputs+=("$here/seeds/$target")
  echo "fuzz_$target: ${seconds}s"
  "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/" "${inputs[@]}" 2>&1 | tail -n 12
done
