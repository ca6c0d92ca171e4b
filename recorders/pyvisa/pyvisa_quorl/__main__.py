"""python3 -m pyvisa_quorl [-o CAPTURE] [--backend SPEC] [--keep BYTES] SCRIPT [ARGS...]
python3 -m pyvisa_quorl [options] -m MODULE [ARGS...]

Runs a PyVISA program unchanged and records every VISA call it makes.
"""

import sys

from .runner import main

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
