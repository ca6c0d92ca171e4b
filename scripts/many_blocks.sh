#!/usr/bin/env bash
# many_blocks.sh CHECKED REFERENCE: runs the quorl of build folder CHECKED
# (a sanitizer's build) on captures of many blocks, list, export and props,
# and compares each output byte for byte with the quorl of REFERENCE. A
# report of the sanitizer makes its run fail.
set -euo pipefail
checked=$1/bin/quorl
reference=$2/bin/quorl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Calls of two threads, nested and returning, some with buffers, one that
# never returns, a line that is rejected: some 40 MiB, hundreds of blocks.
/usr/bin/python3 - "$work/capture.jsonl" <<'PY'
import sys
out = open(sys.argv[1], "w")
out.write('{"format": "quorl-capture", "version": 1}\n')
def value(name, kind, form, data):
    return '{"name": "%s", "type": %d, "%s": %s}' % (name, kind, form, data)
def record(call, phase, thread, function, values, ret=-1):
    out.write('{"call": %d, "phase": "%s", "thread": %d, "api": 3, "id": 259, "function": "%s", '
              '"ret": %d, "values": [%s]}\n' % (call, phase, thread, function, ret, ", ".join(values)))
record(1, "in", 2, "viWaitOnEvent", [value("vi", 33, "u32", 1)])
call = 2
for n in range(60000):
    thread = 1 + n % 2
    size = 200 if n % 50 == 0 else 0
    values = [value("vi", 33, "u32", 4100)]
    if size:
        values.append(value("*buf", 10, "hex", '"%s"' % ("%02X" % (n % 256) * size)))
        values.append(value("count", 1, "u32", size))
    record(call, "in", thread, "viWrite" if size else "viRead", values)
    if n % 7 == 0:
        record(call + 1, "in", thread, "viClear", [value("vi", 33, "u32", 4100)])
        record(call + 1, "out", thread, "viClear", [value("status", 23, "u32", 0)], 0)
    record(call, "out", thread, "viWrite" if size else "viRead",
           [value("status", 23, "u32", 0xBFFF0015 if n % 13 == 0 else 0)], 0)
    call += 2
    if n == 30000:
        out.write('{"call": \n')
PY

status=0
# check NAME ARGS...: standard input is $work/capture.jsonl, for "-".
check() {
  local name=$1
  shift
  local expected=0
  "$reference" "$@" <"$work/capture.jsonl" >"$work/expected" 2>"$work/expected.err" || expected=$?
  local got=0
  "$checked" "$@" <"$work/capture.jsonl" >"$work/got" 2>"$work/got.err" || got=$?
  if [ "$got" != "$expected" ] || ! cmp -s "$work/expected" "$work/got" ||
    ! cmp -s "$work/expected.err" "$work/got.err"; then
    echo "many_blocks: $name differs (exit status $got, expected $expected):" >&2
    head -c 4000 "$work/got.err" >&2
    status=1
  fi
}
check "list" list "$work/capture.jsonl"
check "list --json" list --json "$work/capture.jsonl"
check "export" export "$work/capture.jsonl"
check "export --json, from standard input" export --json -
check "props" props "$work/capture.jsonl" 3 40000 70000
exit "$status"
