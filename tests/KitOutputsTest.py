#!/usr/bin/env python3
"""Whole kits through the voxbank host against digests kept in the tree.

Each kit is built, checked, inspected and opened; the SHA-256 of every
output (the data file, each command's text and --json output with its exit
status, SoundBank.bin and every file the open writes, by name) must equal
the digest in kit-outputs.sha256. A difference names the kit and the output.
The kits: the bundled example (8-bit and stereo samples among them), a
generated kit of 528 voices that fills every drum-set group, and two of
Debian's hydrogen-drumkits through `voxbank import` (skipped when that
package is not installed), whose imported files are outputs too.

The work folder's path is replaced by @WORK@ in text before it is hashed,
the build's date by MM-DD-YYYY (and the file header's checksum to match),
and every command runs in the kit's own folder with relative names, so the
digests do not depend on where or on which machine the test runs.

usage: KitOutputsTest.py VOXBANK SOURCE_DIR DIGESTS [--record]
--record writes DIGESTS from this host instead of comparing.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HYDROGEN = "/usr/share/hydrogen/data/drumkits"
HYDROGEN_KITS = ["HardElectro1", "Millo_MultiLayered3"]
VOICES = 528


def riff(chunks):
    body = b"WAVE"
    for name, data in chunks:
        body += name + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def samples(seed, count, bits):
    """A deterministic wave of COUNT samples: a sawtooth with a little of a
    linear congruential noise, so that no two samples have the same words."""
    state, out = seed * 2654435761 % 2**32 or 1, bytearray()
    for i in range(count):
        state = (state * 1103515245 + 12345) % 2**31
        value = ((i * (seed % 7 + 3)) % 200 - 100) * 250 + (state >> 20) - 1024
        value = max(-32768, min(32767, value))
        out += bytes([(value >> 8) + 128]) if bits == 8 else struct.pack("<h", value)
    return bytes(out)


def wav(bits, rate, channels, frames, seed, loop=None):
    block = bits // 8 * channels
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    chunks = [(b"fmt ", fmt)]
    if loop:
        period = 1_000_000_000 // rate
        header = struct.pack("<IIIIIIIII", 0, 0, period, 60, 0, 0, 0, 1, 0)
        chunks.append((b"smpl", header + struct.pack("<IIIIII", 0, 0, loop[0], loop[1], 0, 0)))
    chunks.append((b"data", samples(seed, frames * channels, bits)))
    return riff(chunks)


def make_large_kit(folder):
    """528 voices of one or two small mono samples or one stereo sample
    (which takes both slots): 8- and 16-bit, five rates, some looped, two
    files of one name in two folders."""
    rates = [44100, 22050, 48000, 11025, 32000]
    lines = []
    for voice in range(VOICES):
        # Some names take all 32 characters a voice name may have.
        name = f"v{voice:03d}" + (" voice name of 32 characters" if voice % 97 == 5 else "")
        lines.append(f"[{name}]")
        stereo = voice % 7 == 3
        slots = 1 if stereo else 1 + voice % 2
        for slot in range(1, slots + 1):
            seed = voice * 4 + slot
            bits = 8 if seed % 3 == 0 else 16
            channels = 2 if stereo else 1
            rate = rates[seed % len(rates)]
            frames = 40 + seed * 7 % 300
            loop = (frames // 4, frames - 2) if seed % 5 == 0 else None
            sub = "a" if voice == 100 else "b" if voice == 102 else "s"
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
            file = "same.wav" if voice in (100, 102) and slot == 1 else f"{voice:03d}-{slot}.wav"
            with open(os.path.join(folder, sub, file), "wb") as out:
                out.write(wav(bits, rate, channels, frames, seed, loop))
            low = (slot - 1) * 128 // slots
            high = slot * 128 // slots - 1
            volume = 40 + seed * 13 % 216
            root = 24 + seed % 80
            fraction = seed * 5 % 100
            period = 1_000_000_000 // rate
            lines.append(f"{slot}={bits},{rate},{channels},{volume},{low},{high},{root},"
                         f"{fraction},{period},0,{sub}/{file}")
        lines.append("")
    with open(os.path.join(folder, "kit.lst"), "w") as out:
        out.write("\n".join(lines))


DATE = b"MM-DD-YYYY"
DATE_FIELD, DATE_SIZE, FILE_HEADER_SUM = 64, 16, 124


class BuildDate:
    """A data file holds the day it was built in its file header, and so does
    the header's checksum. Both are replaced by what they would be on the day
    DATE, so that a checksum summed wrongly still shows."""

    def __init__(self, data_file):
        self.text = data_file[DATE_FIELD:DATE_FIELD + DATE_SIZE].split(b"\0")[0]
        self.stored = struct.unpack_from("<I", data_file, FILE_HEADER_SUM)[0]
        self.fixed = (self.stored - sum(self.text) + sum(DATE)) % 2**32

    def data_file(self, data):
        data = bytearray(data)
        data[DATE_FIELD:DATE_FIELD + DATE_SIZE] = DATE.ljust(DATE_SIZE, b"\0")
        struct.pack_into("<I", data, FILE_HEADER_SUM, self.fixed)
        return bytes(data)

    def report(self, text):
        """The date and the file header's checksum in inspect's text and
        JSON, where they come first."""
        text = text.replace(self.text, DATE)
        for old, new in ((b"stored 0x%X, computed 0x%X" % (self.stored, self.stored),
                          b"stored 0x%X, computed 0x%X" % (self.fixed, self.fixed)),
                         (b'"stored": %d, "computed": %d' % (self.stored, self.stored),
                          b'"stored": %d, "computed": %d' % (self.fixed, self.fixed))):
            text = text.replace(old, new, 1)
        return text


class Run:
    def __init__(self, host, work, app):
        self.host, self.work, self.app = host, work, app
        self.digests = {}
        self.date = None

    def text(self, data):
        data = data.replace(self.work.encode(), b"@WORK@")
        return self.date.report(data) if self.date else data

    def binary(self, data):
        # An instrument file keeps its folder in a zero-filled field: the
        # path ends where the zeros start, so the placeholder and its
        # padding leave every other byte where it was.
        def placeholder(found):
            return (b"@WORK@" + found.group(1)).ljust(len(found.group(0)), b"\0")
        return re.sub(re.escape(self.work.encode()) + rb"([^\0]*)", placeholder, data)

    def put(self, kit, item, data):
        self.digests[(kit, item)] = hashlib.sha256(data).hexdigest()

    def command(self, kit, item, args, cwd):
        done = subprocess.run([self.host, "--app-folder", self.app] + args, cwd=cwd,
                              capture_output=True, timeout=300)
        out = b"exit %d\n--- stdout\n%s--- stderr\n%s" % (done.returncode, done.stdout, done.stderr)
        self.put(kit, item, self.text(out))
        return done.returncode

    def files(self, kit, prefix, folder):
        for root, _, names in sorted(os.walk(folder)):
            for name in sorted(names):
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    data = f.read()
                relative = os.path.relpath(path, folder)
                self.put(kit, f"{prefix}{relative}", self.text(data) if name.endswith(".lst") else self.binary(data))

    def kit(self, kit, folder):
        self.date = None
        self.command(kit, "build", ["build", "kit.dat", "kit.lst"], folder)
        data_file = os.path.join(folder, "kit.dat")
        if not os.path.exists(data_file):
            return
        with open(data_file, "rb") as f:
            data = f.read()
        self.date = BuildDate(data)
        self.put(kit, "kit.dat", self.date.data_file(data))
        for command in (["check"], ["check", "--json"], ["inspect"], ["inspect", "-v"],
                        ["inspect", "--json"]):
            self.command(kit, " ".join(command), command + ["kit.dat"], folder)
        for command in (["open"], ["open", "--json"]):
            for stale in ("Samples", "SoundBank.bin"):
                path = os.path.join(self.app, stale)
                shutil.rmtree(path) if os.path.isdir(path) else os.path.exists(path) and os.remove(path)
            self.command(kit, " ".join(command), command + ["kit.dat"], folder)
            if command == ["open"]:
                with open(os.path.join(self.app, "SoundBank.bin"), "rb") as f:
                    self.put(kit, "open: SoundBank.bin", self.binary(f.read()))
                self.files(kit, "open: Samples/", os.path.join(self.app, "Samples"))


def make_kits(run, source):
    kits = []
    example = os.path.join(run.work, "example")
    os.makedirs(example)
    subprocess.run([os.path.join(source, "examples", "make-kit.sh"), example], check=True)
    kits.append(("example", example))
    large = os.path.join(run.work, "large")
    os.makedirs(large)
    make_large_kit(large)
    kits.append(("large", large))
    for name in HYDROGEN_KITS:
        kit_source = os.path.join(HYDROGEN, name)
        if not os.path.isdir(kit_source):
            print(f"skipped: {kit_source} is not installed (hydrogen-drumkits)")
            continue
        folder = os.path.join(run.work, name)
        # The dither's noise is seeded from the target's full path, which
        # differs from run to run; without dither the import is exact.
        run.command(name, "import", ["import", "--no-dither", kit_source, folder], run.work)
        run.files(name, "import: ", folder)
        # The import names its list after the kit; the build takes it as kit.lst.
        lists = [f for f in os.listdir(folder) if f.endswith(".lst")]
        if len(lists) == 1:
            shutil.copy(os.path.join(folder, lists[0]), os.path.join(folder, "kit.lst"))
            kits.append((name, folder))
    return kits


def measure(host, source):
    work = tempfile.mkdtemp(prefix="kit-outputs-")
    try:
        app = os.path.join(work, "app")
        shutil.copytree(os.path.join(source, "examples", "app"), app)
        run = Run(host, work, app)
        for kit, folder in make_kits(run, source):
            run.kit(kit, folder)
        return run.digests
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    host, source, digests_path = sys.argv[1:4]
    measured = measure(os.path.abspath(host), os.path.abspath(source))
    if "--record" in sys.argv[4:]:
        with open(digests_path, "w") as out:
            out.write("# kit\toutput\tSHA-256 (written by KitOutputsTest.py --record)\n")
            for (kit, item), digest in sorted(measured.items()):
                out.write(f"{kit}\t{item}\t{digest}\n")
        print(f"recorded {len(measured)} digests")
        return 0
    expected = {}
    for line in open(digests_path, encoding="utf-8"):
        if line.strip() and not line.startswith("#"):
            kit, item, digest = line.rstrip("\n").split("\t")
            expected[(kit, item)] = digest
    installed = {kit for kit, _ in measured}
    faults = []
    for key in sorted(set(expected) | set(measured)):
        kit, item = key
        if key not in measured:
            if kit in installed or kit in ("example", "large"):
                faults.append(f"{kit}: {item}: no longer written")
        elif key not in expected:
            faults.append(f"{kit}: {item}: new output")
        elif measured[key] != expected[key]:
            faults.append(f"{kit}: {item}: differs")
    for fault in faults:
        print(fault)
    print(f"{len(measured)} outputs compared, {len(faults)} differ")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
