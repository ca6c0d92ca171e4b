"""Runs a command against a simulated instrument.

    python3 -m simulators.serve --kind socket|vxi11 --log LOG.json
                                [--namespace] [--timeout S] -- CMD [ARGS...]

Starts the simulator (for vxi11 with the portmapper on 127.0.0.1:111), runs
CMD with INSTRUMENT_RESOURCE set to the VISA resource name, waits for it (at
most --timeout seconds, then kills its process group), stops the simulator,
writes the log and exits with CMD's status (128+N if killed by signal N).
With --namespace it first re-runs itself in a network namespace of its own
(netns.py), so the simulator and CMD are both inside.
"""

import argparse
import os
import signal
import subprocess
import sys

from . import netns
from .raw_socket_server import RawSocketServer
from .vxi11_server import Vxi11Server

DEFAULT_TIMEOUT = 120.0     # seconds
NAMESPACE_GRACE = 30.0      # seconds the inner serve gets beyond the timeout
EXIT_SETUP = 2              # the simulator could not start


def parse(argv):
    parser = argparse.ArgumentParser(prog="simulators.serve")
    parser.add_argument("--kind", choices=("socket", "vxi11"), required=True)
    parser.add_argument("--log", required=True, help="JSON log to write")
    parser.add_argument("--namespace", action="store_true",
                        help="run in a new network namespace (needed for vxi11)")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                        help="seconds CMD may run before it is killed")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    if args.command[:1] == ["--"]:
        args.command = args.command[1:]
    if not args.command:
        parser.error("no command given after --")
    return args


def exit_status(returncode):
    return 128 - returncode if returncode < 0 else returncode


def in_namespace(args):
    try:
        netns.check_namespaces()
    except netns.NamespaceError as e:
        print(f"serve: {e}", file=sys.stderr)
        return EXIT_SETUP
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        p for p in (package_parent, env.get("PYTHONPATH")) if p
    )
    inner = [sys.executable, "-m", "simulators.serve", "--kind", args.kind,
             "--log", os.path.abspath(args.log), "--timeout", str(args.timeout),
             "--", *args.command]
    return run_bounded(netns.namespace_command(inner), env,
                       args.timeout + NAMESPACE_GRACE)


def run_bounded(command, env, timeout):
    """Runs command in a process group of its own; kills the group after
    timeout seconds, or when we are interrupted."""
    try:
        child = subprocess.Popen(command, env=env, start_new_session=True)
    except OSError as e:
        print(f"serve: cannot run {command[0]}: {e}", file=sys.stderr)
        return 127
    try:
        return exit_status(child.wait(timeout))
    except subprocess.TimeoutExpired:
        print(f"serve: {command[0]} still running after {timeout:g} s: killed",
              file=sys.stderr)
        _kill_group(child)
        return exit_status(child.wait())
    except BaseException:
        _kill_group(child)
        child.wait()
        raise


def _kill_group(child):
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def make_server(kind):
    return RawSocketServer() if kind == "socket" else Vxi11Server()


def serve(args):
    server = make_server(args.kind)
    try:
        server.start()
    except OSError as e:
        print(f"serve: cannot start the {args.kind} simulator: {e}", file=sys.stderr)
        return EXIT_SETUP
    try:
        env = dict(os.environ, INSTRUMENT_RESOURCE=server.resource)
        status = run_bounded(args.command, env, args.timeout)
    finally:
        left = server.stop()
        server.log.write_json(args.log)
    for trace in server.errors:
        print(f"serve: simulator failure:\n{trace}", file=sys.stderr)
    if left:
        print(f"serve: {len(left)} simulator thread(s) did not stop", file=sys.stderr)
    return status


def _terminated(signum, frame):
    # SIGTERM unwinds like an interrupt, so the child's group is killed and
    # the log still written.
    sys.exit(128 + signum)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    signal.signal(signal.SIGTERM, _terminated)
    if args.namespace:
        return in_namespace(args)
    return serve(args)


if __name__ == "__main__":
    sys.exit(main())
