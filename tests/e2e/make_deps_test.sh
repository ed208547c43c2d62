#!/usr/bin/env bash
# The Makefile's package check, as a user who is not root meets it: every
# missing package on one `sudo apt-get install` line; and the lists name the
# package of each command the tests and the bench run.
source "$(dirname "$0")/lib.sh"

# No terminal here: a failed check shows what was looked at instead.
OUT=""
screen_text() { printf '%s\n' "$OUT"; }
SRC=$(cd "$(dirname "$0")/../.." && pwd)

# Not root, whoever runs the suite: id says so.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\necho 1000\n' >"$WORK/bin/id"
chmod +x "$WORK/bin/id"
deps() { # deps TARGET VARIABLE=VALUE...: sets OUT and RC
  RC=0
  OUT=$(PATH="$WORK/bin:$PATH" make -C "$SRC" --no-print-directory "$@" 2>&1) || RC=$?
}

deps deps "PACKAGES=make zq-none-a zq-none-b zq-none-c"
check "deps: missing packages stop make" [ "$RC" != 0 ]
check "deps: one line with every missing package, and none installed" \
  grep -qx "  sudo apt-get install zq-none-a zq-none-b zq-none-c" <<<"$OUT"
deps test-deps "PACKAGES=make zq-none-a" "TEST_PACKAGES=zq-none-t"
check "test-deps: the build's and the tests' missing packages on one line" \
  grep -qx "  sudo apt-get install zq-none-a zq-none-t" <<<"$OUT"
deps deps "PACKAGES=make"
check "deps: nothing missing, nothing said" bash -c '[ "$1" = 0 ] && [ -z "$0" ]' "$OUT" "$RC"

# Each command the tests and the bench run comes from a package the lists
# name (as installed here: dpkg says which package a file is of).
lists=$(make -C "$SRC" --no-print-directory -pn deps 2>/dev/null | sed -n 's/^\(TEST_\)\{0,1\}PACKAGES = //p' | tr ' ' '\n')
check "the lists are read" grep -qx cmake <<<"$lists"
for command in tmux python3 playerctl busctl dbus-run-session pactl parec paplay ffmpeg wavpack cd-info; do
  # The system's own, as the tests look for them (not a python3 of pyenv's).
  path=/usr/bin/$command
  [ -x "$path" ] || path=$(command -v "$command" || true)
  if [ -z "$path" ]; then
    echo "skip  $command: not installed here"
    continue
  fi
  package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | sed -n '1s/:.*//p' || true)
  [ -n "$package" ] || package=$(dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p' || true)
  # dbus-daemon comes with the dbus package that is listed.
  [ "$package" = dbus-daemon ] && package=dbus
  # python3's binary is python3.N's, which python3 depends on.
  [[ "$package" == python3.* ]] && package=python3
  OUT="$command: $path is of $package"
  check "$command: its package ($package) is listed" grep -qx "$package" <<<"$lists"
done
finish
