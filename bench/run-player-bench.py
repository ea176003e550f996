#!/usr/bin/env python3
"""Runs the player benchmark once and prints its ratios: wavePlay to the
first buffer at the output, CPU per second of audio (with no view, an
offscreen view and an X11 child window), peak memory while playing against
the ring and the file, and one view block, offscreen and put on an X11
window, against filling the view's raster.

Goals: first buffer within 1 ms; under 1 % of one core for 44.1 kHz 16-bit
stereo; memory of the order of the ring, not of the file; one block drawn
within 0.1 ms. The numbers are printed, not judged.

With DISPLAY unset, the X11 rows run on an Xvfb of this script's own, which
it stops afterwards; with --no-xvfb they are skipped instead.

usage: run-player-bench.py [--build-dir DIR] [--work DIR] [--speed N]
                           [--seconds S] [--runs N] [--no-xvfb]
Build it first, preferably optimised:
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build player_bench
"""
import argparse
import contextlib
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


@contextlib.contextmanager
def own_xvfb():
    """An Xvfb on a display number that it picks itself (-displayfd); yields
    (display, pid), or (None, None) with a note when it cannot start."""
    program = shutil.which("Xvfb")
    if not program:
        print("note: Xvfb is not installed; the X11 rows are skipped", file=sys.stderr)
        yield None, None
        return
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        [program, "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = read_display_number(read_end, timeout=20)
        if number is None:
            print("note: Xvfb did not start within 20 s; the X11 rows are skipped", file=sys.stderr)
            yield None, None
        else:
            yield ":" + number, server.pid
    finally:
        os.close(read_end)
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def read_display_number(fd, timeout):
    deadline = time.monotonic() + timeout
    text = b""
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 64)
        if not chunk:
            return None
        text += chunk
    return text.decode().strip() or None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--work", help="folder for the 100 MB test file (default: a temporary folder)")
    parser.add_argument("--speed", default="20", help="null output speed while measuring CPU (default 20)")
    parser.add_argument("--seconds", default="60", help="seconds of audio played per CPU measurement (default 60)")
    parser.add_argument("--runs", default="7", help="runs of the first-buffer measurement (default 7)")
    parser.add_argument("--no-xvfb", action="store_true",
                        help="with DISPLAY unset, skip the X11 rows instead of starting an Xvfb")
    args = parser.parse_args()

    program = os.path.join(os.path.abspath(args.build_dir), "bench", "player_bench")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} not found: build the target player_bench first")
    environment = dict(os.environ)
    use_own_server = not environment.get("DISPLAY") and not args.no_xvfb
    server = own_xvfb() if use_own_server else contextlib.nullcontext((None, None))
    with server as (display, server_pid), tempfile.TemporaryDirectory(dir=args.work) as work:
        command = [program, "--work", work, "--speed", args.speed, "--seconds", args.seconds, "--runs", args.runs]
        if display:
            environment["DISPLAY"] = display
            command += ["--server-pid", str(server_pid)]
            print(f"X11 rows on an Xvfb of our own, DISPLAY={display}", flush=True)
        status = subprocess.call(command, env=environment)
    sys.exit(status)


if __name__ == "__main__":
    main()
