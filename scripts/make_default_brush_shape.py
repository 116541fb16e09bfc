#!/usr/bin/env python3
"""Writes the default brush shape Data/BrushShapes/01-Simple/Simple-0001.png:
a soft round brush, 256 x 256 grey pixels, full white in the middle fading
to black at the rim with a cosine falloff, black outside the circle.

Usage: scripts/make_default_brush_shape.py [output.png]
"""
import math
import os
import struct
import sys
import zlib

SIDE = 256
CORE = 0.25  # the part of the radius that stays fully white


def value(x, y):
    c = (SIDE - 1) / 2.0
    r = math.hypot(x - c, y - c) / (SIDE / 2.0 - 1.0)
    if r >= 1.0:
        return 0
    if r <= CORE:
        return 255
    t = (r - CORE) / (1.0 - CORE)
    return int(round(255.0 * (0.5 + 0.5 * math.cos(math.pi * t))))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "Data", "BrushShapes", "01-Simple", "Simple-0001.png")
    out = sys.argv[1] if len(sys.argv) > 1 else default
    rows = b"".join(b"\x00" + bytes(value(x, y) for x in range(SIDE)) for y in range(SIDE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIDE, SIDE, 8, 0, 0, 0, 0))  # 8-bit grey
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
