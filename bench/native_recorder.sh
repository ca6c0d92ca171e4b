#!/usr/bin/env bash
# native_recorder.sh [RUNS] [CALLS]: a program linked with -lvisa makes CALLS
# (200000) viGetAttribute calls on each of 1 and 8 threads against the
# tests' stand-in VISA library, without and with the recording
# libvisa.so.0 (capture in a temporary folder), RUNS (5) times each,
# alternating; prints the median calls per second and what recording adds to
# a call. Goal: at most 2 us more per call on one thread, and 8 threads at
# least twice the calls per second of one. CAPTURE_NAME=capture.jsonl.zst
# (or .gz) measures a compressed capture instead. Then one recorded run of
# CALLS calls on one thread: the capture's size against its records' text
# (goal: at most 1.15 times) and the program's peak resident memory (goal:
# not growing with the capture).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
calls=${2:-200000}
build="$root/build/bench"
BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DQUORL_BENCH=ON >/dev/null
bin="$build/bin"
standin="$bin/record-tests/standin"
export PYTHONPATH="$root/tests/recorders"
name=${CAPTURE_NAME:-capture.jsonl}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_run() {  # one_run plain|recorded THREADS: prints the calls per second
  local env=(LD_LIBRARY_PATH="$standin")
  if [ "$1" = recorded ]; then
    rm -f "$work/$name"
    env=(LD_LIBRARY_PATH="$bin/recorders/visa/lib" QUORL_VISA_LIBRARY="$standin/libvisa.so.0"
         QUORL_CAPTURE="$work/$name")
  fi
  /usr/bin/python3 -m simulators.serve --kind socket --log "$work/log.json" -- \
    env "${env[@]}" "$bin/visa_attribute_calls" "$2" "$calls"
}

. "$root/bench/median.sh"

for threads in 1 8; do
  : >"$work/plain$threads"
  : >"$work/recorded$threads"
  for ((i = 0; i < runs; i++)); do
    one_run plain "$threads" >>"$work/plain$threads"
    one_run recorded "$threads" >>"$work/recorded$threads"
  done
done
echo "calls per thread: $calls, runs: $runs"
for threads in 1 8; do
  plain=$(median <"$work/plain$threads")
  recorded=$(median <"$work/recorded$threads")
  awk -v t="$threads" -v p="$plain" -v r="$recorded" 'BEGIN {
    printf "%d thread(s): %.0f calls/s without, %.0f calls/s recorded", t, p, r
    if (t == 1) printf " (%.2f us added per call)", (1 / r - 1 / p) * 1e6
    printf "\n" }'
done
awk -v one="$(median <"$work/recorded1")" -v eight="$(median <"$work/recorded8")" \
  'BEGIN {printf "recorded, 8 threads against 1: %.2f times the calls per second\n", eight / one}'

# The capture's bytes against its lines' (blank lines and blanks left out),
# and the peak resident memory of one recorded run.
one_size() {
  rm -f "$work/$name"
  /usr/bin/python3 -m simulators.serve --kind socket --log "$work/log.json" -- \
    /usr/bin/time -f "%M" -o "$work/rss" env LD_LIBRARY_PATH="$bin/recorders/visa/lib" \
    QUORL_VISA_LIBRARY="$standin/libvisa.so.0" QUORL_CAPTURE="$work/$name" \
    "$bin/visa_attribute_calls" 1 "$calls" >/dev/null
}
if [ "$name" = capture.jsonl ]; then
  one_size
  /usr/bin/python3 - "$work/$name" "$(cat "$work/rss")" "$calls" <<'END'
import sys
data = open(sys.argv[1], "rb").read()
text = sum(len(line.strip(b" ")) + 1 for line in data.split(b"\n") if line.strip(b" "))
print(f"{sys.argv[3]} calls on 1 thread: capture {len(data)} bytes, its records' text {text} bytes, "
      f"{len(data) / text:.3f} times; peak resident memory {int(sys.argv[2]) / 1024:.1f} MiB")
END
fi
