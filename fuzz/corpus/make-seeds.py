#!/usr/bin/env python3
"""Seeds of the fuzz targets, made from code so that each says what it tries.

  make-seeds.py small FOLDER   the small seeds, one folder per target (the
                               checked-in fuzz/corpus/<target>/ come from this)
  make-seeds.py large FOLDER   the data file seeds, which are 128 KB and more
                               and are written where they are needed
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import datafile  # noqa: E402


def wav(channels=1, bits=16, rate=44100, frames=16, smpl=False, extra=b''):
    width = bits // 8
    data = bytes((i * 37 + 11) & 0xFF for i in range(frames * width * channels))
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * width * channels, width * channels, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    if smpl:
        loop = struct.pack('<6I', 0, 0, 2, frames - 2, 0, 0)
        chunk = struct.pack('<9I', 0, 0, 1000000000 // rate, 60, 0, 0, 0, 1, 0) + loop
        body += b'smpl' + struct.pack('<I', len(chunk)) + chunk
    body += extra + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def u16(v): return struct.pack('<H', v)
def u32(v): return struct.pack('<I', v)


END = u16(0x8888)
BASE = 0x810000  # word address of the sound bank's first byte


def sound_bank(directory_entries, note_first=21, note_end=22, exclusive=b''):
    """A mapping table whose drum-set directory names one block
    directory_entries times; the block holds note_end - note_first notes,
    all played by one instrument of one 16-bit split and an 8-frame sample."""
    name = b'SoundBank'.ljust(24, b'\0')
    header = 4 + 24 + 256
    directory = header + 6 * directory_entries + 2
    lists = directory  # 128 empty program lists follow
    block = lists + 128 * 2
    notes = max(note_end - note_first, 0)
    block_len = 2 + 4 * notes + len(exclusive) + 2
    instrument = block + block_len
    split_len = 6
    params = instrument + split_len
    pool = params + 92
    table_words = instrument // 2
    out = u32(table_words) + name
    out += b''.join(u16(lists // 2 + p) for p in range(128))
    for _ in range(directory_entries):
        out += u16(94) + u32(BASE + block // 2)
    out += END + END * 128
    out += u16(note_first << 8 | note_end) + u32(BASE + instrument // 2) * notes + exclusive + END
    out += bytes([0x80, 0, 0xFF, 0xFF]) + u16(params // 2)
    w = BASE + pool // 2
    p = bytearray(92)
    p[0] = 0x14
    p[4:16] = struct.pack('>HHHHHH', (w * 16) >> 16, (w * 16) & 0xFFFF, ((w + 2) * 16) >> 16,
                          ((w + 2) * 16) & 0xFFFF, ((w + 6) * 16) >> 16, ((w + 6) * 16) & 0xFFFF)
    p[23] = 100
    p[62:64] = b'\x7f\x7f'
    out += bytes(p)
    out += bytes((i * 29) & 0xFF for i in range(64))
    return out


byte_sum = datafile.byte_sum


def data_file(bank, voices=1, samples=1, title=b'seed'):
    """A data file around a sound bank, with every checksum right."""
    section = bytearray(131072)
    section[0:16] = b'VAVUVOZARIRUZAV '
    section[16:16 + len(title)] = title
    section[48:52] = b'.SBK'
    data_size = len(section) + len(bank)
    struct.pack_into('<HHII', section, 54, voices, samples, 131072, data_size)
    record = 128
    for v in range(voices):
        section[record:record + 4] = b'Kick'
        struct.pack_into('<HBB', section, record + 32, v + 1, 94, 21 + v)
        record += 64
    for s in range(samples):
        section[record:record + 3] = bytes([s + 1, 0, 0x02])
        section[record + 3:record + 7] = b'kick'
        section[record + 35] = 36
        struct.pack_into('<III', section, record + 36, 44100, 22675, 16)
        section[record + 48:record + 50] = bytes([0, 127])
        struct.pack_into('<H', section, record + 50, 100)
        record += 64
    configure = b'[Flash]\r\nSize=256\r\n'
    body = bytes(section) + bank
    struct.pack_into('<H', section, 52, sum(body[128:] + configure) & 0xFFFF)
    body = bytes(section) + bank
    return datafile.headers(b'seed.dat', section, bank, configure) + body + configure


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def small(root):
    for target in ('fuzz_wav_reader', 'fuzz_riff', 'fuzz_split_stereo'):
        t = os.path.join(root, target)
        write(t, 'mono16.wav', wav())
        write(t, 'stereo16.wav', wav(channels=2))
        write(t, 'mono8.wav', wav(bits=8, rate=22050))
        write(t, 'stereo8-looped.wav', wav(channels=2, bits=8, smpl=True))
        write(t, 'list-before-data.wav', wav(extra=b'LIST' + u32(9) + b'INFOabcde\0'))
        write(t, 'truncated.wav', wav(frames=64)[:70])
    lists = {
        'kit.lst': b'[Kick]\n1=16,22050,1,100,0,63,36,0,45351,0,mono.wav\n'
                   b'2=16,22050,1,90,64,127,36,0,45351,0,mono.wav\n\n'
                   b'[Snare]\n1=16,22050,2,110,0,127,38,0,45351,0,stereo.wav\n',
        'bom-crlf.lst': b'\xef\xbb\xbf; comment\r\n[Hat]\r\n1 = 8,22050,1,80,0,127,42,0,45351,0, mono.wav \r\n',
        'repeated-section.lst': b'[Tom]\n1=16,22050,1,100,0,127,45,0,45351,0,mono.wav\n[Tom]\n1=16,22050,1,1,0,1,45,0,1,0,x\n',
        'commas.lst': b'[A]\n1=' + b',' * 200 + b'\n',
    }
    for target in ('fuzz_voice_list', 'fuzz_ini'):
        for name, text in lists.items():
            write(os.path.join(root, target), name, text)
    write(os.path.join(root, 'fuzz_ini'), 'Chip256.ini', b'[Flash]\r\nSize=256\r\nVID=0x1234\r\n[Empty]\r\n=\r\n')
    bins = os.path.join(root, 'fuzz_voice_bin')
    write(bins, 'one-drum-set.bin', sound_bank(1))
    write(bins, 'five-notes.bin', sound_bank(1, 21, 26))
    # One block named many times with an empty note range: every entry must
    # not rescan the block up to a distant end mark.
    write(bins, 'repeated-empty-entries.bin', sound_bank(64, 21, 21, exclusive=u16(21) * 32))
    write(bins, 'repeated-entries.bin', sound_bank(16, 21, 23))
    player_seeds(root)
    text_seeds(root)


def player_seeds(root):
    """The player's targets: a WAV file, behind the choices of the view and
    the picture (two bytes each for place and size, then colours, channels,
    time range and bands)."""
    shapes = {
        'mono16.wav': wav(frames=3000),
        'stereo16.wav': wav(channels=2, frames=5000),
        'mono8.wav': wav(bits=8, rate=22050, frames=9000),
        'stereo8-odd.wav': wav(channels=2, bits=8, frames=4097)[:-1],
    }
    for name, data in shapes.items():
        write(os.path.join(root, 'fuzz_player_blocks'), name, data)
        view = struct.pack('>HHHH', 3, 5, 600, 200) + b'\x01' + bytes(range(12))
        write(os.path.join(root, 'fuzz_player_view'), name, view + data)
        write(os.path.join(root, 'fuzz_player_view'), 'tiny-' + name, struct.pack('>HHHH', 0, 0, 1, 1) + b'\0' + data)
        picture = b'\0' + struct.pack('>HH', 300, 100) + b'\0' + struct.pack('>HH', 1000, 0) + b'\0' + bytes(6)
        write(os.path.join(root, 'fuzz_player_render'), name, picture + data)
        overview = b'\x01' + struct.pack('>HH', 120, 40) + bytes(12)
        write(os.path.join(root, 'fuzz_player_render'), 'overview-' + name, overview + data)


def text_seeds(root):
    """new-list's file names, cut at NUL; the JSON writers' texts, cut at 0xFF."""
    names = {
        'layers.names': b'kick-soft\0kick-hard\0snare_1\0snare_2\0tom-C3\0pad_F#2.wav\0hat',
        'hostile.names': b'a\nb\0c\rd\0[e]\0f=g\0;h\0\x1b[31m\0\xc2\x9bx\0caf\xc3\xa9\0' + b'n' * 60,
        'clash.names': b'Kick\0kick\0KICK.wav\0.\0..\0a/b',
    }
    for name, data in names.items():
        write(os.path.join(root, 'fuzz_new_list'), name, data)
    texts = {
        'utf8.texts': 'été\xff€\xff🥁'.encode() + b'\xffplain',
        'controls.texts': b'\x1b[2J\xff\x7f\xff\x9b\xff\xc2\x85\xff\n\t"\\',
        'invalid.texts': b'caf\xe9\xff\xc1\x9b\xff\xe2\x82\xff\xed\xa0\x80\xff\xf4\x90\x80\x80',
    }
    for name, data in texts.items():
        write(os.path.join(root, 'fuzz_json'), name, data)


def large(root):
    # The opener and the report read the same files.
    for target in ('fuzz_dat_file', 'fuzz_inspect'):
        dats = os.path.join(root, target)
        write(dats, 'one-voice.dat', data_file(sound_bank(1)))
        write(dats, 'repeated-empty-entries.dat', data_file(sound_bank(64, 21, 21, exclusive=u16(21) * 32)))
        write(dats, 'repeated-entries.dat', data_file(sound_bank(16, 21, 23), voices=2, samples=2))


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('small', 'large'):
        sys.exit(__doc__)
    (small if sys.argv[1] == 'small' else large)(sys.argv[2])
