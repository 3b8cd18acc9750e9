#!/usr/bin/env python3
"""Draws the switcher's icon (lantrix.png): a bronze round shield on a crimson tile, with a white L and two
arrows that swap, standing for switching mods. Standard library only; run it to regenerate the PNG."""
import struct
import zlib
from pathlib import Path

SIZE = 64
SS = 4  # supersampling per axis


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """Colour (r, g, b, a) of the point (x, y) in icon pixels."""
    c = SIZE / 2
    d2 = (x - c) ** 2 + (y - c) ** 2
    if not inside_round_rect(x, y, 2, 2, SIZE - 2, SIZE - 2, 10):
        return (0, 0, 0, 0)
    colour = (122, 24, 30, 255)
    if d2 <= 25.5 ** 2:
        colour = (90, 56, 20, 255)  # shield rim
    if d2 <= 23 ** 2:
        t = (y - 9) / 46
        colour = (int(224 - 60 * t), int(170 - 60 * t), int(80 - 40 * t), 255)  # bronze face
    # the letter L
    if (22 <= x <= 30 and 17 <= y <= 46) or (22 <= x <= 43 and 39 <= y <= 46):
        colour = (250, 246, 236, 255)
    # a small arrow at top right pointing right, one at bottom left pointing left
    if 40 <= x <= 50 and 7 <= y <= 10:
        colour = (250, 246, 236, 255)
    if 49 <= x <= 55 and abs(y - 8.5) <= (55 - x) * 0.9:
        colour = (250, 246, 236, 255)
    if 14 <= x <= 24 and 54 <= y <= 57:
        colour = (250, 246, 236, 255)
    if 9 <= x <= 15 and abs(y - 55.5) <= (x - 9) * 0.9:
        colour = (250, 246, 236, 255)
    return colour


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type 0
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (SS * SS)
            if acc[3]:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b"")
    Path(__file__).with_name("lantrix.png").write_bytes(png)


if __name__ == "__main__":
    main()
