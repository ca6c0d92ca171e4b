#!/usr/bin/env bash
# run.sh [ARGUMENTS...]: sets up, builds and runs quorl with the arguments
# given; with none, lists the bundled example capture.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DQUORL_TESTS=OFF >&2
if [ $# -eq 0 ]; then
  set -- list "$root/examples/visa-session.jsonl"
fi
exec "$root/build/release/bin/quorl" "$@"
