#!/usr/bin/env python3
"""Draws Ardentis's banner (60 x 254) and its icon in several sizes as PNG files.

The pictures are committed; run this again only to change them:
    python3 resources/make_artwork.py
Plain Python, no imaging library: shapes are sampled 4 x 4 per pixel for smooth edges.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) floats 0..1 at a sample point; averaged per pixel."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    r, g, b, a = shade(x, y)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a > 0:
                color = tuple(min(255, int(round(c / acc[3] * 255))) for c in acc[:3])
            else:
                color = (0, 0, 0)
            row.append(color + (int(round(a * 255)),))
        rows.append(row)
    return rows


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


# The fan motif: a disk cut into triangles around its centre, alternate triangles lit, the
# picture of what the program draws while it measures.
FAN_LIGHT = (1.0, 0.80, 0.25)
FAN_DARK = (0.90, 0.42, 0.10)
RIM = (1.0, 0.95, 0.80)


def fan(x, y, cx, cy, radius, triangles, turn):
    """Colour of the fan at (x, y), or None outside it."""
    dx, dy = x - cx, y - cy
    # Polygon with `triangles` corners: distance to its edge along the angle.
    angle = (math.atan2(dy, dx) - turn) % (2 * math.pi)
    sector = 2 * math.pi / triangles
    k = int(angle / sector)
    local = angle - (k + 0.5) * sector
    edge = radius * math.cos(sector / 2) / math.cos(local)
    dist = math.hypot(dx, dy)
    if dist > edge:
        return None
    if dist > edge - max(1.0, radius * 0.06):
        return RIM
    base = FAN_LIGHT if k % 2 == 0 else FAN_DARK
    return mix(base, (1.0, 1.0, 1.0), 0.25 * (1 - dist / radius))


# A 5 x 7 bitmap font for the letters of the name.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10101", "10011", "10001", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
}


def glyph_hit(letter, x, y, left, top, cell):
    gx = int((x - left) // cell)
    gy = int((y - top) // cell)
    if 0 <= gx < 5 and 0 <= gy < 7:
        return GLYPHS[letter][gy][gx] == "1"
    return False


def banner():
    width, height = 60, 254
    top_colour = (0.05, 0.10, 0.28)
    bottom_colour = (0.02, 0.03, 0.10)
    word = "ARDENTIS"
    cell = 2.6
    letter_h = 7 * cell
    pitch = 20.0
    text_top = 64.0
    fans = [(30, 31, 22, 8, 0.2), (30, 239, 11, 6, 0.6)]

    def shade(x, y):
        colour = mix(top_colour, bottom_colour, y / height)
        # Faint vertical scan lines like a test pattern.
        if int(x) % 6 == 0:
            colour = mix(colour, (0.2, 0.3, 0.6), 0.25)
        for cx, cy, r, n, turn in fans:
            c = fan(x, y, cx, cy, r, n, turn)
            if c is not None:
                return c + (1.0,)
        for i, letter in enumerate(word):
            top = text_top + i * pitch
            left = 30 - 2.5 * cell
            if top <= y < top + letter_h and glyph_hit(letter, x, y, left, top, cell):
                return (0.92, 0.95, 1.0, 1.0)
        # Thin frame.
        if x < 1 or x > width - 1 or y < 1 or y > height - 1:
            return (0.35, 0.45, 0.75, 1.0)
        return colour + (1.0,)

    return width, height, render(width, height, shade)


def icon(size):
    s = float(size)
    corner = s * 0.18

    def inside_rounded(x, y):
        qx = min(x, s - x)
        qy = min(y, s - y)
        if qx >= corner or qy >= corner:
            return True
        return math.hypot(corner - qx, corner - qy) <= corner

    def shade(x, y):
        if not inside_rounded(x, y):
            return (0.0, 0.0, 0.0, 0.0)
        c = fan(x, y, s / 2, s / 2, s * 0.38, 8, 0.2)
        if c is not None:
            return c + (1.0,)
        return mix((0.08, 0.16, 0.40), (0.02, 0.04, 0.14), y / s) + (1.0,)

    return size, size, render(size, size, shade)


def main():
    w, h, pixels = banner()
    write_png(os.path.join(HERE, "banner.png"), w, h, pixels)
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for size in (16, 32, 48, 64, 128, 256):
        w, h, pixels = icon(size)
        write_png(os.path.join(HERE, "icons", "ardentis-%d.png" % size), w, h, pixels)


if __name__ == "__main__":
    main()
