#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Bytes the menu program writes to its terminal for one action each.

Runs the real romux in an 80x25 pseudo-terminal on a simulated board, sends
one key at a time and counts what the program writes until it has been quiet
for a while; a few rounds, each a fresh program. The start screen is a
full paint: no later action may cost as much, since each changes only part
of the screen, and a cursor move changes no cell at all. ROMUX_BENCH_CPU
names the CPUs to run on, as taskset -c takes them; unset, none is pinned.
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
ROUNDS = 5
CURSOR_MOVE_GOAL = 16   # bytes: a cursor position sequence, with room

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


def pin():
    cpus = os.environ.get("ROMUX_BENCH_CPU", "")
    if not cpus:
        return "not pinned (ROMUX_BENCH_CPU unset)"
    chosen = set()
    for part in cpus.split(","):
        first, _, last = part.partition("-")
        chosen.update(range(int(first), int(last or first) + 1))
    os.sched_setaffinity(0, chosen)
    return "on CPU " + cpus


def spread(values):
    ordered = sorted(values)
    return ordered[0], ordered[(len(ordered) - 1) // 2], ordered[-1]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/romux"
    where = pin()
    rounds = []
    for _ in range(ROUNDS):
        state = tempfile.mkdtemp(prefix="romux-bench-")
        try:
            rounds.append(run(binary, state))
        finally:
            shutil.rmtree(state, ignore_errors=True)
    names = [name for name, _ in rounds[0]]
    counts = {name: [dict(r)[name] for r in rounds] for name in names}
    full = spread(counts[names[0]])[1]
    print(f"bytes to the terminal per action, {ROUNDS} rounds of a fresh program, {where}")
    print(f"{'':<40} {'min':>8} {'median':>8} {'max':>8}")
    met = True
    for name in names:
        low, median, high = spread(counts[name])
        line = f"{name:<40} {low:8d} {median:8d} {high:8d} bytes"
        if name != names[0]:
            if "cursor move" in name:
                ok, goal = median <= CURSOR_MOVE_GOAL, f"<= {CURSOR_MOVE_GOAL} (a cursor move)"
            else:
                ok, goal = median < full, f"< {full} (the full paint)"
            met = met and ok
            line += f"  goal: {goal}  " + ("met" if ok else "NOT MET")
        print(line)
    return 0 if met else 1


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

    results.append(("start screen (a full paint)", drain(fd, 1.0)))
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
    return results


if __name__ == "__main__":
    sys.exit(main())
