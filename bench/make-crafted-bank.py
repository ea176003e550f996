#!/usr/bin/env python3
"""Writes a data file of about SIZE_MB (10^6 bytes) that passes `voxbank
check` and opens: one voice with one 16-bit sample on program 94, note 21,
and a drum-set directory that names a second, empty block (an empty note
range) again and again. That block's exclusive list runs a long way to its
end mark, so an open that walked the list once per entry would take
entries x list words steps. Both grow with the size: 1/32 of the bytes
past the fixed part are directory entries (20,000 of them at 4 MB, near the
most that 16-bit offsets past the directory allow), the rest list words.
Twice the size then takes twice the time, or four times with such a walk.

usage: make-crafted-bank.py OUT.dat SIZE_MB   (prints entries=N, the repeats)
A SIZE_MB of 0 writes the same file without repeated entries and list: the
fixed part alone.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import datafile  # noqa: E402

BASE = 0x810000          # word address of the sound bank's first byte
END = 0x8888             # closes every list of the mapping table
DIRECTORY = 284          # first directory entry
ENTRY = 6                # directory entry: program word, 32-bit address
PROGRAMS = 128
PARAMS = 92              # parameter block with flags 0x14
FRAMES = 1000            # frames of the one sample
PROGRAM, NOTE = 94, 21
SECTION = 131072         # voice parameter section
CONFIGURE = b"[Flash]\nVendor=0xC2\nDevice=0x227E,0x2222,0x2201\nSizeKB=32768\nSectorKB=128\n\n[Bank]\nBase=0x810000\n"


def u16(value):
    return struct.pack("<H", value)


def u32(value):
    return struct.pack("<I", value)


byte_sum = datafile.byte_sum


def parameter_block(pool_word):
    """The one split's synthesis parameters: start, loop start and loop end
    as (word address x 16), the more significant 16-bit word first."""
    block = bytearray(PARAMS)
    block[0] = 0x14
    for at, frame in ((4, 0), (8, 0), (12, FRAMES - 1)):
        address = (pool_word + frame) * 16
        block[at:at + 4] = u16(address >> 16) + u16(address & 0xFFFF)
    block[23] = 100
    block[62:64] = b"\x7f\x7f"
    return bytes(block)


def sound_bank(repeats, list_words):
    """Mapping table (the directory: the real drum set, then `repeats`
    entries naming the empty block), the instrument, the sample, and last
    the empty block. The table's length is read as 16 bits and split
    records find their parameter block by a 16-bit word offset, so the long
    block goes last, past the table and the sample."""
    lists = DIRECTORY + ENTRY * (1 + repeats) + 2
    real_block = lists + 2 * PROGRAMS
    instrument = real_block + 8
    params = instrument + 6
    pool = params + PARAMS
    table_end = instrument
    empty_block = pool + 2 * FRAMES

    out = bytearray(u32(table_end // 2))
    out += b"SoundBank".ljust(24, b"\0")
    out += b"".join(u16(lists // 2 + p) for p in range(PROGRAMS))
    out += u16(PROGRAM) + u32(BASE + real_block // 2)
    out += (u16(PROGRAM) + u32(BASE + empty_block // 2)) * repeats
    out += u16(END)
    out += u16(END) * PROGRAMS
    out += u16(NOTE << 8 | (NOTE + 1)) + u32(BASE + instrument // 2) + u16(END)
    out += bytes([0x80, 0, 0xFF, 0xFF]) + u16(params // 2)
    out += parameter_block(BASE + pool // 2)
    out += bytes((i * 37 + 11) & 0xFF for i in range(2 * FRAMES))
    out += u16(0x2424) + bytes(2 * list_words) + u16(END)  # notes 36 to 36: none
    assert len(out) == empty_block + 2 * list_words + 4
    return bytes(out)


def voice_section(bank_size):
    section = bytearray(SECTION)
    section[0:16] = b"VAVUVOZARIRUZAV "
    section[16:23] = b"crafted"
    section[48:52] = b".SBK"
    struct.pack_into("<HHII", section, 54, 1, 1, SECTION, SECTION + bank_size)
    voice = 128
    section[voice:voice + 4] = b"Kick"
    struct.pack_into("<HBB", section, voice + 32, 1, PROGRAM, NOTE)
    sample = voice + 64
    struct.pack_into("<HB", section, sample, 1, 0x02)  # voice 1, slot 0, 2 bytes a frame
    section[sample + 3:sample + 7] = b"kick"
    section[sample + 35] = NOTE
    struct.pack_into("<III", section, sample + 36, 44100, 22675, 2 * FRAMES)
    section[sample + 48:sample + 50] = bytes([0, 127])
    struct.pack_into("<H", section, sample + 50, 100)
    return section


def data_file(bank):
    section = voice_section(len(bank))
    struct.pack_into("<H", section, 52, (byte_sum(section[128:]) + byte_sum(bank) + byte_sum(CONFIGURE)) & 0xFFFF)
    return datafile.headers(b"crafted.dat", section, bank, CONFIGURE) + bytes(section) + bank + CONFIGURE


def crafted(size_bytes):
    """The data file and its count of repeated directory entries."""
    fixed = len(data_file(sound_bank(0, 0)))
    spare = max(size_bytes - fixed, 0)
    # Everything up to the parameter block follows the directory and must
    # lie within the first 64 K words.
    most = (2 * 0xFFFF - (DIRECTORY + ENTRY + 2 + 2 * PROGRAMS + 8 + 6)) // ENTRY
    repeats = min(spare // 32 // ENTRY, most)
    return data_file(sound_bank(repeats, (spare - ENTRY * repeats) // 2)), repeats


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data, repeats = crafted(int(float(sys.argv[2]) * 1_000_000))
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "wb") as out:
        out.write(data)
    print(f"entries={repeats}")


if __name__ == "__main__":
    main()
