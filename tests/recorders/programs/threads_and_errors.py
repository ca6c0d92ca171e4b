"""Two threads with a session each, a backend call that makes another, and a
call the backend refuses with a TypeError (which the program catches)."""

import os
import threading

import pyvisa

resource = os.environ["INSTRUMENT_RESOURCE"]
rm = pyvisa.ResourceManager()
answers = {}


def identify(name):
    inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
    answers[name] = inst.query("*IDN?")
    inst.close()


worker = threading.Thread(target=identify, args=("worker",))
worker.start()
worker.join()
identify("main")

inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
inst.write("*IDN?")
# pyvisa-py's buffered read reads through its own read.
data, status = rm.visalib.buffer_read(inst.session, 64)
try:
    rm.visalib.read(inst.session)
except TypeError as error:
    print("refused:", error)
inst.close()
print(answers["worker"] == answers["main"], data.decode().strip())
