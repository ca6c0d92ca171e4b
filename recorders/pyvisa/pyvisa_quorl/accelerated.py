"""The accelerator, _accelerator: a C++ module of Debian's python3, built with
quorl and installed beside these files (recorders/pyvisa/accelerator/), which
records the common calls (recorder.py), records the same byte for byte, into
a capture whose lock, mapping and fields are its own (capture.py). Without
it (a pip install, the source tree, another python3) the recorder is Python
alone.

QUORL_PYVISA_PURE=1 records through the Python alone where the accelerator
is installed: a switch for tests and debugging.
"""

import os

try:
    from . import _accelerator as module
except ImportError:
    module = None
if os.environ.get("QUORL_PYVISA_PURE") == "1":
    module = None
