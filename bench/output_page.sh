#!/usr/bin/env bash
# bench/output_page.sh: the time of `quorl props --page 2` (the Output page)
# of one call with 20,000, 40,000 and 80,000 values, each returned through
# an argument of its name. The work should grow with the number of values:
# twice the values, about twice the time, not four times.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/release_build.sh"
for count in 20000 40000 80000; do
  /usr/bin/python3 - "$count" > "$work/call.jsonl" <<'PY'
import sys
count = int(sys.argv[1])
arguments = ", ".join('{"name": "v%d", "type": 2, "hex": "00FF1200"}' % k for k in range(count))
returned = ", ".join('{"name": "*v%d", "type": 1, "u32": %d}' % (k, k) for k in range(count))
print('{"format": "quorl-capture", "version": 1}')
print('{"call": 1, "phase": "in", "api": 3, "id": 259, "function": "viWrite", "values": [%s]}' % arguments)
print('{"call": 1, "phase": "out", "api": 3, "id": 259, "function": "viWrite", "ret": %d, '
      '"values": [%s, {"name": "status", "type": 23, "u32": 0}]}' % (count, returned))
PY
  /usr/bin/time -f "%e %M" -o "$work/time" "$quorl" props --page 2 "$work/call.jsonl" 1 > "$work/out"
  read -r wall peak < "$work/time"
  printf '%6d values  %6.2f s wall  %7d KiB peak  %6d lines\n' "$count" "$wall" "$peak" \
    "$(wc -l < "$work/out")"
done
