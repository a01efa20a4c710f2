#!/usr/bin/env python3
"""Draws Logo.bmp, the 32 x 32 picture laid on the test scene's disks: an orange letter A
built of square cells, like the entries of a cache, on a navy field. 24-bit, bottom-up,
uncompressed, as the program's bitmap resource has to be.

Run from anywhere: python3 resources/make_logo.py
"""

import os
import struct

SIZE = 32
NAVY = (0x14, 0x23, 0x4B)
ORANGE = (0xF5, 0x8A, 0x1F)

# The letter in cells of 4 x 4 pixels with a one-pixel gap.
LETTER = [
    "..##..",
    ".#..#.",
    "#....#",
    "######",
    "#....#",
    "#....#",
]
CELL = 4
PITCH = CELL + 1
ORIGIN = (SIZE - (len(LETTER[0]) * PITCH - 1)) // 2


def pixel(x, y):
    """The colour at column x, row y (row 0 at the top)."""
    cx, ox = divmod(x - ORIGIN, PITCH)
    cy, oy = divmod(y - ORIGIN, PITCH)
    inside = 0 <= cy < len(LETTER) and 0 <= cx < len(LETTER[0]) and ox < CELL and oy < CELL
    if x >= ORIGIN and y >= ORIGIN and inside and LETTER[cy][cx] == "#":
        return ORANGE
    return NAVY


def bitmap():
    rows = []
    for y in reversed(range(SIZE)):  # bottom row first
        row = bytearray()
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (-len(row) % 4)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    info_header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835,
                              0, 0)
    return file_header + info_header + pixels


if __name__ == "__main__":
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Logo.bmp")
    with open(path, "wb") as out:
        out.write(bitmap())
    print(path)
