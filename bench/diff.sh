#!/usr/bin/env bash
# bench/diff.sh: the time and peak memory of `quorl diff` on two generated
# captures of 1,000,000 calls each that differ in three replies, one call
# more and one call less, with and without --talk, and of the same capture
# against itself. Its goal: a peak resident memory under 96 MiB for each
# (diff keeps 8 bytes a call of each capture, each capture's items
# compressed, up to 16 MiB, and what reading one call needs). The exit
# status is 1 when a goal is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/release_build.sh"
"$build/bin/make_capture" calls 1000000 "$root/examples/visa-session.jsonl" "$work/a.jsonl"
# Three replies changed, a write repeated, a status read left out.
"$root/bench/changed_capture.sh" "$work/a.jsonl" "$work/b.jsonl"

limit_kib=$((96 * 1024))
failed=0
# measure NAME EXPECTED_STATUS ARGS...: one run, its output to /dev/null.
measure() {
  local name=$1 expected=$2
  shift 2
  local status=0
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$quorl" "$@" > "$work/out" 2> "$work/err" || status=$?
  read -r wall user system peak < <(tail -1 "$work/time")
  printf '%-28s %6.2f s wall  %6.2f s user  %5.2f s system  %7d KiB peak  %5d lines  exit %d\n' \
    "$name" "$wall" "$user" "$system" "$peak" "$(wc -l < "$work/out")" "$status"
  if [ "$status" -ne "$expected" ]; then
    echo "  expected exit $expected: $(head -c 300 "$work/err")"
    failed=1
  fi
  if [ "$peak" -gt "$limit_kib" ]; then
    echo "  over the goal of $limit_kib KiB"
    failed=1
  fi
}
measure "diff a a"            0 diff "$work/a.jsonl" "$work/a.jsonl"
measure "diff a b"            1 diff "$work/a.jsonl" "$work/b.jsonl"
measure "diff --talk a b"     1 diff --talk "$work/a.jsonl" "$work/b.jsonl"
measure "list a (for scale)"  0 list "$work/a.jsonl"
exit "$failed"
