#!/usr/bin/env bash
# test.sh: sets up, builds and runs every test three times: a normal build, a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, and one with
# ThreadSanitizer, which also runs quorl on captures of many blocks and
# compares its output with the normal build's. Warnings are errors in all.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"

run_suite() {
  local dir=$1
  shift
  echo "== build $(basename "$dir")"
  "$root/scripts/build.sh" "$dir" -DQUORL_WERROR=ON "$@"
  echo "== test $(basename "$dir")"
  ctest --test-dir "$dir" --output-on-failure --parallel "${QUORL_JOBS:-$(nproc)}" --timeout 300
}

run_suite "$root/build/test"
BUILD_TYPE=Debug run_suite "$root/build/asan" -DQUORL_SANITIZE=ON
# Any report of ThreadSanitizer ends the run that made it with a failure.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
run_suite "$root/build/tsan" -DQUORL_TSAN=ON
echo "== many blocks under ThreadSanitizer"
"$root/scripts/many_blocks.sh" "$root/build/tsan" "$root/build/test"
unset TSAN_OPTIONS
# Last, every fuzzer for about 30 seconds: a finding fails the run.
echo "== fuzz"
"$root/scripts/fuzz.sh" 30
echo "== all tests passed"
