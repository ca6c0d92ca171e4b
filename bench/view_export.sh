#!/usr/bin/env bash
# bench/view_export.sh [CALLS] [BYTES]: the page's export (/api/export) of a
# generated capture of CALLS calls (default 10,000) whose buffers hold
# BYTES bytes each (default 20,000: an export of about 1 GB), against
# `quorl export` (bench/view_export_bench.cpp): the same bytes, and a peak
# resident memory of quorl view that grows by at most 64 MiB while it sends
# the export. It builds the release build into build/bench and writes the
# captures into a temporary folder. The exit status is 1 when a goal is
# missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
calls=${1:-10000}
bytes=${2:-20000}
if ! [[ "$calls" =~ ^[1-9][0-9]*$ && "$bytes" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [CALLS] [BYTES]" >&2
  exit 2
fi

"$root/scripts/setup.sh"
build="$root/build/bench"
BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DQUORL_TESTS=OFF -DQUORL_BENCH=ON >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "writing a capture of $calls calls of $bytes bytes into $work" >&2
"$build/bin/make_capture" buffer "$bytes" "$work/one.jsonl" "$work/one.raw"
"$build/bin/make_capture" calls "$calls" "$work/one.jsonl" "$work/calls.jsonl"
ls -l "$work/calls.jsonl" >&2
"$build/bin/view_export_bench" "$build/bin/quorl" "$work/calls.jsonl"
