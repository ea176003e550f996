#!/usr/bin/env python3
"""voxbank import of whole real kits beside sox converting the same files, as ratios from one run.

For each kit (default: every kit of Debian's hydrogen-drumkits that holds
conversion work, or the folders given with --kit), ROUNDS rounds, each
running side by side
  import    voxbank import KIT OUT: reads the kit, chooses the layers,
            decodes, mixes down, resamples, dithers and writes each
            chosen sample, and writes the voice list
  sox       one sox process per sample that import wrote, from the same
            source with the same steps (mono when import mixed down, the
            rate it converted to, its gain, 16 bits with sox's default
            dither): what a user converting by hand would run
each into a fresh output folder. The table gives medians: seconds and
import over sox (lower is faster). sox's figure includes starting a process
per file, as a user would; the sum of the files' sizes says how much audio
each kit is.

usage: run-import-bench.py [--build-dir DIR] [--work DIR] [--kit DIR ...] [--rounds N]
"""
import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KITS = "/usr/share/hydrogen/data/drumkits"
DEFAULT_KITS = ("ForzeeStereo", "rumpf_kit_z01_h2", "Millo_MultiLayered2", "ColomboAcousticDrumkit")


def timed(argv):
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} exited {result.returncode}:\n{result.stderr.decode(errors='replace')}")
    return elapsed, result.stdout


def sox_commands(report, out):
    """One sox command per sample the import wrote, with the same steps."""
    commands = []
    for voice in report["voices"]:
        for n, sample in enumerate(voice["samples"]):
            steps = sample["conversion"]
            argv = ["sox", "-q", sample["source"], "-b", "16"]
            if "mixed down to mono" in steps:
                argv += ["-c", "1"]
            argv.append(os.path.join(out, f"{len(commands)}.wav"))
            for step in steps.split("; "):
                if step.startswith("gain "):
                    argv += ["gain", step.split()[1]]
                if step.startswith("resampled to "):
                    argv += ["rate", "-h", step.split()[2]]
            commands.append(argv)
    return commands


def bench_kit(voxbank, kit, work, rounds):
    out = os.path.join(work, "import-out")
    sox_out = os.path.join(work, "sox-out")
    shutil.rmtree(out, ignore_errors=True)
    _, stdout = timed([voxbank, "import", "--json", kit, out])
    report = json.loads(stdout)
    commands = sox_commands(report, sox_out)
    source_bytes = sum(os.path.getsize(s["source"]) for v in report["voices"] for s in v["samples"])
    imports, soxes = [], []
    for _ in range(rounds):
        shutil.rmtree(out, ignore_errors=True)
        seconds, _ = timed([voxbank, "import", kit, out])
        imports.append(seconds)
        shutil.rmtree(sox_out, ignore_errors=True)
        os.makedirs(sox_out)
        start = time.perf_counter()
        for argv in commands:
            timed(argv)
        soxes.append(time.perf_counter() - start)
    return {
        "kit": os.path.basename(kit.rstrip("/")),
        "samples": report["sampleCount"],
        "converted": report["convertedCount"],
        "mb": source_bytes / 1e6,
        "import": statistics.median(imports),
        "sox": statistics.median(soxes),
    }


def main():
    parser = argparse.ArgumentParser(description="voxbank import beside sox")
    parser.add_argument("--build-dir", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--work", help="folder for the outputs (default: BUILD_DIR/bench-data)")
    parser.add_argument("--kit", action="append", help="a kit to import (default: four of hydrogen-drumkits)")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    voxbank = os.path.join(os.path.abspath(args.build_dir), "voxbank")
    if not os.access(voxbank, os.X_OK):
        sys.exit(f"no {voxbank}: build the project first")
    if not shutil.which("sox"):
        sys.exit("no sox (scripts/setup.sh installs it)")
    kits = args.kit or [os.path.join(KITS, name) for name in DEFAULT_KITS if os.path.isdir(os.path.join(KITS, name))]
    if not kits:
        sys.exit(f"no kit: install hydrogen-drumkits or name one with --kit")
    work = os.path.abspath(args.work or os.path.join(args.build_dir, "bench-data"))
    os.makedirs(work, exist_ok=True)
    print(f"voxbank import beside sox on the same files, median of {args.rounds} rounds")
    print(f"{'kit':<26}{'samples':>8}{'converted':>10}{'source MB':>10}{'import s':>10}{'sox s':>9}{'import/sox':>12}")
    for kit in kits:
        row = bench_kit(voxbank, kit, work, args.rounds)
        print(f"{row['kit']:<26}{row['samples']:>8}{row['converted']:>10}{row['mb']:>10.1f}{row['import']:>10.3f}"
              f"{row['sox']:>9.3f}{row['import'] / row['sox']:>12.2f}")


if __name__ == "__main__":
    main()
