#!/usr/bin/env python3
"""The include fence holds on the tree, and catches each kind of breach in
a small tree made of them: a library header and a system header in the
player, host/ reached for from the player, a lower layer reaching up, and
host/ reaching up into the player and the drive layer."""
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent
fence = root / "cmake" / "fence" / "include_fence.py"


def run(tree):
    done = subprocess.run([sys.executable, str(fence), str(tree)], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


failures = []
code, lines = run(root)
if code != 0 or lines:
    failures.append("the tree breaks the fence:\n  " + "\n  ".join(lines))

code, lines = run(here / "breaches")
expected = [
    ("player/reaches_out.cpp", "<pulse/simple.h>"),
    ("player/reaches_out.cpp", "<sys/ioctl.h>"),
    ("player/reaches_out.cpp", '"host/drive/drive.h"'),
    ("screen/reaches_up.cpp", '"player/disc_table.h"'),
    ("host/drive/reaches_up.cpp", '"player/drive_in_use.h"'),
    ("host/drive/reaches_up.cpp", '"cdrom/commands.h"'),
]
if code != 1:
    failures.append(f"breaches: exit code {code}, not 1")
found = [(line.split(":", 1)[0], line.split(": ", 1)[1].split(" ", 1)[0]) for line in lines]
if sorted(found) != sorted(expected):
    failures.append(f"breaches: found {sorted(found)}\n  expected {sorted(expected)}")

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
