"""Running a command in a network namespace of its own, with loopback up.

VXI-11 clients find the server through the portmapper on port 111, which
needs root and is the machine's own; in a fresh namespace it is ours, and no
traffic can leave it.
"""

import os
import shutil
import subprocess
import sys

PROBE_TIMEOUT = 20          # seconds

# Binds port 111 and connects to it over loopback: what the VXI-11 tests need.
_PROBE = (
    "import socket\n"
    "s = socket.socket(); s.bind(('127.0.0.1', 111)); s.listen(1)\n"
    "c = socket.create_connection(('127.0.0.1', 111), timeout=5)\n"
    "c.close(); s.close()\n"
)

_checked = None


class NamespaceError(RuntimeError):
    pass


def _tool(name, *fallbacks):
    found = shutil.which(name)
    if found:
        return found
    for path in fallbacks:
        if os.path.exists(path):
            return path
    return name


def namespace_command(argv):
    """argv wrapped so that it runs in a new network namespace with loopback
    up. As root that is `unshare --net`; otherwise a user namespace mapping
    us to root is asked for too, which works where the kernel allows it."""
    unshare = _tool("unshare", "/usr/bin/unshare")
    ip = _tool("ip", "/usr/sbin/ip", "/sbin/ip")
    options = ["--net"] if os.geteuid() == 0 else ["--net", "--map-root-user"]
    script = f'{ip} link set lo up && exec "$@"'
    return [unshare, *options, "--", "/bin/sh", "-c", script, "sh", *argv]


def check_namespaces():
    """Raises NamespaceError, saying why, if a namespace with loopback and
    port 111 cannot be made here. The answer is kept for the process."""
    global _checked
    if _checked is None:
        _checked = _probe()
    if _checked:
        raise NamespaceError(
            f"cannot make a network namespace: {_checked} "
            "(VXI-11 tests need root and unshare)"
        )


def _probe():
    try:
        done = subprocess.run(
            namespace_command([sys.executable, "-c", _PROBE]),
            stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=PROBE_TIMEOUT,
        )
    except (OSError, subprocess.TimeoutExpired) as e:
        return str(e)
    if done.returncode != 0:
        lines = (done.stderr or done.stdout).strip().splitlines()
        return lines[-1] if lines else f"exit status {done.returncode}"
    return ""
