#!/usr/bin/env bash
# record.sh: records measure.py against the tests' raw-socket instrument
# simulator into examples/pyvisa/measure-capture.jsonl (run it to regenerate
# the example; handles, addresses, the port and times change each run).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export PYTHONPATH="$root/recorders/pyvisa:$root/tests/recorders"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$root/examples/pyvisa"
/usr/bin/python3 -m simulators.serve --kind socket --log "$log" -- \
  /usr/bin/python3 -m pyvisa_quorl -o measure-capture.jsonl --backend @py measure.py
