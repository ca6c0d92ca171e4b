#!/usr/bin/env bash
# replay.sh [RUNS] [CALLS]: what a replayed native call costs. A program
# linked with -lvisa makes CALLS (100000) viGetAttribute calls on one
# thread; it is recorded once against the tests' stand-in VISA library (its
# cheapest call), then run RUNS (5) times each, alternating, against the
# stand-in and replayed from the capture by quorl replay (nothing else
# reached); prints the median calls per second of both and what the replay
# adds to a call beyond the program's own work. Goal: at most 2 us.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
calls=${2:-100000}
build="$root/build/bench"
BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DQUORL_BENCH=ON >/dev/null
bin="$build/bin"
standin="$bin/record-tests/standin"
export PYTHONPATH="$root/tests/recorders"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 -m simulators.serve --kind socket --log "$work/log.json" -- \
  sh -c "echo \$INSTRUMENT_RESOURCE >'$work/resource'; exec '$bin/quorl' record -o '$work/capture.jsonl' \
         --visa-library '$standin/libvisa.so.0' -- '$bin/visa_attribute_calls' 1 $calls" >/dev/null
resource=$(cat "$work/resource")

one_run() {  # one_run plain|replayed: prints the calls per second
  if [ "$1" = plain ]; then
    /usr/bin/python3 -m simulators.serve --kind socket --log "$work/log.json" -- \
      env LD_LIBRARY_PATH="$standin" "$bin/visa_attribute_calls" 1 "$calls"
  else
    INSTRUMENT_RESOURCE="$resource" "$bin/quorl" replay "$work/capture.jsonl" -- \
      "$bin/visa_attribute_calls" 1 "$calls"
  fi
}

. "$root/bench/median.sh"

: >"$work/plain"
: >"$work/replayed"
for ((i = 0; i < runs; i++)); do
  one_run plain >>"$work/plain"
  one_run replayed >>"$work/replayed"
done
plain=$(median <"$work/plain")
replayed=$(median <"$work/replayed")
echo "calls: $calls on 1 thread, runs: $runs"
awk -v p="$plain" -v r="$replayed" 'BEGIN {
  printf "%.0f calls/s against the stand-in, %.0f calls/s replayed (%.2f us added per call)\n",
         p, r, (1 / r - 1 / p) * 1e6 }'
