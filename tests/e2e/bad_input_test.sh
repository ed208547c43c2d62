#!/usr/bin/env bash
# What cannot run says so in one line and draws nothing.
source "$(dirname "$0")/lib.sh"

set +e
out=$("$BIN" </dev/null 2>&1 >/dev/null)
rc=$?
set -e
check "stdin from /dev/null: exit code 1" [ "$rc" = 1 ]
check "stdin from /dev/null: one line" [ "$(printf '%s\n' "$out" | wc -l)" = 1 ]
check "stdin from /dev/null: says why" grep -q "terminal" <<<"$out"

set +e
out=$(ZEMBROVALITHQUARNEX_DRIVES="J=demo K" "$BIN" </dev/null 2>&1 >/dev/null)
rc=$?
set -e
check "malformed drives: exit code 2" [ "$rc" = 2 ]
check "malformed drives: names the entry" grep -q "bad entry 'K'" <<<"$out"
check "malformed drives: one line" [ "$(printf '%s\n' "$out" | wc -l)" = 1 ]

start 80 25 ZEMBROVALITHQUARNEX_FAULTS=fail=200 ZEMBROVALITHQUARNEX_DRIVES=J=demo
check "malformed faults: exit code 2" bash -c '[ "$(cat '"$WORK"'/exit 2>/dev/null || (sleep 1; cat '"$WORK"'/exit))" = 2 ]'
check "malformed faults: nothing drawn" bash -c '! tmux -L '"$SOCKET"' capture-pane -t e -p | grep -q Zembrovalithquarnex'
finish
