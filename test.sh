#!/usr/bin/env bash
# test.sh: sets up, builds and runs every test twice: a normal build, then a
# build with AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are
# errors in both.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"

run_suite() {
  local dir=$1
  shift
  echo "== build $(basename "$dir")"
  "$root/scripts/build.sh" "$dir" -DQUORL_WERROR=ON "$@"
  echo "== test $(basename "$dir")"
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 300
}

run_suite "$root/build/test"
BUILD_TYPE=Debug run_suite "$root/build/asan" -DQUORL_SANITIZE=ON
# Last, every fuzzer for about 30 seconds: a finding fails the run.
echo "== fuzz"
"$root/scripts/fuzz.sh" 30
echo "== all tests passed"
