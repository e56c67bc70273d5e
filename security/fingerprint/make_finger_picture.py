#!/usr/bin/env python3
"""Draws the fingerprint picture of the identification window and writes it as
FingerPicture.cpp: a GIF89a file (one still frame, 190 x 265 pixels, a
256-colour table whose entry 0 is transparent) held in a byte array.

The picture is ours: concentric ridges of a loop-and-whorl pattern drawn in
blues on a transparent background, inside the outline of a finger's pad. The
output is deterministic; run the script again after changing the drawing:

    python3 security/fingerprint/make_finger_picture.py

Only the standard library is needed (the GIF and its LZW stream are written
here). Pass --png FILE to also write a preview PNG.
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 190, 265
TRANSPARENT = 0
LIGHT = (168, 198, 244)
DARK = (8, 36, 138)


def palette():
    colours = [(255, 255, 255)]
    for i in range(1, 256):
        t = (i - 1) / 254.0
        colours.append(tuple(round(l + (d - l) * t) for l, d in zip(LIGHT, DARK)))
    return colours


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def pad_inside(x, y):
    """How far inside the finger's pad the point lies: > 0 inside, in pixels-ish."""
    cx, cy = 95.0, 150.0
    # A superellipse, rounder at the top than a plain ellipse, cut at the bottom.
    ax, ay = 86.0, 128.0 if y < cy else 150.0
    d = (abs(x - cx) / ax) ** 2.4 + (abs(y - cy) / ay) ** 2.4
    return (1.0 - d) * 40.0


def ridge_phase(x, y):
    """Distance along the ridge field: ridges are its level lines."""
    cx, cy = 97.0, 112.0
    dx, dy = x - cx, (y - cy) / 1.2
    # Below the core the rings widen into flat arcs across the finger.
    below = max(0.0, dy)
    dx /= 1.0 + 0.009 * below
    angle = math.atan2(dy, dx)
    return math.hypot(dx, dy) + 2.5 * math.sin(angle * 2.0 + 0.6) + 1.2 * math.sin(angle * 3.0)


def shade(x, y):
    """0 for background, else 1..255 (light to dark blue)."""
    inside = pad_inside(x, y)
    if inside <= 0.0:
        return TRANSPARENT
    period = 9.5
    ridge = 0.5 + 0.5 * math.cos(2.0 * math.pi * ridge_phase(x, y) / period)
    # A few breaks and islands, as real ridges have.
    breaks = math.sin(x * 0.21 + y * 0.07) * math.sin(y * 0.17 - x * 0.05)
    if breaks > 0.93:
        ridge *= 0.15
    fade = smoothstep(0.0, 14.0, inside)
    value = smoothstep(0.38, 0.92, ridge) * (0.35 + 0.65 * fade)
    if value < 0.16:
        return TRANSPARENT
    return 1 + min(254, int(value * 254.0))


def draw():
    return [[shade(x + 0.5, y + 0.5) for x in range(WIDTH)] for y in range(HEIGHT)]


def lzw_encode(indices, min_code_size=8):
    """GIF's variable-width LZW, packed least significant bit first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    bit_buffer, bit_count = 0, 0
    code_size = min_code_size + 1

    def emit(code):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += code_size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1

    table, next_code = reset()
    emit(clear)
    prefix = (indices[0],)
    for index in indices[1:]:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table, next_code = reset()
            code_size = min_code_size + 1
        prefix = (index,)
    emit(table[prefix])
    emit(end)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif_bytes(pixels):
    flat = [p for row in pixels for p in row]
    colours = palette()
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", WIDTH, HEIGHT, 0xF7, 0, 0)  # global table of 256 colours
    for colour in colours:
        data += bytes(colour)
    # Graphic control extension: no disposal, no delay, transparent index.
    data += bytes([0x21, 0xF9, 4, 0x01, 0, 0, TRANSPARENT, 0])
    data += b"\x2C" + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
    data += bytes([8])
    stream = lzw_encode(flat)
    for start in range(0, len(stream), 255):
        block = stream[start:start + 255]
        data += bytes([len(block)]) + block
    data += b"\x00\x3B"
    return bytes(data)


def png_bytes(pixels):
    colours = palette()
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw += bytes(colours[p]) + bytes([0 if p == TRANSPARENT else 255])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def cpp_source(gif):
    lines = [
        "// Generated by make_finger_picture.py in this folder; do not edit by hand.",
        "// The fingerprint picture of the identification window: a GIF89a file,",
        "// %d x %d pixels, 256 colours, entry 0 transparent." % (WIDTH, HEIGHT),
        "",
        '#include "security/fingerprint/FingerPicture.h"',
        "",
        "namespace kvcard",
        "{",
        "",
        "// clang-format off",
        "const unsigned char fingerPictureGif[] = {",
    ]
    for start in range(0, len(gif), 16):
        row = gif[start:start + 16]
        lines.append("    " + ", ".join("0x%02X" % b for b in row) + ",")
    lines += [
        "};",
        "// clang-format on",
        "",
        "const std::size_t fingerPictureGifSize = sizeof(fingerPictureGif);",
        "",
        "} // namespace kvcard",
        "",
    ]
    return "\n".join(lines)


def main():
    pixels = draw()
    gif = gif_bytes(pixels)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "FingerPicture.cpp"), "w") as out:
        out.write(cpp_source(gif))
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        with open(sys.argv[2], "wb") as out:
            out.write(png_bytes(pixels))
    print("FingerPicture.cpp: %d bytes of GIF" % len(gif))


if __name__ == "__main__":
    main()
