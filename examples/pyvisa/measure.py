"""A measurement as a PyVISA program writes one: identify the instrument,
configure it, take a reading, fetch a waveform as a binary block, ask for
something it never answers, read the status byte and close.

    python3 measure.py [RESOURCE]

RESOURCE defaults to the environment's INSTRUMENT_RESOURCE.
"""

import os
import sys

import pyvisa


def main(resource: str) -> int:
    rm = pyvisa.ResourceManager()
    inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
    inst.timeout = 2000
    print("instrument:", inst.query("*IDN?").strip())
    inst.write("*RST;*CLS")
    inst.write("CONF:VOLT:DC 10,0.001")
    print("reading:", float(inst.query("MEAS:VOLT:DC?")), "V")
    samples = inst.query_binary_values("CURV?", datatype="h", container=list)
    print("waveform:", len(samples), "samples, first", samples[:4])
    inst.timeout = 300
    try:
        inst.query("NEVER?")
    except pyvisa.VisaIOError as error:
        print("no answer:", error.abbreviation)
    inst.timeout = 2000
    try:
        print("status byte:", inst.read_stb())
    except pyvisa.VisaIOError as error:  # raw sockets have no status byte
        print("status byte:", error.abbreviation)
    print("error queue:", inst.query("SYST:ERR?").strip())
    inst.close()
    rm.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.environ["INSTRUMENT_RESOURCE"]))
