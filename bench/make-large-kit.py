#!/usr/bin/env python3
"""Writes the largest kit a data file can hold: 528 voices with two mono
samples each, 16-bit and 8-bit mixed, about 200 MB of sample data, and the
voice list kit.lst that names them.

usage: make-large-kit.py FOLDER [TOTAL_MB] [FRAMES]
With FRAMES every sample has exactly that many frames (TOTAL_MB is then
ignored): the small kit whose build is mostly the fixed part.
"""
import os
import random
import struct
import sys

VOICES = 528


def wav(bits, rate, data):
    block = bits // 8
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    folder = os.path.abspath(sys.argv[1])
    total = int(float(sys.argv[2] if len(sys.argv) > 2 else 200) * 1_000_000)
    frames = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(528)
    mean = total // (VOICES * 2)
    # One block of noise is cut into every sample: the contents do not
    # matter to the build, only the sizes do.
    noise = os.urandom(max(2 * mean, 2 * frames) + 4096)
    lines = []
    for voice in range(VOICES):
        lines.append(f"[v{voice:03d}]")
        for slot in (1, 2):
            # Every third sample is 8-bit; sizes vary so that some 8-bit
            # samples find a partner and some do not.
            bits = 8 if (2 * voice + slot) % 3 == 0 else 16
            size = int(mean * rng.uniform(0.6, 1.4)) // 2 * 2
            if frames:
                size = frames * bits // 8
            rate = 44100 if bits == 16 else 22050
            low, high = (0, 63) if slot == 1 else (64, 127)
            path = os.path.join(folder, f"v{voice:03d}-{slot}.wav")
            with open(path, "wb") as out:
                out.write(wav(bits, rate, noise[:size]))
            lines.append(f"{slot}={bits},{rate},1,100,{low},{high},60,0,0,0,{path}")
        lines.append("")
    with open(os.path.join(folder, "kit.lst"), "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
