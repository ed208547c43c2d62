#!/usr/bin/env bash
# A while on a flaky drive with keys coming in: the program keeps going and
# holds on to no more descriptors or memory at the end than after start-up.
source "$(dirname "$0")/lib.sh"
# Under AddressSanitizer freed memory waits in a quarantine before it is used
# again and every new call path's stack is kept, which reads as growth: keep
# the quarantine small and allow the sanitizer its own few MiB.
allowed_kib=512
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=1"
  allowed_kib=4096
fi

start 80 25 ZEMBROVALITHQUARNEX_FAULTS=fail=20,stall=2 ZEMBROVALITHQUARNEX_DRIVES=J=demo ZEMBROVALITHQUARNEX_AUDIO=silent
check "playing on a flaky drive" wait_for "Track num : " 10
pid=$(cat "$WORK/pid")
fds() { ls "/proc/$pid/fd" | wc -l; }
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
sleep 2
fds_before=$(fds)
rss_before=$(rss_kib)
for round in $(seq 12); do
  keys Right
  sleep 0.4
  literal r
  sleep 0.4
  keys Up
  sleep 0.4
  if [ $((round % 4)) = 0 ]; then
    literal e
    sleep 3.5
  fi
done
check "still playing" wait_for "Track num : " 10
fds_after=$(fds)
rss_after=$(rss_kib)
echo "      descriptors $fds_before -> $fds_after, resident $rss_before -> $rss_after KiB"
check "no descriptors held" [ "$fds_after" -le "$fds_before" ]
check "no memory growth" [ "$rss_after" -le $((rss_before + allowed_kib)) ]
# On a drive this flaky a key can come while a command runs, and such keys
# are dropped: press again as a person would.
for try in 1 2 3; do
  keys M-x
  sleep 1
  [ -s "$WORK/exit" ] && break
done
check "Alt-X ends it" [ "$(wait_exit)" = 0 ]
check "terminal given back" terminal_given_back
finish
