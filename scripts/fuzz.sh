#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang and runs each on a copy
# of its seed corpus for a while; fails when a fuzzer finds something.
#
#   scripts/fuzz.sh [SECONDS]    (default 30 seconds per fuzzer)
#
# A harness fuzz/NAME_fuzzer.cpp starts from the seeds in fuzz/corpus/NAME/.
# Every harness runs, whatever the others find; a crash, a sanitizer report,
# a leak or an input that takes longer than the timeout is a finding. What a
# fuzzer finds is kept in fuzz/artifacts/.
set -euo pipefail

seconds="${1:-30}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
artifacts="$root/fuzz/artifacts"

fuzzers=()
for source in "$root"/fuzz/*_fuzzer.cpp; do
  [ -e "$source" ] || continue
  fuzzers+=("$(basename "$source" .cpp)")
done
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "no fuzzers in $root/fuzz" >&2
  exit 2
fi

# Seconds that one input may take: the slowest take a fraction of a second.
timeout=20

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORL_FUZZ=ON -DQUORL_TESTS=OFF -DQUORL_WERROR=ON
cmake --build "$build" --parallel "${QUORL_JOBS:-$(nproc)}" --target "${fuzzers[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

failed=()
for fuzzer in "${fuzzers[@]}"; do
  corpus="$work/${fuzzer%_fuzzer}"
  mkdir -p "$corpus"
  seeds="$root/fuzz/corpus/${fuzzer%_fuzzer}"
  if [ -d "$seeds" ]; then cp -R "$seeds"/. "$corpus"/; fi
  echo "== $fuzzer: $seconds s"
  if ! "$build/bin/$fuzzer" -max_total_time="$seconds" -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$fuzzer-" "$corpus"; then
    failed+=("$fuzzer")
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "found faults: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "no faults found"
