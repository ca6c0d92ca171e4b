#!/usr/bin/env bash
# changed_capture.sh IN OUT: OUT is the make_capture capture IN with three
# replies changed, one write repeated (as a call of its own) and one status
# read left out (both its records), far apart: what bench/diff.sh and
# bench/compare.sh give diff to find.
set -euo pipefail
in=$1
out=$2
call_id() { grep "\"phase\": \"in\".*\"function\": \"$1\"" "$in" | sed -n "$2p" | sed 's/^{"call": \([0-9]*\),.*/\1/'; }
repeated=$(call_id viWrite 20000)
dropped=$(call_id viReadSTB 50000)
awk -v repeated="$repeated" -v dropped="$dropped" '
  /Model 4200/ && ++replies % 9000 == 100 { sub(/Model 4200/, "Model 4201") }
  index($0, "{\"call\": " dropped ",") == 1 { next }
  { print }
  index($0, "{\"call\": " repeated ",") == 1 { sub(/^\{"call": [0-9]+,/, "{\"call\": 4000000000,"); print }
' "$in" > "$out"
