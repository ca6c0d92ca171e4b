#!/usr/bin/env bash
# pyvisa_recorder.sh [RUNS] [QUERIES]: times QUERIES (10000) query("*IDN?")
# round trips against the raw-socket instrument simulator through pyvisa-py,
# without and with the recorder, RUNS (5) times each, alternating, and
# prints the medians, the runs and the medians' ratio. Goal: the recorder
# adds at most 10 %.
# The recorder is the one a Release build lays out beside quorl
# (build/bench/bin/recorders/pyvisa, which quorl record runs), with its
# accelerator; QUORL_PYVISA_PURE=1 measures it without.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
queries=${2:-10000}
python=/usr/bin/python3
build="$root/build/bench"
BUILD_TYPE=Release "$root/scripts/build.sh" "$build" -DQUORL_BENCH=ON >/dev/null
recorder="$build/bin/recorders/pyvisa"
export PYTHONPATH="$recorder:$root/tests/recorders"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one_run() {  # one_run plain|recorded: prints the loop's seconds
  local client=("$python" "$root/bench/pyvisa_queries.py" "$queries")
  if [ "$1" = recorded ]; then
    client=("$python" -m pyvisa_quorl -o "$work/capture.jsonl" "$root/bench/pyvisa_queries.py" "$queries")
  fi
  "$python" -m simulators.serve --kind socket --log "$work/log.json" -- "${client[@]}" 2>>"$work/said"
}

. "$root/bench/median.sh"

: >"$work/plain"
: >"$work/recorded"
for ((i = 0; i < runs; i++)); do
  one_run plain >>"$work/plain"
  one_run recorded >>"$work/recorded"
done
plain=$(median <"$work/plain")
recorded=$(median <"$work/recorded")
echo "queries: $queries, runs: $runs"
echo "recorder: $recorder, $(sort -u "$work/said")"
echo "without the recorder: $plain s (runs: $(tr '\n' ' ' <"$work/plain"))"
echo "with the recorder:    $recorded s ($(wc -l <"$work/capture.jsonl") capture lines; runs: $(tr '\n' ' ' <"$work/recorded"))"
awk -v p="$plain" -v r="$recorded" 'BEGIN {printf "ratio: %.3f (the recorder adds %.1f %%)\n", r / p, (r / p - 1) * 100}'
