#!/usr/bin/env python3
"""Times `voxbank build`, `voxbank check` and `voxbank open` on the largest
kit against `cat` of the same input bytes, in one run, and prints the ratios
and the peak memory of each command.

Targets: build within 2x the cat time; peak memory under 3x the data file.

usage: run-bench.py [--build-dir DIR] [--work DIR] [--runs N] [--mb SIZE]
Build the tools first, preferably optimised:
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


GNU_TIME = "/usr/bin/time"


def measure(command, stdout=subprocess.DEVNULL):
    """Wall time in seconds and peak resident memory in bytes of one run.

    The peak comes from GNU time when it is there: a child forked from this
    interpreter would count the interpreter's own pages until it execs."""
    wrapped = [GNU_TIME, "-f", "%M"] + command if os.access(GNU_TIME, os.X_OK) else command
    start = time.perf_counter()
    process = subprocess.Popen(wrapped, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}\n{errors}")
    if wrapped is command:
        return elapsed, usage.ru_maxrss * 1024
    return elapsed, int(errors.strip().splitlines()[-1]) * 1024


def best_of(runs, command, prepare=None, stdout_path=None):
    times, peak = [], 0
    for _ in range(runs):
        if prepare:
            prepare()
        if stdout_path:
            with open(stdout_path, "wb") as out:
                elapsed, rss = measure(command, out)
        else:
            elapsed, rss = measure(command)
        times.append(elapsed)
        peak = max(peak, rss)
    return min(times), peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--work", default=None, help="folder for the kit and the outputs")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mb", type=float, default=200, help="sample data of the kit in MB")
    args = parser.parse_args()

    voxbank = os.path.join(args.build_dir, "voxbank")
    if not os.access(voxbank, os.X_OK):
        sys.exit(f"no {voxbank}: build the project first")
    work = os.path.abspath(args.work or os.path.join(args.build_dir, "bench"))
    kit = os.path.join(work, "kit")
    if not os.path.exists(os.path.join(kit, "kit.lst")):
        subprocess.run([sys.executable, os.path.join(HERE, "make-large-kit.py"), kit, str(args.mb)], check=True)
    app = os.path.join(work, "app")
    shutil.rmtree(app, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "examples", "app"), app)

    inputs = [os.path.join(kit, "kit.lst")] + sorted(glob.glob(os.path.join(kit, "*.wav")))
    input_bytes = sum(os.path.getsize(p) for p in inputs)
    data_file = os.path.join(work, "kit.dat")
    cat_file = os.path.join(work, "cat.out")
    tool = [voxbank, "--app-folder", app]

    # Warm the page cache so that every command reads the same cached bytes.
    measure(["cat"] + inputs)
    measure(tool + ["build", data_file, inputs[0]])

    def remove(path):
        return lambda: os.path.exists(path) and os.remove(path)

    results = {}
    results["cat > file"] = best_of(args.runs, ["cat"] + inputs, remove(cat_file), cat_file)
    results["cat > /dev/null"] = best_of(args.runs, ["cat"] + inputs)
    results["voxbank build"] = best_of(args.runs, tool + ["build", data_file, inputs[0]])
    data_size = os.path.getsize(data_file)
    results["voxbank check"] = best_of(args.runs, tool + ["check", data_file])
    samples = os.path.join(app, "Samples")
    results["voxbank open"] = best_of(args.runs, tool + ["open", data_file],
                                      lambda: shutil.rmtree(samples, ignore_errors=True))
    os.remove(cat_file)

    cat_time = results["cat > file"][0]
    print(f"input: {len(inputs)} files, {input_bytes / 1e6:.1f} MB; data file {data_size / 1e6:.1f} MB; "
          f"best of {args.runs} runs")
    print(f"{'command':<18}{'seconds':>9}{'x cat>file':>12}{'peak MB':>10}{'x data file':>13}")
    for name, (seconds, peak) in results.items():
        print(f"{name:<18}{seconds:>9.3f}{seconds / cat_time:>12.2f}{peak / 1e6:>10.1f}{peak / data_size:>13.2f}")
    build_time, build_peak = results["voxbank build"]
    print(f"build time target (<= 2x cat > file): {'met' if build_time <= 2 * cat_time else 'missed'}; "
          f"peak memory target (< 3x data file): {'met' if build_peak < 3 * data_size else 'missed'}")


if __name__ == "__main__":
    main()
