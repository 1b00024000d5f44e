#!/usr/bin/python3
"""Draws the tuffbaby clip: a baby in sunglasses dancing on the spot, 55 frames of 72 x 36
cells in tone levels 1 (dark) to 5 (light), "." where the figure is not. Writes the zlib
stream in base64 as a C++ header. Run from the repository root:
    /usr/bin/python3 lumorance/tuffclip/draw.py > lumorance/tuffclip/clip.h
"""

import base64
import math
import sys
import zlib

FRAMES, ROWS, COLS = 55, 36, 72
# Pixel space is square: a cell is one unit wide and two tall.
LIGHT = (-0.45, -0.6, 0.66)
LN = math.sqrt(sum(c * c for c in LIGHT))
LIGHT = tuple(c / LN for c in LIGHT)


def shade(nx, ny, nz, low, high):
    b = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
    return low + min(high - low, int(b * (high - low + 1)))


class Ellipse:
    def __init__(self, cx, cy, rx, ry, low=2, high=5, outline=1.2):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.low, self.high, self.outline = low, high, outline

    def level(self, x, y):
        u, v = (x - self.cx) / self.rx, (y - self.cy) / self.ry
        d2 = u * u + v * v
        if d2 > 1:
            return None
        # The rim is drawn dark so that shapes read against each other.
        edge = 1 - self.outline / min(self.rx, self.ry)
        if d2 > edge * edge:
            return 1
        return shade(u, v, math.sqrt(1 - d2), self.low, self.high)


class Limb:
    """A capsule from (ax, ay) to (bx, by) of radius r."""

    def __init__(self, ax, ay, bx, by, r, low=2, high=5):
        self.a, self.b, self.r = (ax, ay), (bx, by), r
        self.low, self.high = low, high

    def level(self, x, y):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / max(1e-9, dx * dx + dy * dy)
        t = min(1.0, max(0.0, t))
        px, py = x - (ax + t * dx), y - (ay + t * dy)
        d = math.hypot(px, py)
        if d > self.r:
            return None
        if d > self.r - 1.1:
            return 1
        w = d / self.r
        return shade(px / max(d, 1e-9) * w, py / max(d, 1e-9) * w, math.sqrt(1 - w * w), self.low, self.high)


class Box:
    def __init__(self, x0, y0, x1, y1, lvl):
        self.x0, self.y0, self.x1, self.y1, self.lvl = x0, y0, x1, y1, lvl

    def level(self, x, y):
        return self.lvl if self.x0 <= x <= self.x1 and self.y0 <= y <= self.y1 else None


class Clip:
    """Keeps only the part of a shape inside a box, for the diaper over the belly."""

    def __init__(self, shape, y0, remap):
        self.shape, self.y0, self.remap = shape, y0, remap

    def level(self, x, y):
        if y < self.y0:
            return None
        l = self.shape.level(x, y)
        return None if l is None else self.remap.get(l, l)


def figure(f):
    p = 2 * math.pi * f / FRAMES
    bob = 2.2 * math.sin(2 * p)            # two bounces per loop
    sway = 3.0 * math.sin(p)
    cx = 36 + sway
    head_y, body_y = 21 + bob, 45 + bob
    shapes = []
    # The shadow on the floor shrinks as the baby rises.
    shapes.append(Ellipse(36, 68.5, 16 - bob, 2.4, low=1, high=1, outline=0))
    # Legs, stepping in turn.
    lift_l, lift_r = max(0.0, math.sin(2 * p)) * 4, max(0.0, -math.sin(2 * p)) * 4
    for side, lift in ((-1, lift_l), (1, lift_r)):
        hip = (cx + 6 * side, 53 + bob)
        foot = (36 + 9 * side, 64 - lift)
        shapes.append(Limb(hip[0], hip[1], foot[0], foot[1], 4.2))
        shapes.append(Ellipse(foot[0] + 2.5 * side, foot[1] + 1.5, 5, 2.8))
    # Body and diaper.
    body = Ellipse(cx, body_y, 11.5, 12.5)
    shapes.append(body)
    shapes.append(Clip(Ellipse(cx, body_y, 11.5, 12.5, low=4, high=5), body_y + 3, {2: 4, 3: 4}))
    shapes.append(Box(cx - 9, body_y + 2.6, cx + 9, body_y + 3.4, 1))  # the diaper's waistband
    # Arms pumping in turn; the hands are fists.
    for side, phase in ((-1, 0.0), (1, math.pi)):
        a = -1.1 + 2.3 * (0.5 + 0.5 * math.sin(2 * p + phase))  # radians above the horizontal
        sx, sy = cx + 9.5 * side, 38 + bob
        ex, ey = sx + side * 9 * math.cos(a), sy - 9 * math.sin(a)
        shapes.append(Limb(sx, sy, ex, ey, 3.6))
        shapes.append(Ellipse(ex + side * 1.5, ey - 1, 3.6, 3.6))
    # Ears, head, a curl of hair.
    tilt = 0.6 * math.sin(p + 0.5)
    hx = cx + tilt
    for side in (-1, 1):
        shapes.append(Ellipse(hx + 13 * side, head_y + 1, 3.2, 4))
    shapes.append(Ellipse(hx, head_y, 13.5, 13))
    shapes.append(Limb(hx - 1, head_y - 12.5, hx + 2.5, head_y - 15.5, 1.6, low=1, high=2))
    # Sunglasses: two lenses and the bridge, with a glint that moves with the bounce.
    gy = head_y - 1.5
    for side in (-1, 1):
        shapes.append(Box(hx + side * 1.5 if side > 0 else hx - 10.5, gy - 2.5,
                          hx + 10.5 if side > 0 else hx - 1.5, gy + 2.5, 1))
    shapes.append(Box(hx - 1.5, gy - 1.5, hx + 1.5, gy - 0.5, 1))
    glint = 3 + 3 * math.sin(2 * p)
    shapes.append(Box(hx - 10 + glint, gy - 2, hx - 9 + glint, gy - 1, 5))
    # A smirk.
    shapes.append(Limb(hx - 2.5, head_y + 6.2, hx + 4.5, head_y + 5.2, 0.9, low=1, high=1))
    return shapes


def render(f):
    shapes = figure(f)
    rows = []
    for r in range(ROWS):
        line = []
        for c in range(COLS):
            x, y = c + 0.5, 2 * r + 1.0
            lvl = None
            for s in shapes:
                l = s.level(x, y)
                if l is not None:
                    lvl = l
            line.append("." if lvl is None else str(max(1, min(5, lvl))))
        rows.append("".join(line))
    return rows


def main():
    frames = [render(f) for f in range(FRAMES)]
    data = "".join("".join(rows) for rows in frames).encode()
    assert len(data) == FRAMES * ROWS * COLS
    if len(sys.argv) > 1 and sys.argv[1] == "--show":
        for rows in frames[: int(sys.argv[2]) if len(sys.argv) > 2 else 1]:
            print("\n".join(rows))
            print()
        return
    text = base64.b64encode(zlib.compress(data, 9)).decode()
    out = sys.stdout
    out.write("#pragma once\n\n")
    out.write("// Generated by lumorance/tuffclip/draw.py: the tuffbaby clip, 55 frames of 72 x 36\n")
    out.write("// tone levels, as base64 of a zlib stream. Do not edit by hand.\n\n")
    out.write("namespace lumorance {\n\n")
    out.write("inline constexpr char tuffFrameData[] =\n")
    for i in range(0, len(text), 96):
        out.write('    "%s"%s\n' % (text[i:i + 96], ";" if i + 96 >= len(text) else ""))
    out.write("\n}  // namespace lumorance\n")


main()
