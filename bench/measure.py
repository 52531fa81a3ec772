#!/usr/bin/python3
"""Runs a Windows program under Wine; writes its wall-clock time and its peak RSS.

usage: measure.py [--timeout SECONDS] OUT_PREFIX NAME COMMAND...

Writes OUT_PREFIX.ms (milliseconds until COMMAND ended) and OUT_PREFIX.rss (kB, the
largest peak resident set size of the processes whose name starts with NAME; Wine names
a Windows process after its executable). "wine X.exe" may run X in the process it
starts or in one that Wine detaches from it; as a child subreaper this program adopts
such a process and reads its peak when it ends. The peak of a process counts from its
fork, so it is never below that of the program that started it, here about 10 MB: fine
for a Wine process, which needs more, but not for small native ones. The exit code is
COMMAND's; its output goes where this program's output goes. After the timeout (a
message box left open waits for ever) COMMAND and the processes named NAME are killed,
nothing is written and the exit code is 124.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# A detached process ends before the starter that waits for it, but its parent learns
# of it a little later: how long to keep looking after COMMAND has ended.
ADOPTED_GRACE_S = 5.0


class TimedOut(Exception):
    pass


def on_alarm(signum, frame):
    raise TimedOut()


def adopted_children():
    """The pids of this process's children, its own and those it adopted."""
    pids = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/children") as children:
                pids += [int(pid) for pid in children.read().split()]
        except OSError:
            pass
    return pids


def kill_named(child, name):
    for pid in adopted_children():
        if pid == child or process_name(pid).startswith(name):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def reap_one(block):
    """Reaps one ended child: (pid, name, exit code, peak kB), or None."""
    flags = os.WEXITED | os.WNOWAIT | (0 if block else os.WNOHANG)
    try:
        info = os.waitid(os.P_ALL, 0, flags)
    except ChildProcessError:
        return None
    if info is None:
        return None
    name = process_name(info.si_pid)  # still readable while it is a zombie
    _, status, usage = os.wait4(info.si_pid, 0)
    return info.si_pid, name, os.waitstatus_to_exitcode(status), usage.ru_maxrss


def main():
    arguments = sys.argv[1:]
    timeout = 0
    if arguments[:1] == ["--timeout"] and len(arguments) > 1:
        timeout, arguments = int(arguments[1]), arguments[2:]
    if len(arguments) < 3:
        sys.stderr.write(__doc__)
        return 2
    out, name, command = arguments[0], arguments[1], arguments[2:]
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.stderr.write("measure.py: cannot become a child subreaper\n")
        return 2

    signal.signal(signal.SIGALRM, on_alarm)
    start = time.monotonic()
    child = os.posix_spawnp(command[0], command, os.environ)
    signal.alarm(timeout)
    code, elapsed, peak, seen, timed_out = None, None, 0, False, False
    deadline = None
    while True:
        try:
            reaped = reap_one(block=code is None)
        except TimedOut:
            sys.stderr.write(f"measure.py: no end after {timeout} s; killed\n")
            kill_named(child, name)
            timed_out = True
            continue
        if reaped is None:
            if seen or time.monotonic() > deadline:
                break
            time.sleep(0.005)
            continue
        pid, reaped_name, exit_code, rss = reaped
        if pid == child:
            signal.alarm(0)
            code, elapsed = exit_code, time.monotonic() - start
            deadline = time.monotonic() + ADOPTED_GRACE_S
        if reaped_name.startswith(name):
            peak, seen = max(peak, rss), True

    if timed_out:
        return 124
    with open(out + ".ms", "w") as f:
        f.write(f"{round(elapsed * 1000)}\n")
    with open(out + ".rss", "w") as f:
        f.write(f"{peak}\n" if peak else "")
    return code


if __name__ == "__main__":
    sys.exit(main())
