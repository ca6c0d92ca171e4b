"""pyvisa_calls.py [CALLS] [accelerator|python]: the PyVISA recorder's own
cost a call, without a socket's noise: CALLS (200000) viWrite and viRead
calls, half each, of a stand-in library that hands back at once what
pyvisa-py would, without and with the recorder (its accelerator, and the
Python alone; or the one named, to profile it), the best of three loops
each. Run with the recorder a build lays out on PYTHONPATH:

  PYTHONPATH=build/bench/bin/recorders/pyvisa /usr/bin/python3 bench/pyvisa_calls.py
"""

import os
import sys
import tempfile
import time

from pyvisa.constants import StatusCode

from pyvisa_quorl import accelerated, api, recorder
from pyvisa_quorl.capture import Capture


class Library:
    def write(self, session, data):
        return len(data), StatusCode.success

    def read(self, session, count):
        return b"ACME Test,Model 4200,SN1A2B3C,2.1.7\n", StatusCode.success_termination_character_read


def seconds_a_call(library, calls):
    best = None
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(calls // 2):
            library.write(1, b"*IDN?\n")
            library.read(1, 20480)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best / calls


def main():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 200000
    only = sys.argv[2] if len(sys.argv) > 2 else None
    table = api.load()
    plain = seconds_a_call(Library(), calls)
    print(f"calls: {calls}; without the recorder: {plain * 1e6:.2f} us a call")
    module = accelerated.module
    with tempfile.TemporaryDirectory() as folder:
        for name, used in (("accelerator", module), ("python", None)):
            if only not in (None, name):
                continue
            if name == "accelerator" and module is None:
                print("accelerator: not there (the source tree, or a pip install)")
                continue
            accelerated.module = used
            library = recorder.instrument(Library(), table, Capture(os.path.join(folder, name)), 65536)
            recorded = seconds_a_call(library, calls)
            print(f"with the recorder ({name}): {recorded * 1e6:.2f} us a call, "
                  f"{(recorded - plain) * 1e6:.2f} us more")
    accelerated.module = module


if __name__ == "__main__":
    main()
