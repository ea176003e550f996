#!/usr/bin/env python3
"""The samples in docs/ against what the tools really do.

Markers in the Markdown (HTML comments, invisible on the page) say what a
sample is; the indented block right after a marker is the sample:

  <!-- from: COMMAND -->      a JSON example: COMMAND is run in the fixture
                              and every member the example shows must be in
                              its output with the same value. "..." stands
                              for any value, "...TEXT" for any text ending in
                              TEXT, {...} for any object; an array shows some
                              of the real entries, in their order.
  <!-- voice list: NAME -->   a voice list, written as NAME into a folder of
                              its own, "/path/to/kit" being the example kit.
  <!-- shell -->              commands run one by one in the folder of the
                              last voice list, each of which must succeed.

Every indented JSON block of docs/json.md needs a "from" marker. The fixture
is the example kit (examples/make-kit.sh) in a folder that stands for
/home/me: kit/ with the WAV files and broken.wav, kit.dat built from it,
kick.wav and broken.wav beside it, and the application folder
.local/share/voxbank.

usage: DocsTest.py VOXBANK SAMPLESCOPE SOURCE_DIR
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HOME = "/home/me"
MARKER = re.compile(r"^<!--\s*(from|voice list|shell)\s*:?\s*(.*?)\s*-->\s*$")


def blocks(path):
    """(marker kind, marker argument or None, block text, line number) of every indented block."""
    lines = open(path, encoding="utf-8").read().splitlines()
    found, marker, i = [], None, 0
    while i < len(lines):
        match = MARKER.match(lines[i])
        if match:
            marker = (match.group(1), match.group(2))
            i += 1
            continue
        if lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            start, body = i, []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            kind, argument = marker if marker else (None, None)
            found.append((kind, argument, "\n".join(body).strip("\n"), start + 1))
            marker = None
            continue
        if lines[i].strip():
            marker = None
        i += 1
    return found


def matches(example, real, where, faults):
    if example == "...":
        return
    if isinstance(example, str) and example.startswith("...") and isinstance(real, str):
        if not real.endswith(example[3:]):
            faults.append(f"{where}: the example has {example!r}, the output {real!r}")
        return
    if isinstance(example, dict):
        if not isinstance(real, dict):
            faults.append(f"{where}: the example has an object, the output {json.dumps(real)}")
            return
        for key, value in example.items():
            if key not in real:
                faults.append(f"{where}: the example has \"{key}\", which the output lacks")
            else:
                matches(value, real[key], f"{where}.{key}", faults)
        return
    if isinstance(example, list):
        if not isinstance(real, list):
            faults.append(f"{where}: the example has an array, the output {json.dumps(real)}")
            return
        position = 0
        for index, item in enumerate(example):
            while position < len(real):
                trial = []
                matches(item, real[position], "", trial)
                position += 1
                if not trial:
                    break
            else:
                faults.append(f"{where}[{index}]: the example shows {json.dumps(item)}, which the output "
                              f"does not hold (in this order): {json.dumps(real)[:600]}")
                return
        return
    if example != real:
        faults.append(f"{where}: the example has {json.dumps(example)}, the output {json.dumps(real)}")


class Fixture:
    def __init__(self, voxbank, samplescope, source):
        self.root = tempfile.mkdtemp(prefix="voxbank-docs-")
        self.tools = {"voxbank": voxbank, "samplescope": samplescope}
        self.source = source
        self.app = os.path.join(self.root, ".local/share/voxbank")
        shutil.copytree(os.path.join(source, "examples/app"), self.app)
        kit = os.path.join(self.root, "kit")
        os.makedirs(kit)
        subprocess.run([os.path.join(source, "examples/make-kit.sh"), kit], check=True, capture_output=True)
        self.run(["voxbank", "build", "kit.dat", "kit/kit.lst"], check=True)
        os.remove(os.path.join(kit, "kit.lst"))
        for folder in (self.root, kit):
            with open(os.path.join(folder, "broken.wav"), "w") as broken:
                broken.write("not a WAV file\n")
        shutil.copy(os.path.join(kit, "kick.wav"), self.root)
        self.list_folder = self.root

    def environment(self):
        environment = dict(os.environ, VOXBANK_APP_FOLDER=self.app + "/", HOME=self.root, SAMPLESCOPE_OUTPUT="null:0")
        environment.pop("XDG_DATA_HOME", None)
        return environment

    def run(self, words, check=False, cwd=None):
        command = [self.tools.get(words[0], words[0])] + words[1:]
        result = subprocess.run(command, cwd=cwd or self.root, env=self.environment(), capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=120)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(words)} exited {result.returncode}: {result.stderr}")
        return result

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def check_json_example(fixture, command, text, where, faults):
    try:
        example = json.loads(text.replace("{...}", '"..."'))
    except json.JSONDecodeError as error:
        faults.append(f"{where}: the example is not JSON ({error})")
        return
    result = fixture.run(shlex.split(command))
    output = result.stdout.replace(fixture.root, HOME)
    try:
        real = json.loads(output)
    except json.JSONDecodeError as error:
        faults.append(f"{where}: `{command}` printed no JSON ({error}): {output[:300]} {result.stderr[:300]}")
        return
    found = []
    matches(example, real, "", found)
    faults.extend(f"{where} (`{command}`) {fault}" for fault in found)


def main():
    voxbank, samplescope, source = sys.argv[1:4]
    faults = []
    fixture = Fixture(voxbank, samplescope, source)
    try:
        for name in sorted(os.listdir(os.path.join(source, "docs"))):
            if not name.endswith(".md"):
                continue
            for kind, argument, text, line in blocks(os.path.join(source, "docs", name)):
                where = f"docs/{name}:{line}"
                if kind == "from":
                    check_json_example(fixture, argument, text, where, faults)
                elif kind is None and name == "json.md" and text.startswith("{"):
                    faults.append(f"{where}: a JSON example without <!-- from: COMMAND --> before it")
                elif kind == "voice list":
                    folder = tempfile.mkdtemp(dir=fixture.root, prefix="list-")
                    with open(os.path.join(folder, argument), "w") as voice_list:
                        voice_list.write(text.replace("/path/to/kit", os.path.join(fixture.root, "kit")) + "\n")
                    fixture.list_folder = folder
                elif kind == "shell":
                    for command in text.splitlines():
                        if not command.strip():
                            continue
                        result = fixture.run(shlex.split(command), cwd=fixture.list_folder)
                        if result.returncode != 0:
                            faults.append(f"{where}: `{command}` exited {result.returncode}: {result.stderr.strip()}")
    finally:
        fixture.close()
    for fault in faults:
        print("FAULT " + fault)
    print(f"{len(faults)} fault(s) in the samples of docs/" if faults else "the samples of docs/ hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
