#!/usr/bin/env python3
"""Times the searches of pelvaro-vedi as a person makes them, in a pty.

Usage: vedi_pty.py BINARY FIRST SECOND KEY=TEXT...

Starts BINARY FIRST SECOND in a fresh 80x25 pseudo-terminal and waits until
it sleeps waiting for a key (its first screen is drawn). Then, for each
KEY=TEXT in turn, types KEY and times how long the program takes to fall
asleep waiting for the next key: the search, and drawing where it landed.
What it drew meanwhile, its escape sequences taken out, must hold TEXT.
Everything the program writes is read as it comes. At the end it types q and
prints one line: the seconds of each KEY, then the program's peak resident
set in KiB (VmHWM). The exit status is 1 when a TEXT was missing or the
program did not end with status 0.
"""

import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time

INPUT_WAITS = {0, 7, 23, 270, 271}  # read, poll, select, pselect6, ppoll (x86-64)


def idle(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state != "S":
            return False
        with open(f"/proc/{pid}/syscall") as f:
            call = f.read().split()[0]
        return call.isdigit() and int(call) in INPUT_WAITS
    except (OSError, IndexError):
        return False


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    binary, first, second, keys = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        os.execv(binary, [binary, first, second])
    out = bytearray()

    def drain(until_idle, limit=600.0):
        t0 = time.monotonic()
        while time.monotonic() - t0 < limit:
            r, _, _ = select.select([fd], [], [], 0.0005)
            if r:
                try:
                    out.extend(os.read(fd, 1 << 16))
                except OSError:
                    return
            elif until_idle and idle(pid):
                return
        sys.exit("vedi_pty.py: the program never went idle")

    drain(True)
    times = []
    shown = True
    for arg in keys:
        k, expected = arg.split("=", 1)
        start = time.monotonic()
        before = len(out)
        os.write(fd, k.encode())
        time.sleep(0.001)  # let it take the key before looking for the wait
        drain(True)
        times.append(time.monotonic() - start)
        drawn = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", out[before:].decode("utf-8", "replace"))
        if expected not in drawn:
            print(f"vedi_pty.py: after {k!r} no {expected!r} on the screen", file=sys.stderr)
            shown = False
    with open(f"/proc/{pid}/status") as f:
        hwm = re.search(r"VmHWM:\s+(\d+)", f.read()).group(1)
    os.write(fd, b"q")
    try:
        while True:
            data = os.read(fd, 1 << 16)
            if not data:
                break
            out.extend(data)
    except OSError:
        pass
    _, status = os.waitpid(pid, 0)
    print(" ".join(f"{t:.4f}" for t in times), hwm)
    sys.exit(0 if shown and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1)


if __name__ == "__main__":
    main()
