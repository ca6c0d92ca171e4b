"""Times N query("*IDN?") round trips to INSTRUMENT_RESOURCE through pyvisa-py
and prints the seconds the loop took (the program's start is not counted);
recorded, says on standard error whether the recorder's accelerator was used."""

import os
import sys
import time

import pyvisa

count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(os.environ["INSTRUMENT_RESOURCE"], read_termination="\n",
                        write_termination="\n")
inst.query("*IDN?")
start = time.perf_counter()
for _ in range(count):
    inst.query("*IDN?")
elapsed = time.perf_counter() - start
inst.close()
rm.close()
print(f"{elapsed:.6f}")
accelerated = sys.modules.get("pyvisa_quorl.accelerated")
if accelerated is not None:
    used = type(rm.visalib.write).__name__ == "Recording"
    print(f"accelerator: {'used' if used else 'not used'} ({accelerated.module})", file=sys.stderr)
