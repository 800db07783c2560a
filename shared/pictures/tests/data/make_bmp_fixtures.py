#!/usr/bin/env python3
"""Writes the small BMP fixtures of the picture tests (run once, results committed).

Every picture is 5 x 3 pixels (odd width, so rows carry padding); pixel (x, y),
y counted from the top, has colour COLOURS[(x + 2 * y) % k] with k = 2 for the
1-bit file and 6 otherwise.
"""
import struct

COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (200, 100, 50)]
W, H = 5, 3


def index(x, y, k):
    return (x + 2 * y) % k


def pad(row):
    return row + b"\0" * ((-len(row)) % 4)


def bmp(info, pixels, palette=b"", extra=b""):
    off = 14 + len(info) + len(extra) + len(palette)
    body = info + extra + palette + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, off) + body


def info40(width, height, bpp, compression=0, colours=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, 0, 2835, 2835, colours, 0)


def rows(encode_row, top_down=False):
    order = range(H) if top_down else range(H - 1, -1, -1)
    return b"".join(pad(encode_row(y)) for y in order)


def rgb24(y):
    return b"".join(bytes(reversed(COLOURS[index(x, y, 6)])) for x in range(W))


def palette(k, entry=4):
    return b"".join(bytes(reversed(c)) + (b"\0" if entry == 4 else b"") for c in COLOURS[:k])


def packed(bpp, k):
    def row(y):
        bits = 0
        n = 0
        out = bytearray()
        for x in range(W):
            bits = (bits << bpp) | index(x, y, k)
            n += bpp
            if n == 8:
                out.append(bits)
                bits = n = 0
        if n:
            out.append(bits << (8 - n))
        return bytes(out)
    return row


def rgb565(y):
    out = b""
    for x in range(W):
        r, g, b = COLOURS[index(x, y, 6)]
        out += struct.pack("<H", (r * 31 // 255) << 11 | (g * 63 // 255) << 5 | (b * 31 // 255))
    return out


def bgrx32(y):
    return b"".join(bytes(reversed(COLOURS[index(x, y, 6)])) + b"\x80" for x in range(W))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


write("bmp24.bmp", bmp(info40(W, H, 24), rows(rgb24)))
write("bmp24_topdown.bmp", bmp(info40(W, -H, 24), rows(rgb24, top_down=True)))
write("bmp32.bmp", bmp(info40(W, H, 32), rows(bgrx32)))
write("bmp32_bitfields.bmp", bmp(info40(W, H, 32, 3), rows(bgrx32),
                                 extra=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)))
write("bmp16_565.bmp", bmp(info40(W, H, 16, 3), rows(rgb565),
                           extra=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
write("bmp8.bmp", bmp(info40(W, H, 8, 0, 6), rows(packed(8, 6)), palette(6)))
write("bmp4.bmp", bmp(info40(W, H, 4, 0, 6), rows(packed(4, 6)), palette(6)))
write("bmp1.bmp", bmp(info40(W, H, 1), rows(packed(1, 2)), palette(2)))
write("bmp8_core.bmp", bmp(struct.pack("<IHHHH", 12, W, H, 1, 8), rows(packed(8, 6)), palette(6, 3)))
write("bmp8_rle.bmp", bmp(info40(W, H, 8, 1, 6), b"\x05\x00\x00\x00" * H + b"\x00\x01", palette(6)))
whole = bmp(info40(W, H, 24), rows(rgb24))
write("bmp24_truncated.bmp", whole[:len(whole) - 20])
