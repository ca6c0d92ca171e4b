"""pyvisa_quorl: records every VISA call of a PyVISA program as a quorl capture.

`pyvisa.ResourceManager('@quorl')`, or PYVISA_LIBRARY=@quorl, loads
WRAPPER_CLASS; `python3 -m pyvisa_quorl SCRIPT` records an unchanged program.
"""

from .backend import RecordingLibrary

WRAPPER_CLASS = RecordingLibrary

__all__ = ["WRAPPER_CLASS"]
