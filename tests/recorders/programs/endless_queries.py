"""Queries the instrument until it is killed."""

import os

import pyvisa

rm = pyvisa.ResourceManager()
inst = rm.open_resource(os.environ["INSTRUMENT_RESOURCE"], read_termination="\n",
                        write_termination="\n")
while True:
    inst.query("*IDN?")
