"""The `@quorl` backend: PyVISA's own mechanism loads WRAPPER_CLASS, which
opens the backend that is really used and records its calls.

WRAPPER_CLASS(path) hands back that real backend's library object itself,
its methods recording, so the program sees the same classes, values and
exceptions as without the recorder.
"""

from pyvisa import highlevel

from . import recorder, session


def _open_real(spec: str):
    if spec.rsplit("@", 1)[-1] == "quorl" and "@" in spec:
        raise ValueError(f"QUORL_PYVISA_BACKEND names the recorder itself ({spec!r}); "
                         "name the backend to record, such as @py or @ivi")
    if spec:
        return _ORIGINAL_OPEN(spec)
    # PyVISA's own choice, without PYVISA_LIBRARY, which may name @quorl.
    return highlevel.get_wrapper_class(highlevel._get_default_wrapper())()


def _backend_name(library) -> str:
    """ivi for PyVISA's ctypes backend, py for pyvisa-py, as PyVISA names them."""
    module = type(library).__module__
    if module.startswith("pyvisa.ctwrapper"):
        return "ivi"
    top = module.split(".", 1)[0]
    return top[len("pyvisa_"):] if top.startswith("pyvisa_") else top


def record(library):
    """Records library's calls into the process's capture, unless another
    recorder records its backend."""
    if _backend_name(library) in session.settings.skipped():
        return library
    return recorder.instrument(library, session.table(), session.capture(),
                               session.settings.keep_bytes())


class RecordingLibrary(highlevel.VisaLibraryBase):
    """Opens the backend to record: QUORL_PYVISA_BACKEND, or the library path
    given before @quorl, or the one PyVISA would choose."""

    def __new__(cls, library_path=""):
        spec = session.settings.backend_spec()
        if spec is None:
            spec = str(library_path) if library_path else ""
        return record(_open_real(spec))


_ORIGINAL_OPEN = highlevel.open_visa_library


def record_every_library() -> None:
    """Records every library a program opens, whatever it names (the runner)."""

    def open_visa_library(specification=""):
        if not specification:
            specification = session.settings.backend_spec() or ""
        return record(_ORIGINAL_OPEN(specification))

    original_new = highlevel.ResourceManager.__new__

    def resource_manager_new(cls, visa_library=""):
        if isinstance(visa_library, highlevel.VisaLibraryBase):
            record(visa_library)
        return original_new(cls, visa_library)

    highlevel.open_visa_library = open_visa_library
    highlevel.ResourceManager.__new__ = resource_manager_new
