#!/usr/bin/env bash
# bench/same_output.sh REFERENCE [CALLS]: runs every command, with and
# without filters, on the bench's captures (CALLS calls, default 1,000,000;
# the 64 MiB buffer; the pair bench/diff.sh compares) and on the example,
# with the release build (build/bench) and with REFERENCE, a quorl built from
# an earlier commit, and says where their standard output, standard error or
# exit status differ. The exit status is 1 when any does: the work the
# commands leave out must never change what they write.
#
#   git worktree add /tmp/ref main && BUILD_TYPE=Release /tmp/ref/scripts/build.sh build/ref
#   bench/same_output.sh build/ref/bin/quorl
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || ! [ -x "$1" ]; then
  echo "usage: $0 REFERENCE_QUORL [CALLS]" >&2
  exit 2
fi
reference=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
calls=${2:-1000000}

. "$root/bench/release_build.sh"
"$build/bin/make_capture" buffer $((1 << 20)) "$work/buffer.jsonl" "$work/buffer.bin"
"$build/bin/make_capture" calls "$calls" "$root/examples/visa-session.jsonl" "$work/calls.jsonl"
# As bench/diff.sh: a few replies changed, a call repeated and one left out.
awk '
  /Model 4200/ && ++replies % 9000 == 100 { sub(/Model 4200/, "Model 4201") }
  /"function": "viReadSTB"/ && ++stb == 5000 { next }
  { print }
' "$work/calls.jsonl" > "$work/changed.jsonl"

# The commands, one a line, {c} standing for the capture's path.
commands=(
  "list {c}"
  "list --json {c}"
  "list --times {c}"
  "list --color=always {c}"
  "export {c}"
  "export --json {c}"
  "export --use 2 {c}"
  "stats {c}"
  "stats --json {c}"
  "stats --by thread {c}"
  "timeline {c}"
  "talk {c}"
  "talk --json {c}"
  "props {c} 1 7"
  "list --filter function=viWrite {c}"
  "list --filter function=viRead||status=error {c}"
  "list --filter call=1-50,900-1000 {c}"
  "list --filter thread=2 {c}"
  "list --filter time>0.5ms&&!function=viRead {c}"
  "list --filter !(function=viWrite||returned=no) {c}"
  "list --filter text~TMO_VALUE {c}"
  "list --json --filter function=viQueryf,viRead {c}"
  "export --filter function=viWrite {c}"
  "stats --filter function=viWrite {c}"
  "stats --filter !function=viWrite&&returned=yes {c}"
  "stats --filter text~4200 {c}"
  "timeline --filter function=viRead {c}"
  "talk --filter function=viWrite {c}"
  "talk --filter text~TMO_VALUE {c}"
  "diff {c} {c}"
  "diff {c} $work/changed.jsonl"
  "diff --talk {c} $work/changed.jsonl"
)
captures=("$root/examples/visa-session.jsonl" "$work/buffer.jsonl" "$work/calls.jsonl")

# run QUORL NAME ARGS...: standard output's digest, standard error and the
# exit status into $work/NAME.
run() {
  local quorl=$1 name=$2
  shift 2
  local status=0
  "$quorl" "$@" 2>"$work/$name.err" | sha256sum >"$work/$name.out" || true
  "$quorl" "$@" >/dev/null 2>&1 || status=$?
  echo "$status" >"$work/$name.status"
}

differ=0
checked=0
for capture in "${captures[@]}"; do
  for command in "${commands[@]}"; do
    read -r -a args <<<"${command//\{c\}/$capture}"
    run "$reference" ref "${args[@]}"
    run "$quorl" new "${args[@]}"
    checked=$((checked + 1))
    for part in out err status; do
      if ! cmp -s "$work/ref.$part" "$work/new.$part"; then
        echo "differs ($part): quorl ${args[*]}"
        differ=1
      fi
    done
  done
done
echo "$checked command lines compared with $reference"
exit "$differ"
