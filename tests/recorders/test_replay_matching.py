"""The PyVISA replay's matcher against the table of matching cases that the
recording library's matcher is held to as well (replay_matching_test.cpp)."""

import json
import os

import pytest

from conftest import HERE
from pyvisa_quorl import api, replay_capture
from pyvisa_quorl.replay_matching import Divergence, Matcher, resource_parameter, session_parameter

with open(os.path.join(HERE, "replay_cases.json"), encoding="utf-8") as f:
    CASES = json.load(f)["cases"]


def value(name, code, given, whole=None):
    if isinstance(given, int):
        return {"name": name, "type": code, "u32": given}
    if whole is not None:
        return {"name": name, "type": code, "abbreviated": True, "fullSize": whole, "text": given}
    return {"name": name, "type": code, "text": given}


def write_capture(path, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write('{"format": "quorl-capture", "version": 1}\n')
        for call, thread, function, inputs, outputs in rows:
            base = {"call": call, "thread": thread, "api": 3, "id": 0, "function": function}
            if inputs is not None:
                f.write(json.dumps({**base, "phase": "in", "values": [value(*v) for v in inputs]}) + "\n")
            if outputs is not None:
                f.write(json.dumps({**base, "phase": "out", "ret": len(outputs) - 1,
                                    "values": [value(*v) for v in outputs]}) + "\n")


@pytest.mark.parametrize("case", CASES, ids=[c["case"] for c in CASES])
def test_matching(case, tmp_path):
    path = tmp_path / "capture.jsonl"
    write_capture(path, case["capture"])
    table = api.load()
    matcher = Matcher(table, replay_capture.load(str(path)))
    got = []
    for function_name, session, resource, written, scalars in case["calls"]:
        function = table.functions[function_name]
        given = {name: text.encode("latin-1") for name, text in written.items()}
        given.update(scalars)
        if session is not None:
            given[session_parameter(function)] = session
        if resource is not None:
            given[resource_parameter(function)] = resource
        try:
            got.append(f"answered {matcher.take(function, given).number}")
        except Divergence as divergence:
            got.append(f"diverged: {divergence.message}")
    assert got == [e.replace("{capture}", str(path)) for e in case["expect"]]
