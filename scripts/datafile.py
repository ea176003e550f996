"""The two 256-byte headers of a data file, with their checksums, for the
scripts that write data files of their own (benchmark inputs, fuzz seeds).
The library's format is described in docs/format.md."""
import struct


def byte_sum(data):
    return sum(data) & 0xFFFFFFFF


def headers(name, section, bank, configure):
    """File header and data header for a data file made of section (the
    voice parameter section, its own checksum already in place), bank and
    the configure text, in that order after the headers."""
    data_size = len(section) + len(bank)
    head = bytearray(256)
    head[0:28] = b"Zelkor Electronics Co., Ltd."
    head[32:42] = b"User Voice"
    head[48:55] = b"Ver 1.0"
    head[64:74] = b"12-24-2026"
    head[112:124] = b"Data Number\x01"
    struct.pack_into("<I", head, 124, byte_sum(head[0:124]))
    head[128:128 + len(name)] = name
    head[160:162] = b"A2"
    head[172:174] = b"A2"
    head[176:187] = b"Chip256.ini"
    struct.pack_into("<III", head, 192, 256 + data_size, len(configure), byte_sum(configure))
    struct.pack_into("<III", head, 240, 256, data_size, (byte_sum(section) + byte_sum(bank)) & 0xFFFFFFFF)
    # The data header's checksum counts the two checksum fields as zero.
    counted = bytearray(head[128:252])
    counted[200 - 128:204 - 128] = bytes(4)
    counted[248 - 128:252 - 128] = bytes(4)
    struct.pack_into("<I", head, 252, byte_sum(counted))
    return bytes(head)
