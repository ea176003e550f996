#!/usr/bin/python3
"""Every --json command of both hosts, on good and on bad input, against
docs/json-schema.json: one object on stdout, the exit status, the input
named under the command's own key, and the definition of the command.

usage: JsonSchemaTest.py VOXBANK SAMPLESCOPE SOURCE_DIR
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

try:
    import jsonschema
except ImportError:
    sys.exit("JsonSchemaTest needs Python's jsonschema module for /usr/bin/python3: "
             "apt-get install python3-jsonschema (scripts/setup.sh installs it)")


def write_wav(path, channels, bits, rate, frames):
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(bits // 8)
        out.setframerate(rate)
        if bits == 8:
            data = bytes((128 + (i * 7) % 64) for i in range(frames * channels))
        else:
            data = b"".join(struct.pack("<h", (i * 331) % 12000 - 6000) for i in range(frames * channels))
        out.writeframes(data)


class Runner:
    def __init__(self, schema):
        self.schema = schema
        self.failures = []
        self.count = 0

    def validator(self, definition):
        return jsonschema.Draft202012Validator({"$defs": self.schema["$defs"], "$ref": "#/$defs/" + definition})

    def expect(self, definition, command, status, input_key, input_value, needs_message=False):
        self.count += 1
        name = " ".join(os.path.basename(part) if i == 0 else part for i, part in enumerate(command))
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        problems = []
        if run.returncode != status:
            problems.append("exit status %d, not %d" % (run.returncode, status))
        try:
            output = json.loads(run.stdout.decode("latin-1"))
        except ValueError as error:
            self.failures.append("%s: stdout is not one JSON object (%s):\n%s" % (name, error, run.stdout[:2000]))
            return None
        errors = sorted(self.validator(definition).iter_errors(output), key=lambda e: list(e.absolute_path))
        problems += ["%s at /%s" % (e.message, "/".join(map(str, e.absolute_path))) for e in errors[:5]]
        if not jsonschema.Draft202012Validator(self.schema).is_valid(output):
            problems.append("not valid against the schema as a whole")
        if isinstance(output, dict):
            if output.get(input_key) != input_value:
                problems.append("%s is %r, not %r" % (input_key, output.get(input_key), input_value))
            if needs_message and not output.get("messages"):
                problems.append("no message says why")
        if problems:
            self.failures.append("%s:\n  %s\nstdout:\n%s\nstderr:\n%s" % (
                name, "\n  ".join(problems), run.stdout.decode("latin-1")[:3000], run.stderr.decode("latin-1")))
        return output


def main():
    voxbank, samplescope, source = sys.argv[1:4]
    with open(os.path.join(source, "docs", "json-schema.json")) as text:
        schema = json.load(text)
    jsonschema.Draft202012Validator.check_schema(schema)
    runner = Runner(schema)

    with tempfile.TemporaryDirectory(prefix="json-schema-") as root:
        app = os.path.join(root, "app")
        shutil.copytree(os.path.join(source, "examples", "app"), app)
        vox = [voxbank, "--app-folder", app]
        kit = os.path.join(root, "kit")
        os.mkdir(kit)
        write_wav(os.path.join(kit, "kick-soft.wav"), 1, 16, 44100, 3000)
        write_wav(os.path.join(kit, "kick-hard.wav"), 1, 16, 44100, 4000)
        write_wav(os.path.join(kit, "snare.wav"), 2, 16, 22050, 2500)
        write_wav(os.path.join(kit, "hat-C3.wav"), 1, 8, 22050, 1500)
        broken = os.path.join(kit, "broken.wav")
        with open(broken, "wb") as out:
            out.write(b"RIFF\x10\x00\x00\x00WAVEjunk")
        empty = os.path.join(root, "empty")
        os.mkdir(empty)
        lst = os.path.join(root, "kit.lst")
        missing_folder = os.path.join(root, "no-folder")

        made = runner.expect("newList", vox + ["new-list", "--json", kit, "--out", lst], 0, "folder", kit)
        if made and made.get("skippedCount") != 1:
            runner.failures.append("new-list: the broken WAV file is not counted as skipped: %r" % made)
        runner.expect("newList", vox + ["new-list", "--json", missing_folder], 1, "folder", missing_folder, True)
        runner.expect("newList", vox + ["new-list", "--json", empty], 1, "folder", empty, True)
        imported = os.path.join(root, "imported")
        runner.expect("import", vox + ["import", "--json", kit, imported], 0, "source", kit)
        runner.expect("import", vox + ["import", "--json", kit, imported], 1, "source", kit, True)
        runner.expect("import", vox + ["import", "--json", missing_folder, imported], 1, "source", missing_folder, True)

        dat = os.path.join(root, "kit.dat")
        build = subprocess.run(vox + ["build", dat, lst], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if build.returncode != 0:
            sys.exit("build of the new list failed:\n" + build.stdout.decode("latin-1"))
        with open(dat, "rb") as data:
            good = data.read()

        # Cut short at each part, and one flipped byte in each header, the
        # records, the mapping table and the configure section.
        damaged = []
        for length in (0, 100, 300, 3000, 131072 + 256 + 600, len(good) - 50):
            damaged.append(("cut%d.dat" % length, good[:length]))
        for offset in (66, 200, 300, 256 + 40, 256 + 131072 + 20, 256 + 131072 + 600, len(good) - 20):
            flipped = bytearray(good)
            flipped[offset] ^= 0x5A
            damaged.append(("flip%d.dat" % offset, bytes(flipped)))
        damaged_paths = []
        for name, content in damaged:
            path = os.path.join(root, name)
            with open(path, "wb") as out:
                out.write(content)
            damaged_paths.append(path)
        missing = os.path.join(root, "missing.dat")

        runner.expect("check", vox + ["check", "--json", dat], 0, "file", dat)
        runner.expect("open", vox + ["open", "--json", dat], 0, "file", dat)
        runner.expect("inspect", vox + ["inspect", "--json", dat], 0, "file", dat)
        cut_paths = damaged_paths[:4]
        for path in [missing] + damaged_paths:
            runner.expect("inspect", vox + ["inspect", "--json", path], 1, "file", path)
        for path in [missing] + cut_paths:
            runner.expect("check", vox + ["check", "--json", path], 1, "file", path, True)
            runner.expect("open", vox + ["open", "--json", path], 1, "file", path, True)

        for wav in ("kick-soft.wav", "snare.wav", "hat-C3.wav"):
            path = os.path.join(kit, wav)
            runner.expect("samplescopeCheck", [samplescope, "check", "--json", path], 0, "path", path)
        for path in (broken, os.path.join(kit, "missing.wav"), kit):
            runner.expect("samplescopeCheck", [samplescope, "check", path, "--json"], 1, "path", path, True)
        runner.expect("samplescopeDevices", [samplescope, "devices", "--json", "--output", "null"], 0, "output", "null")
        runner.expect("samplescopeDevices", [samplescope, "devices", "--json", "--output", "null:x"], 1, "output",
                      "null:x", True)

    for failure in runner.failures:
        print("FAILED " + failure, file=sys.stderr)
    print("%d outputs checked, %d failed" % (runner.count, len(runner.failures)))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
