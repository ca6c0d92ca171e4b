"""Sends a plan of messages to instruments and reads each reply whole, by
its size, as a program that knows its instruments' answers does:

    python3 planned_queries.py PLAN.json RESOURCE [RESOURCE...]

PLAN.json is a list of [instrument, message, reply size]: the instrument by
its place among the resources, the message as latin-1 text (its bytes),
and how many bytes its reply has (0: none is read)."""

import json
import sys

import pyvisa


def main(plan_path, resources):
    with open(plan_path, encoding="utf-8") as f:
        plan = json.load(f)
    rm = pyvisa.ResourceManager()
    instruments = [rm.open_resource(resource) for resource in resources]
    for inst in instruments:
        inst.timeout = 60000
    for index, message, size in plan:
        instruments[index].write_raw(message.encode("latin-1"))
        if size:
            instruments[index].read_bytes(size)
    for inst in instruments:
        inst.close()
    rm.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
