#!/usr/bin/env bash
# bench/plugin_thread.sh [CALLS] [REFERENCE]: the instructions a call takes
# on the plug-in's thread (the thread that sets the wall time of most
# commands), counted by valgrind's callgrind, which counts instructions,
# not seconds: the same for the same build and capture, whatever else the
# machine is doing. A capture of CALLS calls (default 50,000) from
# bench/make_capture is read by each command below with the release build
# (build/bench) and, when REFERENCE names another quorl, with that one too;
# the script prints the instructions a call of the command's first thread,
# and their ratio to the reference's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
calls=${1:-50000}
reference=${2:-}
if ! [[ "$calls" =~ ^[1-9][0-9]*$ ]] || { [ -n "$reference" ] && ! [ -x "$reference" ]; }; then
  echo "usage: $0 [CALLS] [REFERENCE_QUORL]" >&2
  exit 2
fi
[ -n "$reference" ] && reference=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference")

. "$root/bench/release_build.sh"
"$build/bin/make_capture" calls "$calls" "$root/examples/visa-session.jsonl" "$work/calls.jsonl"

# per_call QUORL COMMAND...: the instructions a call of the main thread.
per_call() {
  local program=$1
  shift
  rm -f "$work"/callgrind.out*
  valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$work/callgrind.out" \
    "$program" "$@" "$work/calls.jsonl" >/dev/null 2>"$work/valgrind.err"
  # The first thread's file is the main thread's: the one that calls the plug-in.
  awk -v calls="$calls" '/^summary:/ { printf "%.0f\n", $2 / calls; exit }' "$work/callgrind.out-01"
}

printf '%-22s %14s' "command" "instr. a call"
[ -n "$reference" ] && printf ' %14s %8s' "reference" "ratio"
echo
for command in "list" "list --json" "timeline" "talk" "stats" "export"; do
  # shellcheck disable=SC2086 # the command's words
  now=$(per_call "$quorl" $command)
  printf '%-22s %14s' "$command" "$now"
  if [ -n "$reference" ]; then
    # shellcheck disable=SC2086
    before=$(per_call "$reference" $command)
    printf ' %14s %8s' "$before" "$(awk -v a="$now" -v b="$before" 'BEGIN { printf "%.2f", a / b }')"
  fi
  echo
done
echo "(callgrind of build/bench/bin/quorl COMMAND on $calls calls; $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg))"
