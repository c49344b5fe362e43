#!/usr/bin/env python3
"""Runs a command inside a fresh pseudo-terminal and throws its output away.

Usage: pty_run.py [--rows N] [--cols N] [--time-file F] [--count-file F] COMMAND [ARG...]

The command becomes a session leader with the pty as its controlling
terminal and as stdin, stdout and stderr, so it draws its live screen there.
Everything it writes is read and discarded as fast as it comes, the way a
fast terminal emulator would. Nothing is typed: the command must not wait
for keys. Prints nothing; the exit status is the command's own (128 + the
signal if it was killed).
--time-file writes the wall time in seconds from just before the fork to the
child's reaping, so that the interpreter's own start-up is not counted;
--count-file writes how many bytes the command wrote to the terminal.
"""

import fcntl
import os
import pty
import struct
import sys
import termios
import time


def parse_args(argv):
    rows, cols = 25, 80
    time_file = None
    count_file = None
    i = 0
    while i < len(argv) and argv[i].startswith("--"):
        opt = argv[i]
        if opt == "--":
            i += 1
            break
        if i + 1 >= len(argv):
            sys.exit(f"pty_run.py: {opt} needs a value")
        val = argv[i + 1]
        if opt == "--rows":
            rows = int(val)
        elif opt == "--cols":
            cols = int(val)
        elif opt == "--time-file":
            time_file = val
        elif opt == "--count-file":
            count_file = val
        else:
            sys.exit(f"pty_run.py: unknown option {opt}")
        i += 2
    if i >= len(argv):
        sys.exit(__doc__)
    return rows, cols, time_file, count_file, argv[i:]


def main():
    rows, cols, time_file, count_file, cmd = parse_args(sys.argv[1:])
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        # Sized from the child's side, before the exec: no window to race.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        try:
            os.execvp(cmd[0], cmd)
        except OSError as e:
            os.write(2, f"pty_run.py: {cmd[0]}: {e}\n".encode())
        os._exit(127)

    received = 0
    while True:
        try:
            data = os.read(fd, 1 << 16)
        except OSError:  # EIO: the child closed its side
            break
        if not data:
            break
        received += len(data)
    _, status = os.waitpid(pid, 0)
    elapsed = time.monotonic() - start
    os.close(fd)
    if time_file:
        with open(time_file, "w") as f:
            f.write(f"{elapsed:.6f}\n")
    if count_file:
        with open(count_file, "w") as f:
            f.write(f"{received}\n")
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main())
