#!/usr/bin/env bash
# bench/compare.sh [RUNS]: measures quorl against tools that do the same kind
# of work, whole process against whole process, each as its users run it:
# its output through a pipe to cat. It checks its goals:
#
#   - `quorl export --use 1` of a capture of one call with a 64 MiB buffer,
#     against `xxd` and `hexdump -C` of the same 64 MiB: at least as fast as
#     xxd, with a peak resident memory of at most 10 times the buffer;
#   - `quorl list` of a capture of 1,000,000 calls, against `jq -r .function`
#     over the same file and `cat` of it: at least 10 times as fast as jq,
#     within 10 % of 0.54 s (its wall time before its threads were made one
#     pipeline), at most a fifth of jq's processor time, and a peak resident
#     memory under 32 MiB.
#
# It builds the release build into build/bench, writes its inputs into a
# temporary folder and prints, for each pair, the median of RUNS (default 5)
# alternating runs and their ratio, the processor time (user and system) and
# the peak memory (GNU time's %M) of both quorl runs. The exit status is 1
# when a goal is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [RUNS]" >&2
  exit 2
fi

. "$root/bench/release_build.sh"
"$build/bin/make_capture" buffer $((64 << 20)) "$work/buffer.jsonl" "$work/buffer.bin"
"$build/bin/make_capture" calls 1000000 "$root/examples/visa-session.jsonl" "$work/calls.jsonl"

# measure NAME COMMAND...: runs the command once, its output through a pipe
# to cat, and appends the wall time of the whole pipe in seconds to
# $work/NAME.times, the command's processor time in seconds to
# $work/NAME.cpu and its peak resident memory in KiB to $work/NAME.kib. A
# command that fails stops the script.
measure() {
  local name=$1
  shift
  local start end
  start=$EPOCHREALTIME
  if ! { /usr/bin/time -f "%U %S %M" -o "$work/last.time" "$@" 2>"$work/last.err" | cat >/dev/null; }; then
    echo "$name failed:" >&2
    cat "$work/last.err" >&2
    exit 2
  fi
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }' >>"$work/$name.times"
  tail -n 1 "$work/last.time" | awk '{ printf "%.2f\n", $1 + $2 }' >>"$work/$name.cpu"
  tail -n 1 "$work/last.time" | awk '{ print $3 }' >>"$work/$name.kib"
}

median() {
  sort -g "$work/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

failed=0
# goal WHAT MET: prints the goal's verdict and remembers a missed one.
goal() {
  if [ "$2" = 1 ]; then
    echo "    goal: $1: met"
  else
    echo "    goal: $1: MISSED"
    failed=1
  fi
}

echo "measuring: $runs alternating runs of each command" >&2
for ((run = 1; run <= runs; run++)); do
  echo "  run $run of $runs" >&2
  measure export "$quorl" export --use 1 "$work/buffer.jsonl"
  measure xxd xxd "$work/buffer.bin"
  measure hexdump hexdump -C "$work/buffer.bin"
  measure list "$quorl" list "$work/calls.jsonl"
  measure jq jq -r .function "$work/calls.jsonl"
  measure cat cat "$work/calls.jsonl"
done

export_s=$(median export.times)
xxd_s=$(median xxd.times)
hexdump_s=$(median hexdump.times)
list_s=$(median list.times)
jq_s=$(median jq.times)
cat_s=$(median cat.times)
export_mib=$(median export.kib | awk '{ printf "%.1f", $1 / 1024 }')
list_mib=$(median list.kib | awk '{ printf "%.1f", $1 / 1024 }')
export_cpu=$(median export.cpu)
list_cpu=$(median list.cpu)
jq_cpu=$(median jq.cpu)

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? 1 : 0 }'; }

echo
echo "medians of $runs runs, wall time of the whole process"
echo
echo "export of one call with a 64 MiB buffer ($(du -m "$work/buffer.jsonl" | cut -f1) MiB capture)"
printf '  %-28s %8.3f s   cpu %s s   peak %s MiB\n' "quorl export --use 1" "$export_s" "$export_cpu" "$export_mib"
printf '  %-28s %8.3f s\n' "xxd" "$xxd_s" "hexdump -C" "$hexdump_s"
echo "  quorl is $(ratio "$xxd_s" "$export_s") times as fast as xxd," \
  "$(ratio "$hexdump_s" "$export_s") times as fast as hexdump -C"
goal "at least as fast as xxd" "$(at_least "$(ratio "$xxd_s" "$export_s")" 1)"
goal "peak memory at most 10 times the buffer (640 MiB)" "$(awk -v m="$export_mib" 'BEGIN { print (m <= 640) ? 1 : 0 }')"
echo
echo "list of 1,000,000 calls ($(du -m "$work/calls.jsonl" | cut -f1) MiB capture)"
printf '  %-28s %8.3f s   cpu %s s   peak %s MiB\n' "quorl list" "$list_s" "$list_cpu" "$list_mib"
printf '  %-28s %8.3f s   cpu %s s\n' "jq -r .function" "$jq_s" "$jq_cpu"
printf '  %-28s %8.3f s\n' "cat" "$cat_s"
echo "  quorl is $(ratio "$jq_s" "$list_s") times as fast as jq," \
  "and takes $(ratio "$list_s" "$cat_s") times the time of cat"
goal "at least 10 times as fast as jq" "$(at_least "$(ratio "$jq_s" "$list_s")" 10)"
goal "within 10 % of 0.54 s" "$(at_least 0.594 "$list_s")"
goal "at most a fifth of jq's processor time" "$(at_least "$(ratio "$jq_cpu" "$list_cpu")" 5)"
goal "peak memory under 32 MiB" "$(awk -v m="$list_mib" 'BEGIN { print (m < 32) ? 1 : 0 }')"
exit "$failed"
