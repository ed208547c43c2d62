#!/usr/bin/env python3
"""Runs a command N times, exec to exit, and prints the median and the worst
wall time in milliseconds. Its output goes nowhere; a run that fails stops
the bench."""
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    command = sys.argv[2:]
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000)
        if done.returncode != 0:
            sys.exit(f"{command[0]}: exit {done.returncode}")
    print(f"{statistics.median(times):.1f} {max(times):.1f}")


main()
