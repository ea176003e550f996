#!/usr/bin/env python3
"""voxbank's speed and memory benchmark, printed as ratios measured in one run.

Large kit (528 voices, 1,056 8- and 16-bit WAVs, about 200 MB; made by
make-large-kit.py, or reused): ROUNDS rounds, each running side by side
  cat       of the input WAVs into one file
  cp        of the data file
  floor     the WAVs copied into one file by VOXBANK_THREADS threads with
            positioned writes and a final fsync (bench/copy_floor.cpp), all
            write-back left to that fsync
  floor-wb  the same copy starting its write-back as it goes, in 8 MiB
            stretches in file order, as the build does: the best a build's
            way of writing can do on this machine
  build     voxbank build of the kit
  check     voxbank check of the data file
  open      voxbank open of the data file
each voxbank command in a fresh copy of examples/app as its application
folder; outputs go next to the kit, on the same file system, and dirty pages
are written out before each command. The bundled configure file describes
a 32 MiB flash, too small for this kit, so the application folder's copy
describes 1 GiB (the build checks the rule and passes). The table gives
medians: seconds, the ratio to cat in the same round, the ratio to floor-wb
in the same round, the peak resident memory and the peak anonymous memory;
then the same rows with VOXBANK_THREADS=1, then cat, the floors and the
build with a cold cache (every input dropped from the page cache before
each command). Goals: build <= 0.55x cat warm and cold (<= 1.0x with one
thread),
open <= 1.0x cat with <= 64 MiB of anonymous memory (the mapping of the
data file is file-backed, so it is not counted there), check no slower
than cp (it reads the file once, cp reads and writes it).

Small kit: the same 528 voices and 1,056 WAVs of 100 frames each, where a
build is mostly its fixed part (list, headers, plan, work folder); cat,
floor-wb and build side by side, with the default threads and with one.
Goal: build <= 2x cat.

Crafted banks: data files of 0.25 to 4 MB that pass `voxbank check` and
whose drum-set directory names one empty block very often
(make-crafted-bank.py); `voxbank open` of each, median of CRAFTED_RUNS, as
milliseconds per MB. Goal: flat, the 4 MB figure not above that of 0.25 MB
(the fixed part of an open weighs most in the smallest file; an open that
walked the block once per entry would grow with the size).

new-list: folders of 1,056, 4,224 and 20,000 mono 16-bit WAVs of 100
frames; `voxbank new-list` of each beside `soxi -t` of the same files
(which reads every header once), ROUNDS rounds side by side, the median
ratio. Goal: <= 2x soxi at every size (a pass over the files that compared
each with every other would grow with the square of their number).

Every command runs under measure_command (bench/measure_command.cpp):
untraced for its time, then once more under its tracer for its memory. The
anonymous peak is read at each call that can give anonymous pages back and
at the exit, where the kernel keeps its own high-water mark too; see there.

usage: run-bench.py [--build-dir DIR] [--work DIR] [--kit DIR] [--rounds N]
                    [--crafted-runs N] [--only large|small|newlist|crafted]
Build the tools first, preferably optimised:
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && ninja -C build
Without a measure_command in the build folder (an older tree) the script
compiles its own into the work folder.
"""
import argparse
import glob
import os
import shutil
import statistics
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MIB = 1024 * 1024
CRAFTED_SIZES = (0.25, 0.5, 1, 2, 4)
SMALL_FRAMES = 100
NEW_LIST_FILES = (1056, 4224, 20000)
# Room enough for the large kit in the application folder's configure file.
BENCH_FLASH_KB = 1 << 20
SLOW_OPEN = 1.0  # seconds


class Measurer:
    """Runs one command under measure_command and returns its result."""

    def __init__(self, program, scratch):
        self.program = program
        self.result_file = os.path.join(scratch, "measure.out")

    def run(self, argv, env, stdout_path=None, traced=False):
        wrapped = [self.program, "--out", self.result_file] + ([] if traced else ["--no-trace"]) + ["--"] + argv
        with open(stdout_path or os.devnull, "wb") as out:
            done = subprocess.run(wrapped, env=env, stdout=out, stderr=subprocess.PIPE)
        with open(self.result_file) as result:
            fields = dict(item.split("=") for item in result.read().split())
        if done.returncode != 0:
            sys.exit(f"failed ({done.returncode}): {' '.join(argv)}\n{done.stderr.decode(errors='replace')}")
        return {
            "seconds": float(fields["seconds"]),
            "rss": int(fields["max_rss_kb"]) * 1024,
            "anon": int(fields["peak_anon_kb"]) * 1024,
        }


def find_bench_program(build_dir, work, name):
    built = os.path.join(build_dir, "bench", name)
    if os.access(built, os.X_OK):
        return built
    own = os.path.join(work, name)
    source = os.path.join(HERE, name + ".cpp")
    if not os.access(own, os.X_OK) or os.path.getmtime(own) < os.path.getmtime(source):
        compiler = os.environ.get("CXX", "c++")
        print(f"note: no {built}; compiling {own}", file=sys.stderr)
        subprocess.run([compiler, "-std=c++20", "-O2", "-pthread", "-o", own, source], check=True)
    return own


def environments():
    """The library's default threads, then everything on the caller's thread."""
    default = {k: v for k, v in os.environ.items() if k != "VOXBANK_THREADS"}
    return [("VOXBANK_THREADS unset (the library's default)", default),
            ("VOXBANK_THREADS=1", dict(default, VOXBANK_THREADS="1"))]


def fresh_app(path):
    shutil.rmtree(path, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "examples", "app"), path)
    for configure in glob.glob(os.path.join(path, "Flash", "*.ini")):
        with open(configure) as text:
            lines = text.read().splitlines()
        lines = [f"SizeKB={BENCH_FLASH_KB}" if line.strip().lower().startswith("sizekb=") else line for line in lines]
        with open(configure, "w") as text:
            text.write("\n".join(lines) + "\n")
    return path


def drop_from_cache(paths):
    """Written out first, then dropped: the next read comes from the disk."""
    os.sync()
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


class Command:
    """One row: removes what the command's last run left, then gives its
    argument list and the file its output goes to, if any."""

    def __init__(self, name, make_argv, output=None, output_is_stdout=False):
        self.name = name
        self.make_argv = make_argv
        self.output = output
        self.output_is_stdout = output_is_stdout

    def prepare(self):
        if self.output:
            remove(self.output)
        return self.make_argv(), self.output if self.output_is_stdout else None


class LargeKit:
    def __init__(self, voxbank, copy_floor, kit, work):
        self.voxbank = voxbank
        self.copy_floor = copy_floor
        self.kit_list = os.path.join(kit, "kit.lst")
        self.wavs = sorted(glob.glob(os.path.join(kit, "*.wav")))
        self.out = os.path.join(work, "out")
        self.app = os.path.join(work, "app")
        self.data_file = os.path.join(work, "kit.dat")
        os.makedirs(self.out, exist_ok=True)

    def tool(self, *args):
        return [self.voxbank, "--app-folder", fresh_app(self.app)] + list(args)

    def commands(self):
        cat_out = os.path.join(self.out, "cat.out")
        cp_out = os.path.join(self.out, "cp.dat")
        build_out = os.path.join(self.out, "build.dat")
        floor_out = os.path.join(self.out, "floor.dat")
        floor_wb_out = os.path.join(self.out, "floor-wb.dat")
        return [
            Command("cat", lambda: ["cat"] + self.wavs, cat_out, output_is_stdout=True),
            Command("cp", lambda: ["cp", self.data_file, cp_out], cp_out),
            Command("floor", lambda: [self.copy_floor, floor_out] + self.wavs, floor_out),
            Command("floor-wb", lambda: [self.copy_floor, "--write-back", floor_wb_out] + self.wavs, floor_wb_out),
            Command("build", lambda: self.tool("build", build_out, self.kit_list), build_out),
            Command("check", lambda: self.tool("check", self.data_file)),
            Command("open", lambda: self.tool("open", self.data_file)),
        ]

    def clean(self):
        remove(self.out)
        remove(self.app)


def run_one(measurer, command, env, traced, cold_inputs=None):
    argv, stdout_path = command.prepare()
    # Dirty pages of the command before are written out first, so that no
    # command pays for another's write-back.
    os.sync()
    if cold_inputs:
        drop_from_cache(cold_inputs)
    return measurer.run(argv, env, stdout_path, traced)


class Setting:
    """One table: an environment, a cold or warm cache, the rows it runs."""

    def __init__(self, key, title, env, cold=False, only=None):
        self.key, self.title, self.env, self.cold, self.only = key, title, env, cold, only

    def runs(self, command):
        return self.only is None or command.name in self.only


# (command, setting key): (met, the goal as printed).
GOALS = {
    ("build", "warm"): (lambda r, rows: r["ratio"] <= 0.55, "<= 0.55x cat"),
    ("build", "one"): (lambda r, rows: r["ratio"] <= 1.0, "<= 1.0x cat"),
    ("build", "cold"): (lambda r, rows: r["ratio"] <= 0.55, "<= 0.55x cat"),
    ("build", "small"): (lambda r, rows: r["ratio"] <= 2.0, "<= 2x cat"),
    ("build", "small-one"): (lambda r, rows: r["ratio"] <= 2.0, "<= 2x cat"),
    ("open", "warm"): (lambda r, rows: r["ratio"] <= 1.0 and r["anon"] <= 64 * MIB, "<= 1.0x cat, anon <= 64 MiB"),
    ("check", "warm"): (lambda r, rows: r["seconds"] <= rows["cp"]["seconds"], "reads once: <= cp"),
}


def print_table(setting, rows):
    print(f"\n{setting.title}")
    print(f"{'command':<10}{'seconds':>9}{'x cat':>8}{'x floor-wb':>12}{'max RSS MiB':>13}{'anon MiB':>10}   goal")
    for name, row in rows.items():
        goal = GOALS.get((name, setting.key))
        verdict = f"{goal[1]}: {'pass' if goal[0](row, rows) else 'FAIL'}" if goal else ""
        floor = f"{row['floor_ratio']:>12.2f}" if row["floor_ratio"] is not None else f"{'-':>12}"
        print(f"{name:<10}{row['seconds']:>9.3f}{row['ratio']:>8.2f}{floor}{row['rss'] / MIB:>13.1f}"
              f"{row['anon'] / MIB:>10.1f}   {verdict}")


def make_kit(folder, frames=None):
    if not os.path.exists(os.path.join(folder, "kit.lst")):
        extra = ["0", str(frames)] if frames else []
        subprocess.run([sys.executable, os.path.join(HERE, "make-large-kit.py"), folder] + extra, check=True)
    return folder


def bench_kit(args, measurer, kit, settings, label):
    # The data file the other commands read, and every input in the page cache.
    measurer.run(kit.tool("build", kit.data_file, kit.kit_list), settings[0].env)
    commands = kit.commands()
    for command in commands:
        run_one(measurer, command, settings[0].env, False)

    samples = {(s.key, c.name): [] for s in settings for c in commands}
    for _ in range(args.rounds):
        for setting in settings:
            cold = kit.wavs if setting.cold else None
            for command in commands:
                if not setting.runs(command):
                    continue
                timed = run_one(measurer, command, setting.env, False, cold)
                traced = run_one(measurer, command, setting.env, True, cold)
                samples[(setting.key, command.name)].append((timed["seconds"], traced["rss"], traced["anon"]))

    input_bytes = sum(os.path.getsize(p) for p in kit.wavs)
    rounds = f"{args.rounds} round" + ("" if args.rounds == 1 else "s")
    print(f"\n{label}: {len(kit.wavs)} WAVs, {input_bytes / 1e6:.2f} MB; data file "
          f"{os.path.getsize(kit.data_file) / 1e6:.2f} MB; medians of {rounds}; load average "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    print("x cat, x floor-wb: the command's time over theirs in the same round; memory from a traced run of each")
    for setting in settings:
        cats = [seconds for seconds, _, _ in samples[(setting.key, "cat")]]
        floors = [seconds for seconds, _, _ in samples[(setting.key, "floor-wb")]]
        rows = {}
        for command in commands:
            runs = samples[(setting.key, command.name)]
            if not runs:
                continue
            rows[command.name] = {
                "seconds": statistics.median(r[0] for r in runs),
                "ratio": statistics.median(r[0] / cat for r, cat in zip(runs, cats)),
                "floor_ratio": statistics.median(r[0] / f for r, f in zip(runs, floors)) if floors else None,
                "rss": statistics.median(r[1] for r in runs),
                "anon": statistics.median(r[2] for r in runs),
            }
        print_table(setting, rows)
    kit.clean()


def bench_large(args, measurer, voxbank, copy_floor, work):
    kit = make_kit(os.path.abspath(args.kit or os.path.join(work, "kit")))
    if os.stat(kit).st_dev != os.stat(work).st_dev:
        print(f"warning: the kit {kit} and the outputs in {work} are on different file systems", file=sys.stderr)
    (_, default), (_, one) = environments()
    settings = [Setting("warm", "VOXBANK_THREADS unset (the library's default)", default),
                Setting("one", "VOXBANK_THREADS=1", one),
                Setting("cold", "VOXBANK_THREADS unset, cold cache", default, cold=True,
                        only={"cat", "floor", "floor-wb", "build"})]
    bench_kit(args, measurer, LargeKit(voxbank, copy_floor, kit, work), settings, "large kit")


def bench_small(args, measurer, voxbank, copy_floor, work):
    kit = make_kit(os.path.join(work, f"small-kit-{SMALL_FRAMES}"), SMALL_FRAMES)
    (_, default), (_, one) = environments()
    rows = {"cat", "floor-wb", "build"}
    settings = [Setting("small", "VOXBANK_THREADS unset (the library's default)", default, only=rows),
                Setting("small-one", "VOXBANK_THREADS=1", one, only=rows)]
    bench_kit(args, measurer, LargeKit(voxbank, copy_floor, kit, work), settings,
              f"small kit ({SMALL_FRAMES} frames a sample)")


def make_wav_folder(folder, count, frames):
    """count mono 16-bit WAVs of frames frames each, made once."""
    if len(glob.glob(os.path.join(folder, "*.wav"))) == count:
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    for i in range(count):
        data = os.urandom(2 * frames)
        body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
        with open(os.path.join(folder, f"s{i:05d}.wav"), "wb") as out:
            out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def bench_new_list(args, measurer, voxbank, work):
    soxi = shutil.which("soxi")
    if not soxi:
        print("\nnew-list: no soxi on this machine (package sox), row left out")
        return
    env = environments()[0][1]
    print(f"\nnew-list beside soxi -t over the same WAVs of {SMALL_FRAMES} frames, medians of {args.rounds} rounds")
    print(f"{'files':>7}{'soxi s':>9}{'new-list s':>12}{'x soxi':>8}   goal")
    for count in NEW_LIST_FILES:
        folder = os.path.join(work, f"new-list-{count}")
        make_wav_folder(folder, count, SMALL_FRAMES)
        wavs = sorted(glob.glob(os.path.join(folder, "*.wav")))
        out = os.path.join(work, f"new-list-{count}.lst")
        soxi_row = Command("soxi", lambda w=wavs: [soxi, "-t"] + w)
        new_list = Command("new-list", lambda f=folder, o=out: [voxbank, "new-list", f, "--out", o, "--force"])
        times = {"soxi": [], "new-list": []}
        for command in (soxi_row, new_list):
            run_one(measurer, command, env, False)
        for _ in range(args.rounds):
            for command in (soxi_row, new_list):
                times[command.name].append(run_one(measurer, command, env, False)["seconds"])
        ratio = statistics.median(n / s for n, s in zip(times["new-list"], times["soxi"]))
        print(f"{count:>7}{statistics.median(times['soxi']):>9.3f}{statistics.median(times['new-list']):>12.3f}"
              f"{ratio:>8.2f}   <= 2x soxi: {'pass' if ratio <= 2.0 else 'FAIL'}")
        remove(out)


def bench_crafted(args, measurer, voxbank, work):
    folder = os.path.join(work, "crafted")
    os.makedirs(folder, exist_ok=True)
    app = os.path.join(work, "app-crafted")
    env = environments()[0][1]
    files, entries = {}, {}
    for size in (0,) + CRAFTED_SIZES:
        path = os.path.join(folder, f"crafted-{size}MB.dat")
        made = subprocess.run([sys.executable, os.path.join(HERE, "make-crafted-bank.py"), path, str(size)],
                              check=True, stdout=subprocess.PIPE, text=True)
        entries[size] = dict(item.split("=") for item in made.stdout.split())["entries"]
        measurer.run([voxbank, "--app-folder", fresh_app(app), "check", path], env)
        files[size] = path
    opens = {size: Command(f"open {size}", lambda p=path: [voxbank, "--app-folder", fresh_app(app), "open", p])
             for size, path in files.items()}

    # A first open warms the caches; one that takes seconds (an open that
    # walks the list per entry) is not repeated.
    times = {size: [run_one(measurer, command, env, False)["seconds"]] for size, command in opens.items()}
    repeated = [size for size in opens if times[size][0] < SLOW_OPEN]
    for size in repeated:
        times[size] = []
    for _ in range(args.crafted_runs):
        for size in repeated:
            times[size].append(run_one(measurer, opens[size], env, False)["seconds"])
    anon = {size: run_one(measurer, opens[size], env, True)["anon"] for size in repeated}
    remove(app)

    fixed_seconds = statistics.median(times[0])
    fixed_mb = os.path.getsize(files[0]) / 1e6
    print(f"\ncrafted banks: voxbank open, median of {args.crafted_runs} runs; every file passes voxbank check")
    print(f"the fixed part alone ({fixed_mb:.3f} MB: one voice, no repeated entries) opens in "
          f"{fixed_seconds * 1e3:.2f} ms; 'past fixed' leaves its time and bytes out")
    print(f"{'MB':>6}{'entries':>9}{'ms':>9}{'ms/MB':>9}{'ms/MB past fixed':>18}{'anon MiB':>10}")
    per_mb, past_fixed = {}, {}
    for size in CRAFTED_SIZES:
        seconds = statistics.median(times[size])
        megabytes = os.path.getsize(files[size]) / 1e6
        per_mb[size] = seconds * 1e3 / megabytes
        # Against the fixed part's open of the same round, which cancels
        # the drift of a busy machine better than two medians would.
        if size in repeated:
            extra = statistics.median(t - f for t, f in zip(times[size], times[0]))
        else:
            extra = seconds - fixed_seconds
        past_fixed[size] = extra * 1e3 / (megabytes - fixed_mb)
        once = "" if size in repeated else "  (one run)"
        memory = f"{anon[size] / MIB:.1f}" if size in anon else "-"
        print(f"{size:>6}{entries[size]:>9}{seconds * 1e3:>9.2f}{per_mb[size]:>9.2f}{past_fixed[size]:>18.2f}"
              f"{memory:>10}{once}")
    first, last = CRAFTED_SIZES[0], CRAFTED_SIZES[-1]
    ratio = per_mb[last] / per_mb[first]
    print(f"ms/MB at {last} MB over {first} MB: {ratio:.2f} (goal: flat, not above 1; a walk of the list per entry "
          f"makes it grow with the size): {'pass' if ratio <= 1.0 else 'FAIL'}")
    print(f"  past fixed: {past_fixed[last] / past_fixed[first]:.2f} (shows the slope without the fixed part, "
          f"but at {first} MB that is a few tenths of a millisecond and noisy)")


def main():
    parser = argparse.ArgumentParser(description="voxbank's speed and memory benchmark")
    parser.add_argument("--build-dir", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")),
                        help="build folder whose voxbank is timed (default: build/)")
    parser.add_argument("--work", help="folder for the kit, the data files and the outputs "
                                       "(default: BUILD_DIR/bench-data)")
    parser.add_argument("--kit", help="the large kit's folder, made there when it has no kit.lst "
                                      "(default: WORK/kit)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds over the large kit (default 5)")
    parser.add_argument("--crafted-runs", type=int, default=41, help="opens of each crafted bank (default 41)")
    parser.add_argument("--only", choices=("large", "small", "newlist", "crafted"), help="run one of the parts")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build_dir)
    voxbank = os.path.join(build_dir, "voxbank")
    if not os.access(voxbank, os.X_OK):
        sys.exit(f"no {voxbank}: build the project first")
    work = os.path.abspath(args.work or os.path.join(build_dir, "bench-data"))
    os.makedirs(work, exist_ok=True)
    measurer = Measurer(find_bench_program(build_dir, work, "measure_command"), work)
    print(f"voxbank: {voxbank}")
    if args.only in (None, "large"):
        bench_large(args, measurer, voxbank, find_bench_program(build_dir, work, "copy_floor"), work)
    if args.only in (None, "small"):
        bench_small(args, measurer, voxbank, find_bench_program(build_dir, work, "copy_floor"), work)
    if args.only in (None, "newlist"):
        bench_new_list(args, measurer, voxbank, work)
    if args.only in (None, "crafted"):
        bench_crafted(args, measurer, voxbank, work)


if __name__ == "__main__":
    main()
