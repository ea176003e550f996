#!/usr/bin/env python3
"""Runs the player benchmark once and prints its ratios: wavePlay to the
first buffer at the output, CPU per second of audio (with and without an
offscreen view), peak memory while playing against the ring and the file,
and one view block against filling the view's raster.

Goals: first buffer within 1 ms; under 1 % of one core for 44.1 kHz 16-bit
stereo; memory of the order of the ring, not of the file; one block drawn
within 0.1 ms. The numbers are printed, not judged.

usage: run-player-bench.py [--build-dir DIR] [--work DIR] [--speed N]
                           [--seconds S] [--runs N]
Build it first, preferably optimised:
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build player_bench
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", help="folder for the 100 MB test file (default: a temporary folder)")
    parser.add_argument("--speed", default="20", help="null output speed while measuring CPU (default 20)")
    parser.add_argument("--seconds", default="60", help="seconds of audio played per CPU measurement (default 60)")
    parser.add_argument("--runs", default="7", help="runs of the first-buffer measurement (default 7)")
    args = parser.parse_args()

    program = os.path.join(os.path.abspath(args.build_dir), "bench", "player_bench")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} not found: build the target player_bench first")
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        command = [program, "--work", work, "--speed", args.speed, "--seconds", args.seconds, "--runs", args.runs]
        status = subprocess.call(command)
    sys.exit(status)


if __name__ == "__main__":
    main()
