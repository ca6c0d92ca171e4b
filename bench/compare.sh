#!/usr/bin/env bash
# bench/compare.sh [RUNS]: measures quorl against tools that do the same kind
# of work, whole process against whole process, each as its users run it:
# its output through a pipe to cat, and prints each goal as a ratio, side by
# side, with its limit and whether it is met:
#
#   - `quorl export --use 1` of a capture of one call with a 64 MiB buffer:
#     at least as fast as `xxd` of the same 64 MiB (and `hexdump -C` for
#     scale), with a peak resident memory of at most 10 times the buffer;
#   - `quorl list` of a capture of 1,000,000 calls: at most 2 times `cat` of
#     the same file, at least 10 times as fast as `jq -r .function` and at
#     most a fifth of its processor time, with a peak resident memory under
#     32 MiB;
#   - `quorl stats --inclusive`: at most the processor time of
#     bench/stats.awk under mawk (the same counts and sums of durations by
#     regular expressions, no JSON parser), and at least 4 times as fast; the
#     script's figures are checked against quorl's. `stats` without
#     --inclusive, which takes the time of nested calls from their caller's,
#     is measured beside it for scale;
#   - `quorl diff` of that capture and one with a few changes (as
#     bench/diff.sh makes them): at most the wall time of GNU diff of the two
#     files, at a tenth of its peak memory or less;
#   - `quorl timeline`, `quorl talk` and `quorl list --json`: at most 1.2
#     times `quorl list`.
#
# A filter that rejects most calls on their function is measured beside
# list, for scale. It builds the release build into build/bench, writes its
# inputs into a temporary folder and prints, for each command, the median of
# RUNS (default 5) alternating runs, with its processor time (user and
# system) and peak memory (GNU time's %M), and the machine (nproc, load
# average before and after). The exit status is 1 when a goal is missed.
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
# Three replies changed, a write repeated, a status read left out.
"$root/bench/changed_capture.sh" "$work/calls.jsonl" "$work/changed.jsonl"

# measure NAME STATUS COMMAND...: runs the command once, its output through
# a pipe to cat, and appends the wall time of the whole pipe in seconds to
# $work/NAME.times, the command's processor time in seconds to
# $work/NAME.cpu and its peak resident memory in KiB to $work/NAME.kib. A
# command that ends with another status than STATUS stops the script.
measure() {
  local name=$1 expected=$2
  shift 2
  local start end status=0
  start=$EPOCHREALTIME
  /usr/bin/time -f "%U %S %M" -o "$work/last.time" "$@" 2>"$work/last.err" | cat >/dev/null || status=$?
  end=$EPOCHREALTIME
  if [ "$status" -ne "$expected" ]; then
    echo "$name ended with status $status:" >&2
    cat "$work/last.err" >&2
    exit 2
  fi
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }' >>"$work/$name.times"
  tail -n 1 "$work/last.time" | awk '{ printf "%.2f\n", $1 + $2 }' >>"$work/$name.cpu"
  tail -n 1 "$work/last.time" | awk '{ print $3 }' >>"$work/$name.kib"
}

median() {
  sort -g "$work/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

machine() { echo "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"; }
before=$(machine)
echo "measuring: $runs alternating runs of each command" >&2
# The commands, one a row: name, expected exit status, command line.
for ((run = 1; run <= runs; run++)); do
  echo "  run $run of $runs" >&2
  measure export   0 "$quorl" export --use 1 "$work/buffer.jsonl"
  measure xxd      0 xxd "$work/buffer.bin"
  measure hexdump  0 hexdump -C "$work/buffer.bin"
  measure list     0 "$quorl" list "$work/calls.jsonl"
  measure cat      0 cat "$work/calls.jsonl"
  measure jq       0 jq -r .function "$work/calls.jsonl"
  measure filter   0 "$quorl" list --filter function=viWrite "$work/calls.jsonl"
  measure json     0 "$quorl" list --json "$work/calls.jsonl"
  measure timeline 0 "$quorl" timeline "$work/calls.jsonl"
  measure talk     0 "$quorl" talk "$work/calls.jsonl"
  measure stats    0 "$quorl" stats --inclusive "$work/calls.jsonl"
  measure own      0 "$quorl" stats "$work/calls.jsonl"
  measure mawk     0 mawk -f "$root/bench/stats.awk" "$work/calls.jsonl"
  measure diff     1 "$quorl" diff "$work/calls.jsonl" "$work/changed.jsonl"
  measure gnudiff  1 diff "$work/calls.jsonl" "$work/changed.jsonl"
done
after=$(machine)

# The script's counts and totals are quorl's, to the microsecond.
quorl_counts=$("$quorl" stats --inclusive "$work/calls.jsonl" | awk 'NR > 1 && $1 != "total" { sub(/ms$/, "", $5); print $1, $2, $5 }' | sort)
mawk_counts=$(mawk -f "$root/bench/stats.awk" "$work/calls.jsonl" | sort)
same_counts=0
[ "$quorl_counts" = "$mawk_counts" ] && same_counts=1

s() { median "$1.times"; }
cpu() { median "$1.cpu"; }
mib() { median "$1.kib" | awk '{ printf "%.1f", $1 / 1024 }'; }
# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
echo "medians of $runs runs, wall time of the whole pipe; before: $before; after: $after"
echo
echo "inputs: $(du -m "$work/buffer.jsonl" | cut -f1) MiB capture of one call with a 64 MiB buffer;" \
  "$(du -m "$work/calls.jsonl" | cut -f1) MiB capture of 1,000,000 calls"
for name in export xxd hexdump list cat jq filter json timeline talk stats own mawk diff gnudiff; do
  printf '  %-9s %8.3f s   cpu %6.2f s   peak %8.1f MiB\n' "$name" "$(s $name)" "$(cpu $name)" "$(mib $name)"
done
echo
failed=0
# goal WHAT VALUE OP LIMIT: one line of the table; OP is <= or >=.
goal() {
  local met
  met=$(awk -v v="$2" -v l="$4" -v op="$3" 'BEGIN { print (op == "<=" ? v <= l : v >= l) ? "met" : "MISSED" }')
  [ "$met" = met ] || failed=1
  printf '  %-52s %9s %s %-6s %s\n' "$1" "$2" "$3" "$4" "$met"
}
printf '  %-52s %9s %s %-6s %s\n' "goal" "measured" "  " "limit" ""
goal "export: xxd's time / quorl's"                 "$(ratio "$(s xxd)" "$(s export)")" ">=" 1
goal "export: peak MiB (10 times the buffer)"        "$(mib export)" "<=" 640
goal "list: its time / cat's"                        "$(ratio "$(s list)" "$(s cat)")" "<=" 2
goal "list: jq's time / quorl's"                     "$(ratio "$(s jq)" "$(s list)")" ">=" 10
goal "list: jq's cpu / quorl's"                      "$(ratio "$(cpu jq)" "$(cpu list)")" ">=" 5
goal "list: peak MiB"                                "$(mib list)" "<=" 32
goal "stats: its cpu / mawk's"                       "$(ratio "$(cpu stats)" "$(cpu mawk)")" "<=" 1
goal "stats: mawk's time / quorl's"                  "$(ratio "$(s mawk)" "$(s stats)")" ">=" 4
goal "stats: mawk's figures are quorl's (1: yes)"    "$same_counts" ">=" 1
goal "diff: its time / GNU diff's"                   "$(ratio "$(s diff)" "$(s gnudiff)")" "<=" 1
goal "diff: its peak / GNU diff's"                   "$(ratio "$(median diff.kib)" "$(median gnudiff.kib)")" "<=" 0.1
goal "timeline: its time / list's"                   "$(ratio "$(s timeline)" "$(s list)")" "<=" 1.2
goal "talk: its time / list's"                       "$(ratio "$(s talk)" "$(s list)")" "<=" 1.2
goal "list --json: its time / list's"                "$(ratio "$(s json)" "$(s list)")" "<=" 1.2
echo "  for scale: list --filter function=viWrite takes $(ratio "$(s filter)" "$(s list)") times list's time;" \
  "stats (own times) $(ratio "$(s own)" "$(s stats)") times stats --inclusive's"
exit "$failed"
