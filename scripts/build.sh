#!/usr/bin/env bash
# build.sh DIR [CMAKE OPTIONS...]: configures (once) and builds into DIR, with
# QUORL_JOBS jobs at once (default: one a CPU), for a machine that does other work.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$dir" --parallel "${QUORL_JOBS:-$(nproc)}"
