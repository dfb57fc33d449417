#!/usr/bin/env python3
"""Bytes the menu program writes to its terminal for one action each.

Runs the real romux in an 80x25 pseudo-terminal on a simulated board, sends
one key at a time and counts what the program writes until it has been quiet
for a while. A full repaint of an 80x25 colour screen costs about 16 KB.
"""
import fcntl
import os
import pty
import random
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

QUIET = 0.25       # seconds without output that end an action
TIMEOUT = 10.0

RIGHT, LEFT, PGDN, ESC, ENTER = b"\x1b[C", b"\x1b[D", b"\x1b[6~", b"\x1b", b"\r"


def drain(fd, quiet=QUIET):
    total = 0
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return total
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return total
        if not chunk:
            return total
        total += len(chunk)
    return total


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/romux"
    state = tempfile.mkdtemp(prefix="romux-bench-")
    try:
        run(binary, state)
    finally:
        shutil.rmtree(state, ignore_errors=True)


def run(binary, state):
    board = os.path.join(state, "board.ram")
    with open(board, "wb") as f:
        # Bytes that differ from page to page, so a page change redraws the
        # whole dump as it would on a real image.
        f.write(random.Random(1).randbytes(0x40000))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", XDG_STATE_HOME=state,
               ROMUX_LPT1="sim:" + board, ROMUX_LPT2="none", ROMUX_LPT3="none", ROMUX_DELAY_NS="0")
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(binary, [binary], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    results = []

    def act(name, *keys, record=True):
        count = 0
        for key in keys:
            os.write(fd, key)
            count += drain(fd)
        if record:
            results.append((name, count))

    results.append(("start screen", drain(fd, 1.0)))
    act("open the editor", RIGHT, RIGHT, ENTER)
    act("cursor move in the editor (Right)", RIGHT)
    act("one typed byte (two digits)", b"4", b"1")
    act("page change (PgDn)", PGDN)
    act("leave the editor (Esc)", ESC)
    act("bar to File", LEFT, record=False)
    act("open the File pull-down", ENTER)
    act("close the File pull-down (Esc)", ESC)
    act("quit", LEFT, LEFT, ENTER, record=False)
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    width = max(len(name) for name, _ in results)
    for name, count in results:
        print(f"{name:<{width}}  {count:6d} bytes")


if __name__ == "__main__":
    main()
