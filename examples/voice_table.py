#!/usr/bin/env python3
"""A host of both libraries through ctypes: builds a kit's data file, checks
and opens it, prints the voice table, then plays the first sample of the
opened file through the capture output into a WAV file.

usage: voice_table.py [--lib-dir DIR] APP_FOLDER LIST.lst OUT.dat CAPTURE.wav
"""
import argparse
import ctypes
import ctypes.util
import os
import sys
import time

MessageSink = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint)


@MessageSink
def print_message(user, caption, text, box_type):
    prefix = "error: " if box_type == 0x10 else ""
    print(prefix + text.decode("latin-1"), file=sys.stderr)


def load(name, lib_dir):
    if lib_dir:
        return ctypes.CDLL(os.path.join(lib_dir, "lib%s.so.1" % name))
    return ctypes.CDLL(ctypes.util.find_library(name) or "lib%s.so.1" % name)


def voice_table(voxbank):
    """The table as (name, [(path, volume, velLow, velHigh), ...]) per voice."""
    voices = []
    for voice in range(voxbank.makeUserVoiceGetTotalVoiceNo()):
        name = ctypes.create_string_buffer(33)
        voxbank.GetMakeUserVoiceName(voice, name)
        slots = []
        for slot in range(2):
            path = ctypes.create_string_buffer(256)
            voxbank.GetMakeUserVoicePath(voice, slot, path)
            if path.value:
                slots.append((path.value.decode("latin-1"), voxbank.GetMakeUserVoiceVolume(voice, slot),
                              voxbank.GetMakeUserVoiceVelLow(voice, slot), voxbank.GetMakeUserVoiceVelHi(voice, slot)))
        voices.append((name.value.decode("latin-1"), slots))
    return voices


def play(samplescope, path, capture):
    samplescope.samplescopeSetMessageSink(print_message, None)
    if not samplescope.samplescopeSetOutput(b"wav:" + capture.encode()):
        return False
    samplescope.wavePlay(path.encode())
    deadline = time.monotonic() + 10
    while samplescope.waveplayIsPlaying() and time.monotonic() < deadline:
        time.sleep(0.01)
    samplescope.waveplayStop()
    return os.path.exists(capture)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lib-dir", help="folder of libvoxbank.so.1 and libsamplescope.so.1")
    for name in ("app_folder", "list", "out", "capture"):
        parser.add_argument(name)
    args = parser.parse_args()

    voxbank = load("voxbank", args.lib_dir)
    samplescope = load("samplescope", args.lib_dir)
    voxbank.voxbankSetMessageSink(print_message, None)
    voxbank.voxbankSetApplicationFolder(args.app_folder.encode())

    out = args.out.encode()
    if not (voxbank.makeuservoice(out, args.list.encode()) and voxbank.makeUserVoiceCheckDatFile(out)):
        return 1
    voxbank.makeUserVoiceInit()
    if not voxbank.makeUserVoiceOpenDatFile(out):
        return 1
    voices = voice_table(voxbank)
    print("%d voices, %d samples" % (len(voices), voxbank.makeUserVoiceGetTotalSampleNo()))
    for number, (name, slots) in enumerate(voices, 1):
        print("%3d %s" % (number, name))
        for path, volume, low, high in slots:
            print("      %s  volume %d  velocity %d-%d" % (path, volume, low, high))

    first = voices[0][1][0][0]
    if not play(samplescope, first, args.capture):
        return 1
    print("played %s into %s" % (first, args.capture))
    return 0


if __name__ == "__main__":
    sys.exit(main())
