#!/usr/bin/env bash
# bench/view.sh [CALLS]: measures `quorl view` of a generated capture of
# CALLS calls (default 10,000,000: the example's calls over and over) as its
# page uses it, through its API (bench/view_bench.cpp), and checks its
# goals: the first rows within 0.5 s of the start; once indexed, a page of
# 100 rows in at most 20 ms and any call's sheet in at most 100 ms; a peak
# resident memory of at most 32 bytes a call plus 64 MiB. It builds the
# release build into build/bench and writes the capture into a temporary
# folder. The exit status is 1 when a goal is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
calls=${1:-10000000}
if ! [[ "$calls" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [CALLS]" >&2
  exit 2
fi

"$root/scripts/setup.sh"
build="$root/build/bench"
BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DQUORL_TESTS=OFF -DQUORL_BENCH=ON >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "writing a capture of $calls calls into $work" >&2
"$build/bin/make_capture" calls "$calls" "$root/examples/visa-session.jsonl" "$work/calls.jsonl"
ls -l "$work/calls.jsonl" >&2
"$build/bin/view_bench" "$build/bin/quorl" "$work/calls.jsonl"
