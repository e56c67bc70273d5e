#!/usr/bin/env python3
"""Draws the views' built-in pictures and writes them, as PNG bytes, into
BuiltInImageData.cpp beside this script. Standard library only: every picture
is a few shapes rendered with 4x4 supersampling.

Run it again after changing a picture:  python3 make_built_in_images.py
(the output is passed through clang-format when it is installed).
"""

import math
import os
import shutil
import subprocess
import struct
import zlib

SAMPLES = 4


def png_bytes(width, height, pixels):
    """pixels: list of rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def render(width, height, shapes):
    """shapes: list of (inside(x, y) -> bool, (r, g, b, a)), painted in order."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = [0.0, 0.0, 0.0, 0.0]
                    for inside, (r, g, b, a) in shapes:
                        if inside(x, y):
                            alpha = a / 255.0
                            colour = [r * alpha + colour[0] * (1 - alpha), g * alpha + colour[1] * (1 - alpha),
                                      b * alpha + colour[2] * (1 - alpha), alpha + colour[3] * (1 - alpha)]
                    for i in range(4):
                        acc[i] += colour[i]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / n / alpha)) for i in range(3)) + (int(round(alpha * 255)),))
        rows.append(row)
    return png_bytes(width, height, rows)


# Shapes ---------------------------------------------------------------------

def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def ring(cx, cy, outer, inner):
    return lambda x, y: inner ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= outer ** 2


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def line(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def any_of(*parts):
    return lambda x, y: any(p(x, y) for p in parts)


WHITE = (255, 255, 255, 255)
DARK = (40, 40, 60, 255)


# Pictures -------------------------------------------------------------------

def logo():
    # A blue band with a wax seal and three lines of "text".
    shapes = [
        (rounded(0.5, 0.5, 86.5, 27.5, 6), (60, 70, 140, 255)),
        (rounded(2, 2, 85, 26, 5), (164, 165, 214, 255)),
        (circle(15, 14, 10), (178, 34, 34, 255)),
        (ring(15, 14, 7, 5.5), (240, 200, 200, 255)),
        (polygon([(15, 8), (17, 12.5), (21.5, 12.5), (18, 15.5), (19.5, 20), (15, 17), (10.5, 20), (12, 15.5),
                  (8.5, 12.5), (13, 12.5)]), (250, 230, 230, 255)),
        (rounded(30, 6, 80, 9, 1.5), DARK),
        (rounded(30, 12.5, 72, 15.5, 1.5), (60, 60, 90, 255)),
        (rounded(30, 19, 62, 22, 1.5), (90, 90, 120, 255)),
    ]
    return render(87, 28, shapes)


def arrow(pointing_left, colour):
    if pointing_left:
        points = [(2, 12), (11, 4), (11, 8.5), (22, 8.5), (22, 15.5), (11, 15.5), (11, 20)]
    else:
        points = [(22, 12), (13, 4), (13, 8.5), (2, 8.5), (2, 15.5), (13, 15.5), (13, 20)]
    outline = [(x, y) for x, y in points]
    return render(24, 24, [(polygon(outline), DARK), (polygon(shrink(outline, 1.1)), colour)])


def shrink(points, amount):
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    result = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy) or 1
        result.append((x - dx / d * amount, y - dy / d * amount))
    return result


def envelope_shapes(x0, y0, x1, y1, paper, flap_open=False):
    mid = (x0 + x1) / 2
    shapes = [(rect(x0, y0, x1, y1), DARK), (rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1), paper)]
    if flap_open:
        shapes.append((polygon([(x0, y0), (mid, y0 - (y1 - y0) * 0.45), (x1, y0)]), DARK))
        shapes.append((polygon([(x0 + 1.5, y0), (mid, y0 - (y1 - y0) * 0.45 + 1.5), (x1 - 1.5, y0)]), paper))
        shapes.append((any_of(line(x0 + 1, y1 - 1, mid, y0 + (y1 - y0) * 0.45, 1),
                              line(x1 - 1, y1 - 1, mid, y0 + (y1 - y0) * 0.45, 1)), DARK))
    else:
        shapes.append((any_of(line(x0 + 1, y0 + 1, mid, y0 + (y1 - y0) * 0.55, 1),
                              line(x1 - 1, y0 + 1, mid, y0 + (y1 - y0) * 0.55, 1)), DARK))
    return shapes


def check(x0, y0, scale, colour, width=2.4):
    return (any_of(line(x0, y0 + 4 * scale, x0 + 3 * scale, y0 + 7 * scale, width),
                   line(x0 + 3 * scale, y0 + 7 * scale, x0 + 9 * scale, y0, width)), colour)


def cross(cx, cy, half, colour, width=2.4):
    return (any_of(line(cx - half, cy - half, cx + half, cy + half, width),
                   line(cx - half, cy + half, cx + half, cy - half, width)), colour)


def doc_state(frame):
    """32 x 28: the envelope with a mark for each stored state 1 to 7."""
    paper = (250, 248, 232, 255)
    shapes = envelope_shapes(2, 8, 26, 24, paper)
    if frame == 0:  # under preparation: a pencil
        shapes += [(line(18, 22, 29, 5, 3.2), (230, 170, 30, 255)), (line(17.2, 23.5, 18.4, 21.5, 1.6), DARK)]
    elif frame == 1:  # sealed: a red seal
        shapes += [(circle(24, 20, 6), (178, 34, 34, 255)), (ring(24, 20, 4, 3), (240, 190, 190, 255))]
    elif frame == 2:  # under distribution: blue arrows going out
        shapes += [(polygon([(20, 3), (30, 8), (20, 13)]), (40, 100, 200, 255)),
                   (polygon([(20, 14), (30, 19), (20, 24)]), (40, 100, 200, 255))]
    elif frame == 3:  # rejected: red cross
        shapes += [(circle(24, 20, 6.5), WHITE), cross(24, 20, 4, (200, 20, 20, 255), 2.6)]
    elif frame == 4:  # final: green check
        shapes += [(circle(24, 19, 7), WHITE), check(19.5, 15, 1.0, (20, 150, 40, 255))]
    elif frame == 5:  # executed: two green checks
        shapes += [(rounded(14, 12, 31, 27, 3), WHITE), check(15, 15, 0.8, (20, 150, 40, 255), 2),
                   check(21, 15, 0.8, (20, 150, 40, 255), 2)]
    else:  # invited to sign: a purple pen nib
        shapes += [(polygon([(24, 4), (30, 16), (24, 27), (18, 16)]), (120, 50, 160, 255)),
                   (circle(24, 16, 1.6), WHITE)]
    return render(32, 28, shapes)


def flow_icon(code):
    """24 x 24 icons of the journal's addressee flow, by flow code."""
    paper = (250, 248, 232, 255)
    if code == 0:  # refused
        return render(24, 24, [(circle(12, 12, 10.5), (180, 20, 20, 255)), (circle(12, 12, 8.5), WHITE),
                               cross(12, 12, 4.5, (180, 20, 20, 255), 2.8)])
    if code == 1:  # addressed, waiting
        return render(24, 24, envelope_shapes(2, 6, 22, 19, paper))
    if code == 11:  # undeliverable
        return render(24, 24, [(polygon([(12, 2), (23, 21), (1, 21)]), DARK),
                               (polygon([(12, 4.5), (20.8, 19.8), (3.2, 19.8)]), (245, 160, 30, 255)),
                               (rect(11, 8.5, 13, 14.5), DARK), (circle(12, 17, 1.2), DARK)])
    if code == 12:  # accepted
        return render(24, 24, envelope_shapes(1, 5, 19, 17, paper) + [(circle(17, 17, 6.5), (40, 100, 200, 255)),
                                                                       check(13.2, 14, 0.8, WHITE, 2)])
    if code == 3:  # opened
        return render(24, 24, envelope_shapes(2, 10, 22, 22, paper, flap_open=True))
    if code == 13:  # opened, still to sign
        return render(24, 24, envelope_shapes(1, 10, 19, 22, paper, flap_open=True)
                      + [(line(12, 21, 22, 3, 3), (230, 170, 30, 255)), (line(11.3, 22.4, 12.4, 20.3, 1.5), DARK)])
    if code == 4:  # signed
        return render(24, 24, [(circle(12, 12, 10.5), (20, 140, 40, 255)), check(6.5, 7.5, 1.1, WHITE, 2.6)])
    raise ValueError(code)


PICTURES = [
    ("logo", logo),
    ("journalArrowFirst", lambda: arrow(True, (220, 90, 80, 255))),
    ("journalArrow", lambda: arrow(False, (90, 170, 90, 255))),
] + [("docState%d" % frame, (lambda f: lambda: doc_state(f))(frame)) for frame in range(7)] + [
    ("flowIcon%d" % code, (lambda c: lambda: flow_icon(c))(code)) for code in (0, 1, 11, 12, 3, 13, 4)
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = ["// Generated by make_built_in_images.py: do not edit.", "",
           '#include "views/images/BuiltInImageData.h"', "", "namespace BuiltInImageData", "{"]
    for name, draw in PICTURES:
        data = draw()
        out.append("const unsigned char %sPng[] = {" % name)
        for i in range(0, len(data), 20):
            out.append("    " + ", ".join("%d" % b for b in data[i:i + 20]) + ",")
        out.append("};")
        out.append("const int %sPngSize = %d;" % (name, len(data)))
        out.append("")
    out.append("} // namespace BuiltInImageData")
    target = os.path.join(here, "BuiltInImageData.cpp")
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", target], check=True)


if __name__ == "__main__":
    main()
