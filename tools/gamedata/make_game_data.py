#!/usr/bin/env python3
"""Makes the game's pictures and sounds in game/Data/ and checks them.

    python3 tools/gamedata/make_game_data.py          # make everything, then check
    python3 tools/gamedata/make_game_data.py --check  # only check what is there

Pictures (PNG) and the short effects (WAV) come from the standard library
alone; the music is synthesised here as PCM and encoded by `lame` (Debian
package "lame"), which only this script needs: the files it makes are kept in
the repository, so neither the build nor the tests run it.

Everything is drawn and composed in code with fixed seeds, so every run gives
the same bytes.  The game's logic puts rules on the data, which the check at
the end enforces:
  - black (0,0,0) is the transparent colour of pictures drawn with
    transparency, so no visible pixel of those may turn black in the 16-bit
    screen format (R < 8, G < 4 and B < 8 all at once);
  - a pure red pixel under the player raises the alarm (the beams are pure
    red), so the red channel stays at or below 240 in every picture;
  - the sizes the game cuts and places the pictures by;
  - plain RIFF/WAVE PCM 16-bit and constant-bit-rate MPEG-1 Layer III.
"""

import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

MAX_RED = 240

# ---------------------------------------------------------------------------
# Deterministic random numbers (xorshift32), independent of Python's version.


class Rng:
    def __init__(self, seed):
        self.state = (seed * 2654435761) & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n

    def unit(self):
        return self.next() / 4294967296.0


# ---------------------------------------------------------------------------
# PNG files: 8-bit RGB, one adaptive filter per row.


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev):
    n = len(row)
    if kind == 0:
        return row
    out = bytearray(n)
    for i in range(n):
        a = row[i - 3] if i >= 3 else 0
        b = prev[i]
        c = prev[i - 3] if i >= 3 else 0
        if kind == 1:
            p = a
        elif kind == 2:
            p = b
        elif kind == 3:
            p = (a + b) >> 1
        else:
            p = paeth(a, b, c)
        out[i] = (row[i] - p) & 0xFF
    return bytes(out)


def encode_png(width, height, rgb):
    stride = width * 3
    raw = bytearray()
    prev = bytes(stride)
    for y in range(height):
        row = bytes(rgb[y * stride:(y + 1) * stride])
        # The usual heuristic: the filter whose output has the smallest sum of
        # magnitudes; a flat row stays unfiltered.
        best = None
        for kind in range(5):
            f = filter_row(kind, row, prev)
            score = sum(v if v < 128 else 256 - v for v in f)
            if best is None or score < best[0]:
                best = (score, kind, f)
            if score == 0:
                break
        raw.append(best[1])
        raw += best[2]
        prev = row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + png_chunk(b"IEND", b""))


def decode_png(data):
    """Reads back what encode_png writes (8-bit RGB, no interlace)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    pos, idat, header = 8, bytearray(), None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError("bad CRC in %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 2 or interlace != 0:
        raise ValueError("not 8-bit RGB without interlace (depth %d, colour type %d)" % (depth, colour))
    raw = zlib.decompress(bytes(idat))
    stride = width * 3
    out = bytearray(stride * height)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            p = (0, a, b, (a + b) >> 1, paeth(a, b, c))[kind]
            row[i] = (row[i] + p) & 0xFF
        out[y * stride:(y + 1) * stride] = row
        prev = row
    return width, height, out


# ---------------------------------------------------------------------------
# A picture in memory.


def clamp8(v):
    v = int(round(v))
    return 0 if v < 0 else 255 if v > 255 else v


def mix(c1, c2, t):
    return tuple(clamp8(a + (b - a) * t) for a, b in zip(c1, c2))


def shade(c, f):
    return tuple(clamp8(v * f) for v in c)


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0)):
        self.w, self.h = width, height
        self.px = bytearray(bytes(fill) * (width * height))

    def get(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            assert len(c) == 3, c
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(c)

    def blend(self, x, y, c, a):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            self.set(x, y, mix(self.get(x, y), c, min(a, 1.0)))

    def rect(self, x0, y0, w, h, c):
        for y in range(max(0, y0), min(self.h, y0 + h)):
            x1, x2 = max(0, x0), min(self.w, x0 + w)
            if x2 > x1:
                i = (y * self.w + x1) * 3
                self.px[i:i + (x2 - x1) * 3] = bytes(c) * (x2 - x1)

    def disc(self, cx, cy, r, c, a=1.0):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                cover = max(0.0, min(1.0, r - d + 0.5))
                if cover > 0:
                    self.blend(x, y, c, a * cover)

    def paste(self, other, x0, y0, transparent=True):
        for y in range(other.h):
            for x in range(other.w):
                c = other.get(x, y)
                if not (transparent and c == (0, 0, 0)):
                    self.set(x0 + x, y0 + y, c)

    def mirrored(self):
        out = Canvas(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                out.set(self.w - 1 - x, y, self.get(x, y))
        return out

    def png(self):
        return encode_png(self.w, self.h, self.px)


def from_art(rows, palette, scale=1):
    """A picture from rows of palette letters; '.' is transparent."""
    width = len(rows[0])
    for r in rows:
        assert len(r) == width, "ragged art row %r" % r
    out = Canvas(width * scale, len(rows) * scale)
    for y, r in enumerate(rows):
        for x, ch in enumerate(r):
            if ch != ".":
                out.rect(x * scale, y * scale, scale, scale, palette[ch])
    return out


# ---------------------------------------------------------------------------
# The pixel font for the titles drawn into the pictures (5 x 7 cells).

FONT = {
    "A": ".###.|#...#|#...#|#####|#...#|#...#|#...#",
    "B": "####.|#...#|#...#|####.|#...#|#...#|####.",
    "C": ".###.|#...#|#....|#....|#....|#...#|.###.",
    "D": "####.|#...#|#...#|#...#|#...#|#...#|####.",
    "E": "#####|#....|#....|####.|#....|#....|#####",
    "F": "#####|#....|#....|####.|#....|#....|#....",
    "G": ".###.|#...#|#....|#.###|#...#|#...#|.####",
    "H": "#...#|#...#|#...#|#####|#...#|#...#|#...#",
    "I": ".###.|..#..|..#..|..#..|..#..|..#..|.###.",
    "J": "..###|...#.|...#.|...#.|...#.|#..#.|.##..",
    "K": "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#",
    "L": "#....|#....|#....|#....|#....|#....|#####",
    "M": "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#",
    "N": "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#",
    "O": ".###.|#...#|#...#|#...#|#...#|#...#|.###.",
    "P": "####.|#...#|#...#|####.|#....|#....|#....",
    "Q": ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#",
    "R": "####.|#...#|#...#|####.|#.#..|#..#.|#...#",
    "S": ".####|#....|#....|.###.|....#|....#|####.",
    "T": "#####|..#..|..#..|..#..|..#..|..#..|..#..",
    "U": "#...#|#...#|#...#|#...#|#...#|#...#|.###.",
    "V": "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",
    "W": "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.",
    "X": "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",
    "Y": "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..",
    "Z": "#####|....#|...#.|..#..|.#...|#....|#####",
    "0": ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.",
    "1": "..#..|.##..|..#..|..#..|..#..|..#..|.###.",
    "2": ".###.|#...#|....#|...#.|..#..|.#...|#####",
    "3": "#####|...#.|..#..|...#.|....#|#...#|.###.",
    "4": "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.",
    "5": "#####|#....|####.|....#|....#|#...#|.###.",
    "6": "..##.|.#...|#....|####.|#...#|#...#|.###.",
    "7": "#####|....#|...#.|..#..|.#...|.#...|.#...",
    "8": ".###.|#...#|#...#|.###.|#...#|#...#|.###.",
    "9": ".###.|#...#|#...#|.####|....#|...#.|.##..",
    "!": "..#..|..#..|..#..|..#..|..#..|.....|..#..",
    "?": ".###.|#...#|....#|...#.|..#..|.....|..#..",
    "-": ".....|.....|.....|.###.|.....|.....|.....",
    ".": ".....|.....|.....|.....|.....|.##..|.##..",
    ":": ".....|.##..|.##..|.....|.##..|.##..|.....",
    "'": "..#..|..#..|.#...|.....|.....|.....|.....",
    " ": ".....|.....|.....|.....|.....|.....|.....",
}


def text_mask(text, scale, spacing=1):
    """The set of (x, y) pixels of a text at a scale, origin at its top left."""
    cells = set()
    for i, ch in enumerate(text):
        rows = FONT[ch].split("|")
        for gy, r in enumerate(rows):
            for gx, v in enumerate(r):
                if v == "#":
                    ox = (i * (5 + spacing) + gx) * scale
                    for dy in range(scale):
                        for dx in range(scale):
                            cells.add((ox + dx, gy * scale + dy))
    return cells


def text_width(text, scale, spacing=1):
    return (len(text) * (5 + spacing) - spacing) * scale


def dilate(mask, radius):
    out = set()
    offsets = [(dx, dy) for dy in range(-radius, radius + 1) for dx in range(-radius, radius + 1)
               if dx * dx + dy * dy <= radius * radius + radius]
    for (x, y) in mask:
        for dx, dy in offsets:
            out.add((x + dx, y + dy))
    return out


def draw_text(cv, text, x0, y0, scale, top, bottom, outline, outline_r=2, shadow=None, spacing=1):
    """Text with a vertical colour ramp, an outline and an optional drop shadow."""
    mask = text_mask(text, scale, spacing)
    height = 7 * scale
    ring = dilate(mask, outline_r)
    if shadow:
        off, colour = shadow
        for (x, y) in ring:
            cv.set(x0 + x + off, y0 + y + off, colour)
    for (x, y) in ring:
        cv.set(x0 + x, y0 + y, outline)
    for (x, y) in mask:
        t = y / max(1, height - 1)
        c = mix(top, bottom, t)
        # A lighter rim on the top edge of every stroke gives the letters depth.
        if (x, y - max(1, scale // 3)) not in mask:
            c = mix(c, (240, 240, 240), 0.35)
        cv.set(x0 + x, y0 + y, c)


# ---------------------------------------------------------------------------
# Sprites. The figures are drawn as 16 x 16 pixel art shown at twice the size.

OUTLINE = (26, 22, 40)

PLAYER_PALETTE = {
    "o": OUTLINE, "L": (112, 142, 228), "H": (62, 86, 178), "h": (42, 56, 126),
    "s": (236, 198, 156), "S": (200, 150, 112), "e": OUTLINE,
    "b": (222, 130, 44), "B": (240, 180, 86), "g": (120, 72, 40),
    "p": (78, 72, 132), "P": (54, 50, 98), "f": (140, 88, 52),
}

PLAYER_HEAD = [
    "................",
    ".....oooooo.....",
    "....oLLLHHHo....",
    "...oLLHHHHHHo...",
    "...oLHHHHsssso..",
    "...oHHHHssseso..",
    "...ohHHHsssSso..",
    "....ohhhhSSo....",
]

# Facing right: the two strides and the upright passing pose between them.
PLAYER_BODIES = [
    [".....obbbBbo....",
     "....obbBBBbbo...",
     "...osbbBBBbbo...",
     "....oggggggbo...",
     "....oppppppo....",
     "...oPPo.oppo....",
     "..oPPo...oppo...",
     "..off.....offo.."],
    [".....obbbBbo....",
     "....obbBBBbbo...",
     "....obbBBBbbso..",
     "....oggggggbo...",
     ".....opppppo....",
     ".....oPPoppo....",
     ".....oPPoppo....",
     ".....offoffo...."],
    [".....obbbBbo....",
     "....obbBBBbbo...",
     "....obbBBBbbbso.",
     "....oggggggbo...",
     "....oppppppo....",
     "...oppo.oPPo....",
     "..oppo...oPPo...",
     "..off.....offo.."],
]


def make_player():
    """Six 32 x 32 cells, 3 across and 2 down: walking left, then right."""
    sheet = Canvas(96, 64)
    for frame, body in enumerate(PLAYER_BODIES):
        art = from_art(PLAYER_HEAD + body, PLAYER_PALETTE, 2)
        cell = Canvas(32, 32)
        # The upright pose stands a pixel taller than the strides.
        cell.paste(art, 0, -1 if frame == 1 else 0)
        sheet.paste(cell, 32 * frame, 32)
        sheet.paste(cell.mirrored(), 32 * frame, 0)
    return sheet


DRONE_PALETTE = {
    "o": (30, 30, 48), "M": (138, 150, 182), "m": (92, 100, 134), "l": (198, 208, 230),
    "R": (168, 178, 204), "W": (240, 240, 214),
}

DRONE_BODY = [
    "................",
    "................",
    ".......oo.......",
    ".....oooooo.....",
    "...ooMMMMMMoo...",
    "..oMMllllllMMo..",
    ".oMMmoooooomMMo.",
    ".oMmoyYYYYyomMo.",
    "oMMmoYWWYYYomMMo",
    "oMMmoYWYYYYomMMo",
    ".oMmoyYYYYyomMo.",
    ".oMMmoooooomMMo.",
    "..oMMmmmmmmMMo..",
    "...ooMMMMMMoo...",
    ".....oooooo.....",
    "................",
]

DRONE_ROTORS = ["..RRRRRRRRRRRR..", "...RRRRRRRRRR...", ".....RRRRRR.....",
                "......RRRR......", ".......RR......."]


def make_enemy():
    """The hovering sentry (5 cells) and its shadow on the ground (5 cells)."""
    body_sheet, shadow_sheet = Canvas(160, 32), Canvas(160, 32)
    for frame in range(5):
        palette = dict(DRONE_PALETTE)
        glow = frame / 4.0
        palette["Y"] = mix((236, 176, 60), (240, 226, 128), glow)
        palette["y"] = mix((190, 110, 34), (224, 156, 52), glow)
        art = list(DRONE_BODY)
        art[1] = DRONE_ROTORS[frame]
        cell = from_art(art, palette, 2)
        # It rises as the cycle goes on; the shadow 25 pixels lower shrinks.
        body_sheet.paste(cell, 32 * frame, 2 - frame)
        shadow = Canvas(32, 32)
        rx, ry = 11.5 - 1.2 * frame, 3.2 - 0.3 * frame
        for y in range(32):
            for x in range(32):
                d = ((x + 0.5 - 16) / rx) ** 2 + ((y + 0.5 - 9) / ry) ** 2
                if d <= 1.0:
                    shadow.set(x, y, (24, 28, 40) if d < 0.45 else (36, 40, 56))
        shadow_sheet.paste(shadow, 32 * frame, 0)
    return body_sheet, shadow_sheet


HOUND_PALETTE = {
    "o": (36, 22, 26), "F": (176, 104, 56), "f": (228, 192, 140), "E": (120, 62, 50),
    "Y": (240, 222, 72), "k": (44, 20, 26), "n": (46, 30, 38), "t": (236, 236, 230),
    "m": (112, 30, 42),
}

HOUND_HEAD = [
    "................",
    ".oo..........oo.",
    ".oEo........oEo.",
    ".oEEooooooooEEo.",
    "..oFFFFFFFFFFo..",
    ".oFFFFFFFFFFFFo.",
    ".oFooFFFFFFooFo.",
    ".oFYkoFFFFokYFo.",
    ".oFFFFFFFFFFFFo.",
    ".oFFFffnnffFFFo.",
]

HOUND_FRAMES = [
    ["..oFffffffffFo..",
     "..oFftmmmmtfFo..",
     "...oFFffffFFo...",
     "..oFoFFFFFFoFo..",
     "...oo.oooo.oFo..",
     "............oo.."],
    ["..oFfftfftffFo..",
     "..oFfmmmmmmfFo..",
     "...oFFmmmmFFo...",
     "..oFoFFFFFFoFo..",
     "..oFo.oooo.oFo..",
     "..oo........oo.."],
    ["..oFffffffffFo..",
     "..oFftmmmmtfFo..",
     "...oFFffffFFo...",
     "..oFoFFFFFFoFo..",
     "..oFo.oooo.oo...",
     "..oo............"],
]


def make_prowler():
    """The watchdog let loose by an alarm: 3 cells of its trot."""
    sheet = Canvas(96, 32)
    for frame, rows in enumerate(HOUND_FRAMES):
        sheet.paste(from_art(HOUND_HEAD + rows, HOUND_PALETTE, 2), 32 * frame, 0)
    return sheet


def make_shade():
    """A drifting cloud of dark smoke, 64 x 64, that the beams cannot pierce."""
    sheet = Canvas(320, 64)
    puffs = [(32, 34, 18), (20, 30, 12), (44, 28, 13), (26, 44, 12), (40, 44, 13), (32, 20, 12),
             (14, 40, 8), (51, 39, 9), (22, 18, 8), (44, 17, 8)]
    for frame in range(5):
        cell = Canvas(64, 64)
        phase = frame * 2 * math.pi / 8

        def depth(x, y):
            best = -99.0
            for i, (cx, cy, r) in enumerate(puffs):
                rr = r + 1.6 * math.sin(phase + i * 1.7)
                best = max(best, rr - math.hypot(x + 0.5 - cx, y + 0.5 - cy))
            return best

        for y in range(64):
            for x in range(64):
                d = depth(x, y)
                if d < 0:
                    continue
                lit = depth(x - 2, y - 3) - d  # brighter where the puff faces the upper left
                if d < 1.2:
                    c = (58, 50, 88)
                elif lit < -0.8:
                    c = (76, 66, 112)
                elif d < 5:
                    c = (48, 40, 74)
                else:
                    c = (38, 32, 60)
                cell.set(x, y, c)
        # Two pale eyes that close once in the cycle.
        for ex in (25, 39):
            if frame == 4:
                cell.rect(ex - 3, 31, 6, 1, (132, 122, 180))
            else:
                for y in range(28, 35):
                    for x in range(ex - 3, ex + 3):
                        if ((x + 0.5 - ex) / 2.6) ** 2 + ((y + 0.5 - 31.5) / 3.4) ** 2 <= 1:
                            cell.set(x, y, (150, 140, 200))
                cell.set(ex, 30, (214, 210, 240))
        sheet.paste(cell, 64 * frame, 0)
    return sheet


HOUSE_ART = [
    "......oooo......",
    ".....oRRRRo.....",
    "....oRRRRRRo....",
    "...oRRRRRRRRo...",
    "..oRRRRRRRRRRo..",
    ".orrrrrrrrrrrro.",
    "oooooooooooooooo",
    ".oWWWWWWWWWWWWo.",
    ".oWggWWWWWWggWo.",
    ".oWggWWddWWggWo.",
    ".oWWWWdDDdWWWWo.",
    ".oWWWWdDDdWWWWo.",
    ".owwwwdDkdwwwwo.",
    ".owwwwdDDdwwwwo.",
    "oooooooooooooooo",
    "......ssss......",
]


def make_house(roof, roof_dark, wall, wall_dark, window, door):
    palette = {"o": (40, 28, 34), "R": roof, "r": roof_dark, "W": wall, "w": wall_dark,
               "g": window, "d": shade(door, 0.7), "D": door, "k": (230, 200, 80),
               "s": (150, 146, 140)}
    return from_art(HOUSE_ART, palette, 2)


# ---------------------------------------------------------------------------
# Map tiles and grounds.


def make_rock():
    """Level I wall: a grey boulder filling its cell."""
    rng = Rng(11)
    cv = Canvas(32, 32)

    def inside(x, y):
        if not (0 <= x < 32 and 0 <= y < 32):
            return False
        nx, ny = (x + 0.5 - 16) / 15.2, (y + 0.5 - 16.5) / 14.6
        ang = math.atan2(ny, nx)
        wobble = 1 + 0.05 * math.sin(3 * ang + 1) + 0.03 * math.sin(7 * ang)
        return abs(nx) ** 2.6 + abs(ny) ** 2.6 <= wobble

    for y in range(32):
        for x in range(32):
            if not inside(x, y):
                continue
            edge = not all(inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            if edge:
                cv.set(x, y, (40, 40, 50))
                continue
            light = -(x - 16) * 0.6 - (y - 16) * 0.8
            level = light / 14 + (rng.unit() - 0.5) * 0.5
            if level > 0.9:
                c = (178, 180, 188)
            elif level > 0.1:
                c = (142, 144, 154)
            elif level > -0.8:
                c = (112, 114, 126)
            else:
                c = (84, 86, 100)
            cv.set(x, y, c)
    # A crack and a few specks of moss.
    for x, y in ((9, 12), (10, 13), (11, 13), (12, 14), (13, 15), (13, 16), (20, 21), (21, 21), (22, 22)):
        cv.set(x, y, (62, 62, 76))
    for x, y in ((7, 22), (8, 22), (8, 23), (24, 9), (25, 9)):
        cv.set(x, y, (90, 130, 70))
    return cv


def make_brick():
    """Level II wall: red brick, with its top course lit."""
    rng = Rng(22)
    cv = Canvas(32, 32)
    mortar = (150, 142, 126)
    for y in range(32):
        course = y // 8
        offset = 8 if course % 2 else 0
        for x in range(32):
            bx = (x + offset) % 16
            by = y % 8
            if by == 7 or bx == 15:
                c = mortar
            else:
                brick = (course * 2 + (x + offset) // 16) % 3
                base = [(170, 72, 52), (158, 64, 48), (182, 84, 60)][brick]
                if by == 0 or bx == 0:
                    c = mix(base, (232, 150, 110), 0.35)
                elif by == 6 or bx == 14:
                    c = shade(base, 0.72)
                else:
                    c = shade(base, 0.94 + 0.12 * rng.unit())
            if y >= 30:
                c = shade(c, 0.6)
            cv.set(x, y, c)
    return cv


def make_paving():
    """Level II ground: a tile of four worn grey-blue flagstones."""
    rng = Rng(33)
    cv = Canvas(32, 32)
    tints = [(100, 106, 122), (94, 100, 116), (104, 108, 120), (96, 102, 120)]
    for y in range(32):
        for x in range(32):
            sx, sy = x % 16, y % 16
            base = tints[(y // 16) * 2 + x // 16]
            if sx == 15 or sy == 15:
                c = (70, 74, 88)
            elif sx == 0 or sy == 0:
                c = mix(base, (150, 156, 172), 0.45)
            elif sx == 14 or sy == 14:
                c = shade(base, 0.82)
            else:
                c = base if rng.below(7) else shade(base, 0.9)
            cv.set(x, y, c)
    return cv


def scatter_tufts(cv, rng, count, colours):
    for _ in range(count):
        x, y = rng.below(cv.w), rng.below(cv.h)
        c = colours[rng.below(len(colours))]
        # A small tuft of three blades.
        for dx, dy in ((0, 0), (-1, -1), (1, -1), (0, -2), (-2, -2), (2, -2)):
            if dy > -2 or rng.below(2):
                cv.set(x + dx, y + dy, c)


def make_meadow():
    """Level I ground: a lawn in broad mown stripes with tufts and flowers."""
    rng = Rng(44)
    cv = Canvas(640, 480)
    for band in range(0, 480, 32):
        cv.rect(0, band, 640, 32, (70, 132, 58) if (band // 32) % 2 == 0 else (76, 140, 62))
    scatter_tufts(cv, rng, 1400, [(56, 112, 48), (92, 158, 72), (62, 122, 52)])
    for _ in range(70):
        x, y = 2 + rng.below(636), 2 + rng.below(476)
        petal = [(236, 236, 226), (236, 214, 90), (226, 150, 196)][rng.below(3)]
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            cv.set(x + dx, y + dy, petal)
        cv.set(x, y, (236, 190, 60))
    # A few bare patches of earth.
    for _ in range(9):
        cx, cy = 40 + rng.below(560), 40 + rng.below(400)
        for i in range(5):
            cv.disc(cx + rng.below(24) - 12, cy + rng.below(14) - 7, 5 + rng.below(5), (122, 106, 70))
    return cv


def make_night_ground():
    """Level III ground: a lawn by night; its walls are hidden in the dark."""
    rng = Rng(55)
    cv = Canvas(640, 480, (26, 38, 60))
    scatter_tufts(cv, rng, 1300, [(34, 50, 76), (20, 30, 50), (30, 46, 70)])
    # Moonlit glints on dew and a few fireflies.
    for _ in range(160):
        cv.set(rng.below(640), rng.below(480), (70, 92, 130))
    for _ in range(14):
        x, y = 4 + rng.below(632), 4 + rng.below(472)
        cv.disc(x + 0.5, y + 0.5, 2.2, (120, 150, 80), 0.5)
        cv.set(x, y, (210, 230, 120))
    return cv


# ---------------------------------------------------------------------------
# Full-screen pictures.


def vertical_bands(cv, y0, y1, top, bottom, band=4):
    for y in range(y0, y1, band):
        cv.rect(0, y, cv.w, min(band, y1 - y), mix(top, bottom, (y - y0) / max(1, y1 - y0 - 1)))


def stars(cv, rng, count, area, avoid=()):
    x0, y0, x1, y1 = area
    for _ in range(count):
        x, y = x0 + rng.below(x1 - x0), y0 + rng.below(y1 - y0)
        if any(ax0 <= x < ax1 and ay0 <= y < ay1 for ax0, ay0, ax1, ay1 in avoid):
            continue
        if rng.below(6) == 0:
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                cv.set(x + dx, y + dy, (120, 124, 176))
            cv.set(x, y, (236, 236, 240))
        else:
            cv.set(x, y, (150 + rng.below(60), 150 + rng.below(60), 200 + rng.below(30)))


def make_title(player, drone, hound):
    rng = Rng(66)
    cv = Canvas(640, 480)
    horizon = 262
    vertical_bands(cv, 0, horizon, (14, 16, 46), (60, 46, 102))
    title = "BEAM DODGER"
    scale = 7
    tx = (640 - text_width(title, scale)) // 2
    stars(cv, rng, 110, (0, 0, 640, 230), avoid=[(tx - 10, 40, tx + text_width(title, scale) + 10, 180)])
    # The moon and its halo.
    for r, a in ((48, 0.10), (40, 0.16)):
        cv.disc(588, 44, r, (150, 150, 200), a)
    cv.disc(588, 44, 28, (232, 228, 190))
    for cx, cy, r in ((578, 36, 6), (596, 52, 4), (592, 32, 3)):
        cv.disc(cx, cy, r, (208, 204, 168))
    # Roofs of the town against the sky, with lit windows.
    x = 0
    while x < 640:
        w = 40 + rng.below(44)
        top = 206 + rng.below(26)
        colour = (32, 26, 58) if rng.below(2) else (38, 30, 66)
        cv.rect(x, top, w, horizon - top, colour)
        peak = top - 10 - rng.below(10)
        for i in range(w):
            rise = min(i, w - 1 - i) * (top - peak) // (w // 2)
            cv.rect(x + i, top - rise, 1, rise, colour)
        for wy in range(top + 8, horizon - 8, 14):
            for wx in range(x + 6, x + w - 10, 14):
                if rng.below(3) == 0:
                    cv.rect(wx, wy, 5, 6, (236, 200, 100))
        x += w
    cv.rect(0, horizon, 640, 480 - horizon, (30, 26, 52))
    cv.rect(0, horizon, 640, 3, (50, 44, 82))
    # A sentry sweeping its searchlight over the roofs.
    sx, sy = 70, 196
    for y in range(sy, horizon + 8):
        spread = (y - sy) * 0.55
        for x in range(int(sx - 14 - spread), int(sx + 14 + spread) + 1):
            edge = min(x - (sx - 14 - spread), (sx + 14 + spread) - x)
            cv.blend(x, y, (240, 236, 170), 0.24 * min(1.0, edge / 6))
    big_drone = scaled(cell_of(drone, 0, 32), 2)
    cv.paste(big_drone, sx - 32, sy - 38)
    draw_text(cv, title, tx, 64, scale, (240, 228, 124), (232, 118, 40), (36, 20, 60), 3,
              shadow=(5, (20, 12, 40)))
    sub = "SNEAK PAST THE SEARCHLIGHTS"
    draw_text(cv, sub, (640 - text_width(sub, 2)) // 2, 150, 2, (206, 210, 240), (160, 168, 220),
              (28, 22, 56), 1)
    # The hero on the right, clear of the menu, and the watchdog by the houses.
    cv.paste(scaled(cell_of(player, 1, 32, row=1), 3), 516, 330)
    cv.paste(scaled(cell_of(hound, 1, 32), 2), 560, horizon - 58)
    return cv


def cell_of(sheet, index, size, row=0):
    out = Canvas(size, size)
    for y in range(size):
        for x in range(size):
            out.set(x, y, sheet.get(index * size + x, row * size + y))
    return out


def scaled(cv, k):
    out = Canvas(cv.w * k, cv.h * k)
    for y in range(cv.h):
        for x in range(cv.w):
            out.rect(x * k, y * k, k, k, cv.get(x, y))
    return out


def make_game_over(hound):
    cv = Canvas(640, 480)
    for y in range(0, 480, 4):
        for x in range(0, 640, 4):
            d = math.hypot((x - 320) / 320, (y - 220) / 260)
            cv.rect(x, y, 4, 4, mix((72, 18, 44), (22, 8, 24), min(1.0, round(d * 6) / 6)))
    text = "GAME OVER"
    draw_text(cv, text, (640 - text_width(text, 10)) // 2, 140, 10, (236, 222, 230), (206, 84, 116),
              (20, 6, 18), 3, shadow=(6, (12, 4, 12)))
    sub = "YOU WERE CAUGHT!"
    draw_text(cv, sub, (640 - text_width(sub, 3)) // 2, 240, 3, (226, 206, 214), (190, 160, 180),
              (20, 6, 18), 2)
    cv.paste(scaled(cell_of(hound, 1, 32), 3), 272, 300)
    return cv


TROPHY_ART = [
    "..oooooooooooo..",
    "ooGGGGGGGGGGggoo",
    "oGoGlGGGGGGGgoGo",
    "oGoGlGGGGGGGgoGo",
    "oGoGlGGGGGGGgoGo",
    ".oGoGlGGGGGggoo.",
    "..ooGlGGGGGgoo..",
    "....oGGGGGgo....",
    ".....oGGGgo.....",
    "......oGgo......",
    "......oGgo......",
    ".....oGGGgo.....",
    "....oooooooo....",
    "...obbbbbbbbo...",
    "...obbbbbbbbo...",
    "...oooooooooo...",
]


def make_ranking():
    rng = Rng(77)
    cv = Canvas(640, 480)
    vertical_bands(cv, 0, 480, (16, 20, 56), (46, 24, 72))
    stars(cv, rng, 70, (0, 0, 640, 110), avoid=[(240, 10, 520, 110)])
    draw_text(cv, "RANKING", 30, 40, 4, (240, 230, 140), (230, 158, 60), (24, 16, 40), 2,
              shadow=(3, (12, 10, 30)))
    # The panel under the table of nine scores.
    cv.rect(110, 118, 264, 290, (90, 100, 170))
    cv.rect(112, 120, 260, 286, (50, 56, 120))
    cv.rect(115, 123, 254, 280, (24, 28, 70))
    for i in range(9):
        if i % 2:
            cv.rect(115, 126 + 30 * i, 254, 28, (30, 34, 80))
    trophy = from_art(TROPHY_ART, {"o": (60, 40, 20), "G": (230, 188, 60), "g": (176, 124, 34),
                                   "l": (240, 234, 170), "b": (120, 80, 52)}, 5)
    cv.paste(trophy, 470, 220)
    cv.rect(0, 440, 640, 40, (20, 18, 46))
    cv.rect(0, 440, 640, 2, (80, 76, 150))
    return cv


def make_rank_banner():
    cv = Canvas(240, 80)
    ribbon, dark, edge = (196, 48, 72), (132, 28, 50), (40, 12, 24)
    # Folded tails behind the band, cut in a V.
    for y in range(32, 74):
        for x in range(0, 36):
            notch = abs(y - 53) // 2
            if x >= notch:
                cv.set(x, y, edge if x == notch or y in (32, 73) else dark)
                cv.set(239 - x, y, edge if x == notch or y in (32, 73) else dark)
    cv.rect(16, 20, 208, 46, edge)
    cv.rect(18, 22, 204, 42, ribbon)
    cv.rect(18, 22, 204, 4, mix(ribbon, (240, 200, 200), 0.4))
    cv.rect(18, 60, 204, 4, shade(ribbon, 0.75))
    text = "NEW RECORD!"
    draw_text(cv, text, (240 - text_width(text, 3)) // 2, 33, 3, (240, 240, 226), (240, 214, 110),
              (60, 14, 30), 1)
    # Sparkles over the band.
    for sx, sy in ((30, 8), (120, 5), (208, 10), (76, 12), (168, 11)):
        for d in range(-4, 5):
            cv.set(sx + d, sy, (240, 226, 120))
            cv.set(sx, sy + d, (240, 226, 120))
        cv.set(sx, sy, (240, 240, 230))
    return cv


# ---------------------------------------------------------------------------
# Sound: a small chip-style synthesiser (band-limited square, triangle, noise).

NOTE_INDEX = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_number(name):
    m = NOTE_INDEX[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        m += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + m


def note_freq(n):
    return 440.0 * 2 ** ((n - 69) / 12.0)


def poly_blep(t, dt):
    if t < dt:
        t /= dt
        return t + t - t * t - 1.0
    if t > 1.0 - dt:
        t = (t - 1.0) / dt
        return t * t + t + t + 1.0
    return 0.0


class Noise:
    """The 15-bit shift register of old sound chips: the same hiss every run."""

    def __init__(self):
        self.reg = 1

    def next(self):
        bit = (self.reg ^ (self.reg >> 1)) & 1
        self.reg = (self.reg >> 1) | (bit << 14)
        return 1.0 if self.reg & 1 else -1.0


class Mixer:
    def __init__(self, rate, seconds, loop):
        self.rate = rate
        self.loop = loop
        self.length = int(round(seconds * rate))
        self.buf = [0.0] * self.length

    def add(self, start, samples):
        n = self.length
        if self.loop:
            # A tail that rings past the end of a loop sounds at its start.
            for i, v in enumerate(samples):
                self.buf[(start + i) % n] += v
        else:
            need = start + len(samples)
            if need > len(self.buf):
                self.buf.extend([0.0] * (need - len(self.buf)))
            for i, v in enumerate(samples):
                self.buf[start + i] += v


def tone(rate, freq, seconds, wave_kind, volume, duty=0.5, attack=0.004, decay=0.12, sustain=0.6,
         release=0.05, vibrato=0.0):
    """One note: the gate lasts `seconds`, the release rings after it."""
    n_gate = int(seconds * rate)
    n = n_gate + int(release * rate)
    out = [0.0] * n
    phase = 0.0
    two_pi = 2 * math.pi
    for i in range(n):
        t = i / rate
        f = freq
        if vibrato and t > 0.12:
            f *= 2 ** (vibrato * math.sin(two_pi * 5.5 * (t - 0.12)) / 12)
        dt = f / rate
        if wave_kind == "square":
            v = 1.0 if phase < duty else -1.0
            v += poly_blep(phase, dt)
            v -= poly_blep((phase - duty) % 1.0, dt)
        else:
            v = 4.0 * abs(phase - 0.5) - 1.0
        phase += dt
        phase -= int(phase)
        if t < attack:
            env = t / attack
        else:
            env = sustain + (1 - sustain) * math.exp(-(t - attack) / decay)
        if i >= n_gate:
            env *= 1.0 - (i - n_gate) / max(1, n - n_gate)
        out[i] = v * env * volume
    return out


def drum(rate, kind, noise, volume):
    out = []
    if kind == "k":
        phase = 0.0
        for i in range(int(0.16 * rate)):
            t = i / rate
            phase += (45 + 110 * math.exp(-t / 0.025)) / rate
            out.append(math.sin(2 * math.pi * phase) * math.exp(-t / 0.07) * volume)
    elif kind == "s":
        phase = 0.0
        for i in range(int(0.14 * rate)):
            t = i / rate
            phase += 190 / rate
            v = 0.55 * noise.next() * math.exp(-t / 0.045) + 0.5 * math.sin(2 * math.pi * phase) * math.exp(-t / 0.03)
            out.append(v * volume)
    elif kind == "h":
        last = 0.0
        for i in range(int(0.035 * rate)):
            t = i / rate
            v = noise.next()
            out.append((v - last) * 0.5 * math.exp(-t / 0.01) * volume)
            last = v
    return out


def parse_line(text):
    """'E5:2 G5:2 r:4 | ...' to (note or None, steps) pairs; bars of 16 steps."""
    notes = []
    for bar in text.split("|"):
        steps = 0
        for token in bar.split():
            name, length = token.split(":")
            notes.append((None if name == "r" else note_number(name), int(length)))
            steps += int(length)
        assert steps == 16 or "|" not in text, "bar of %d steps in %r" % (steps, bar)
    return notes


def render_line(mix_, step, notes, volume, **voice):
    pos = 0
    for n, length in notes:
        if n is not None:
            gate = length * step * 0.88  # a short breath between notes
            samples = tone(mix_.rate, note_freq(n), gate, volume=volume, **voice)
            mix_.add(int(round(pos * step * mix_.rate)), samples)
        pos += length


def chord_line(chords, pattern):
    """A line of 16ths through the notes of one chord per bar."""
    parts = []
    for chord in chords:
        tones = [note_number(c) for c in chord.split()]
        for i in range(16):
            idx = pattern[i % len(pattern)]
            parts.append((tones[idx % len(tones)] + 12 * (idx // len(tones)), 1))
    return parts


def render_drums(mix_, step, bars, pattern, volume):
    noise = Noise()
    pos = 0
    for _ in range(bars):
        for ch in pattern:
            if ch != ".":
                mix_.add(int(round(pos * step * mix_.rate)), drum(mix_.rate, ch, noise, volume))
            pos += 1


def to_pcm16(samples, peak=0.9):
    top = max(1e-9, max(abs(v) for v in samples))
    k = peak / top * 32767
    return b"".join(struct.pack("<h", int(round(v * k))) for v in samples)


def write_wav(path, rate, samples, peak=0.9):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(to_pcm16(samples, peak))


# ---------------------------------------------------------------------------
# The effects (22050 Hz WAV) and the music (MP3 through lame).

EFFECT_RATE = 22050
MUSIC_RATE = 44100


def make_cursor():
    m = Mixer(EFFECT_RATE, 0.09, False)
    m.add(0, tone(EFFECT_RATE, 1568, 0.03, "square", 0.6, duty=0.25, decay=0.03, sustain=0.3, release=0.01))
    m.add(int(0.03 * EFFECT_RATE), tone(EFFECT_RATE, 2093, 0.04, "square", 0.5, duty=0.25, decay=0.02,
                                         sustain=0.1, release=0.015))
    return m.buf


def make_decide():
    m = Mixer(EFFECT_RATE, 0.3, False)
    for i, name in enumerate(["C6", "E6", "G6"]):
        m.add(int(i * 0.055 * EFFECT_RATE), tone(EFFECT_RATE, note_freq(note_number(name)), 0.05, "square",
                                                  0.5, duty=0.25, decay=0.05, release=0.01))
    m.add(int(0.165 * EFFECT_RATE), tone(EFFECT_RATE, note_freq(note_number("C7")), 0.09, "square", 0.5,
                                          duty=0.25, decay=0.05, sustain=0.4, release=0.04))
    return m.buf[:int(0.3 * EFFECT_RATE)]


def make_siren():
    rate = EFFECT_RATE
    out = []
    phase = 0.0
    n = int(0.35 * rate)
    for i in range(n):
        t = i / rate
        f = 620 * 2 ** min(1.0, t / 0.3)  # one whoop up an octave
        dt = f / rate
        sq = (1.0 if phase < 0.5 else -1.0) + poly_blep(phase, dt) - poly_blep((phase - 0.5) % 1.0, dt)
        tri = 4.0 * abs(phase - 0.5) - 1.0
        phase = (phase + dt) % 1.0
        env = min(1.0, t / 0.01) * min(1.0, (0.35 - t) / 0.04)
        out.append((0.45 * sq + 0.55 * tri) * env)
    return out


class Song:
    """A loop of whole bars, or (bars 0) a piece as long as its notes ring."""

    def __init__(self, bpm, bars, loop):
        self.step = 60.0 / bpm / 4  # one 16th note
        self.mixer = Mixer(MUSIC_RATE, bars * 16 * self.step, loop)


LEAD = dict(wave_kind="square", duty=0.5, decay=0.18, sustain=0.55, release=0.05, vibrato=0.25)
LEAD25 = dict(LEAD, duty=0.25)
ARP = dict(wave_kind="square", duty=0.125, decay=0.05, sustain=0.25, release=0.02)
BASS = dict(wave_kind="triangle", decay=0.2, sustain=0.8, release=0.03)


def bass_line(roots, pattern, length=2):
    notes = []
    for root in roots:
        r = note_number(root)
        for i in range(16 // length):
            notes.append((r + pattern[i % len(pattern)], length))
    return notes


# The looping pieces, four bars each: a lead tune, a quiet arpeggio through one
# chord a bar, a triangle bass (roots, intervals over them, note length in
# 16ths) and a drum pattern of one bar (k kick, s snare, h hat).
LOOPS = {
    "title.mp3": dict(
        bpm=140, lead_voice=LEAD,
        lead="E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 | A5:2 C6:2 E6:4 D6:2 C6:2 A5:4 |"
             "F5:2 A5:2 C6:2 F6:2 E6:2 C6:2 A5:2 C6:2 | D6:4 B5:2 G5:2 A5:2 B5:2 D6:4",
        chords=["C4 E4 G4", "A3 C4 E4", "F3 A3 C4", "G3 B3 D4"], arp=[0, 1, 2, 3, 2, 1], arp_volume=0.10,
        bass=(["C2", "A1", "F1", "G1"], [0, 12], 2), bass_volume=0.42,
        drums="k.h.s.h.k.khs.h.", drum_volume=0.30),
    "stage1.mp3": dict(
        bpm=150, lead_voice=LEAD,
        lead="G5:2 B5:2 D6:2 B5:2 G5:2 A5:2 B5:4 | E5:2 G5:2 B5:2 G5:2 E5:2 F#5:2 G5:4 |"
             "C6:2 B5:2 A5:2 G5:2 E5:2 G5:2 C6:4 | A5:2 B5:2 C6:2 D6:2 F#5:4 D5:4",
        chords=["G4 B4 D5", "E4 G4 B4", "C4 E4 G4", "D4 F#4 A4"], arp=[0, 2, 1, 2], arp_volume=0.09,
        bass=(["G1", "E1", "C2", "D2"], [0, 7, 12, 7], 2), bass_volume=0.42,
        drums="k.h.s.h.k.h.s.hh", drum_volume=0.28),
    "stage2.mp3": dict(
        bpm=156, lead_voice=LEAD25,
        lead="A5:3 E5:1 A5:2 B5:2 C6:4 B5:2 A5:2 | F5:3 C5:1 F5:2 G5:2 A5:4 G5:2 F5:2 |"
             "G5:3 D5:1 G5:2 A5:2 B5:4 A5:2 G5:2 | E5:2 G#5:2 B5:2 E6:2 D6:2 B5:2 G#5:4",
        chords=["A3 C4 E4", "F3 A3 C4", "G3 B3 D4", "E3 G#3 B3"], arp=[0, 1, 2, 1], arp_volume=0.09,
        bass=(["A1", "F1", "G1", "E1"], [0, 12], 2), bass_volume=0.45,
        drums="k.hkh.s.k.hkh.sh", drum_volume=0.30),
    "stage3.mp3": dict(
        bpm=176, lead_voice=dict(LEAD25, decay=0.08, sustain=0.45, vibrato=0.0),
        lead="D5:1 r:1 D5:1 F5:1 A5:2 D6:2 C6:2 A5:2 F5:2 A5:2 | Bb5:2 A5:2 F5:2 D5:2 Bb4:2 D5:2 F5:4 |"
             "C6:2 Bb5:2 G5:2 E5:2 C5:2 E5:2 G5:4 | A5:2 C#6:2 E6:2 C#6:2 A5:2 G5:2 E5:2 C#5:2",
        chords=["D4 F4 A4", "Bb3 D4 F4", "C4 E4 G4", "A3 C#4 E4"], arp=[0, 1, 2, 3], arp_volume=0.08,
        bass=(["D2", "Bb1", "C2", "A1"], [0, 0, 12, 0], 1), bass_volume=0.42,
        bass_voice=dict(BASS, decay=0.05, sustain=0.6),
        drums="khhhskhhkhkhskhs", drum_volume=0.26),
    "ending.mp3": dict(
        bpm=128, lead_voice=dict(LEAD, sustain=0.7, decay=0.3, vibrato=0.3),
        lead="A5:4 C6:4 F6:6 E6:2 | D6:4 A5:4 F5:6 G5:2 | Bb5:4 D6:4 F6:4 D6:4 | C6:6 Bb5:2 A5:4 G5:4",
        chords=["F4 A4 C5", "D4 F4 A4", "Bb3 D4 F4", "C4 E4 G4"], arp=[0, 1, 2, 3, 2, 1, 0, 1],
        arp_volume=0.08, bass=(["F1", "D2", "Bb1", "C2"], [0, 7], 8), bass_volume=0.45,
        drums="k...h...s...h...", drum_volume=0.22),
}


def render_loop(piece):
    s = Song(piece["bpm"], 4, True)
    render_line(s.mixer, s.step, parse_line(piece["lead"]), 0.30, **piece["lead_voice"])
    render_line(s.mixer, s.step, chord_line(piece["chords"], piece["arp"]), piece["arp_volume"], **ARP)
    render_line(s.mixer, s.step, bass_line(*piece["bass"]), piece["bass_volume"],
                **piece.get("bass_voice", BASS))
    render_drums(s.mixer, s.step, 4, piece["drums"], piece["drum_volume"])
    return s.mixer.buf


def song_down():
    s = Song(100, 0, False)
    render_line(s.mixer, s.step, parse_line("G5:2 F#5:2 F5:2 E5:2 Eb5:3 D5:3 C#5:2 C5:8"), 0.32,
                **dict(LEAD, duty=0.25, vibrato=0.4, release=0.4))
    render_line(s.mixer, s.step, parse_line("C3:8 Ab2:8 C2:8"), 0.45, **dict(BASS, release=0.4))
    render_line(s.mixer, s.step, parse_line("Eb4:8 C4:8 G3:8"), 0.10, **dict(LEAD, duty=0.125, release=0.4))
    return s.mixer.buf


def song_clear():
    s = Song(150, 0, False)
    render_line(s.mixer, s.step, parse_line("G5:2 C6:2 E6:2 G6:4 E6:2 F6:2 A6:2 G6:8"), 0.28,
                **dict(LEAD, release=0.3))
    render_line(s.mixer, s.step, parse_line("E5:2 G5:2 C6:2 E6:4 C6:2 D6:2 F6:2 E6:8"), 0.16,
                **dict(LEAD25, release=0.3))
    render_line(s.mixer, s.step, parse_line("C3:2 C3:2 C3:2 C3:4 C3:2 F2:2 F2:2 C2:8"), 0.45,
                **dict(BASS, release=0.3))
    render_drums(s.mixer, s.step, 1, "k...k.k.k...k.k.s.......", 0.28)
    return s.mixer.buf


MUSIC = {name: (lambda piece=piece: render_loop(piece)) for name, piece in LOOPS.items()}
MUSIC.update({"down.mp3": song_down, "clear.mp3": song_clear})


def encode_mp3(samples, path, workdir):
    wav_path = os.path.join(workdir, os.path.basename(path) + ".wav")
    write_wav(wav_path, MUSIC_RATE, samples, peak=0.85)
    lame = shutil.which("lame")
    if not lame:
        sys.exit("lame is missing: apt-get install lame")
    # Constant 64 kbit/s MPEG-1 Layer III at 44.1 kHz, mono, no tag frame.
    subprocess.run([lame, "--quiet", "--cbr", "-b", "64", "-t", "-m", "m", "--resample", "44.1",
                    "--noreplaygain", wav_path, path], check=True)


# ---------------------------------------------------------------------------
# The files, and the check of the rules the game puts on them.

# name: (width, height, drawn with transparency, cell width, cell height)
PICTURES = {
    "player.png": (96, 64, True, 32, 32),
    "enemy.png": (160, 32, True, 32, 32),
    "enemy_k.png": (160, 32, True, 32, 32),
    "zelmi.png": (96, 32, True, 32, 32),
    "shade.png": (320, 64, True, 64, 64),
    "ground1.png": (640, 480, False, 0, 0),
    "ground2.png": (32, 32, False, 0, 0),
    "ground3.png": (640, 480, False, 0, 0),
    "wall1.png": (32, 32, True, 0, 0),
    "wall2.png": (32, 32, True, 0, 0),
    "house1.png": (32, 32, True, 0, 0),
    "house2.png": (32, 32, True, 0, 0),
    "house3.png": (32, 32, True, 0, 0),
    "title.png": (640, 480, True, 0, 0),
    "endeffect.png": (640, 480, True, 0, 0),
    "ending.png": (640, 480, False, 0, 0),
    "rank_in.png": (240, 80, True, 0, 0),  # the banner must stay within 256 x 96
}

# name: (shortest, longest) in seconds
EFFECTS = {"cursor.wav": (0.03, 0.15), "decide.wav": (0.2, 0.4), "emer.wav": (0.3, 0.4)}
MUSIC_LENGTHS = {"title.mp3": (4, 8), "stage1.mp3": (4, 8), "stage2.mp3": (4, 8), "stage3.mp3": (4, 8),
                 "ending.mp3": (4, 8), "down.mp3": (3, 4.2), "clear.mp3": (2, 3.2)}
MAX_TOTAL_BYTES = 600 * 1024


def make_pictures():
    player = make_player()
    drone, drone_shadow = make_enemy()
    hound = make_prowler()
    return {
        "player.png": player,
        "enemy.png": drone,
        "enemy_k.png": drone_shadow,
        "zelmi.png": hound,
        "shade.png": make_shade(),
        "ground1.png": make_meadow(),
        "ground2.png": make_paving(),
        "ground3.png": make_night_ground(),
        "wall1.png": make_rock(),
        "wall2.png": make_brick(),
        "house1.png": make_house((196, 72, 52), (150, 52, 40), (236, 222, 186), (206, 190, 150),
                                 (120, 170, 220), (140, 86, 48)),
        "house2.png": make_house((62, 102, 184), (42, 72, 142), (222, 214, 200), (190, 182, 168),
                                 (150, 196, 226), (44, 112, 72)),
        "house3.png": make_house((122, 72, 152), (88, 50, 112), (150, 140, 172), (122, 112, 144),
                                 (240, 220, 110), (100, 70, 50)),
        "title.png": make_title(player, drone, hound),
        "endeffect.png": make_game_over(hound),
        "ending.png": make_ranking(),
        "rank_in.png": make_rank_banner(),
    }


def check_picture(name, data):
    width, height, transparent, cw, ch = PICTURES[name]
    problems = []
    w, h, px = decode_png(data)
    if name == "rank_in.png":
        if w > 256 or h > 96:
            problems.append("%dx%d, larger than 256x96" % (w, h))
    elif (w, h) != (width, height):
        problems.append("%dx%d, not %dx%d" % (w, h, width, height))
    max_red = max(px[0::3])
    if max_red > MAX_RED:
        problems.append("red channel reaches %d (at most %d)" % (max_red, MAX_RED))
    blacks = 0
    for i in range(0, len(px), 3):
        r, g, b = px[i], px[i + 1], px[i + 2]
        if r < 8 and g < 4 and b < 8:
            if (r, g, b) != (0, 0, 0) and transparent:
                problems.append("pixel %d,%d = %r turns transparent in 16-bit" % ((i // 3) % w, i // 3 // w, (r, g, b)))
                break
            blacks += 1
    if not transparent and blacks:
        problems.append("%d black pixels in a picture drawn opaque" % blacks)
    if cw:
        for cy in range(0, h, ch):
            for cx in range(0, w, cw):
                solid = sum(1 for y in range(cy, cy + ch) for x in range(cx, cx + cw)
                            if px[(y * w + x) * 3:(y * w + x) * 3 + 3] != b"\0\0\0")
                if solid < cw * ch // 32:
                    problems.append("cell at %d,%d is almost empty" % (cx, cy))
    return problems


def check_wav(name, data):
    problems = []
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return ["not RIFF/WAVE"]
    if data[12:16] != b"fmt ":
        return ["first chunk is %r, not 'fmt '" % data[12:16]]
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[20:36])
    if tag != 1 or bits != 16:
        problems.append("format %d with %d bits, not PCM 16-bit" % (tag, bits))
    if rate not in (22050, 44100):
        problems.append("%d Hz" % rate)
    pos, frames = 12, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if kind == b"data":
            frames = size // (2 * channels)
        pos += 8 + size + (size & 1)
    if frames is None:
        return problems + ["no data chunk"]
    low, high = EFFECTS[name]
    if not low <= frames / rate <= high:
        problems.append("%.3f s long, not %.2f..%.2f" % (frames / rate, low, high))
    return problems


MPEG1_L3_KBPS = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]


def check_mp3(name, data):
    pos, frames, bitrates = 0, 0, set()
    if data[:3] == b"ID3":
        size = data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9]
        pos = 10 + size
    end = len(data) - (128 if data[-128:-125] == b"TAG" else 0)
    while pos < end:
        b0, b1, b2 = data[pos], data[pos + 1], data[pos + 2]
        if b0 != 0xFF or b1 & 0xF0 != 0xF0:
            return ["no frame sync at byte %d" % pos]
        if (b1 >> 3) & 1 != 1 or (b1 >> 1) & 3 != 1:
            return ["frame at byte %d is not MPEG-1 Layer III" % pos]
        index, rate_index, padding = b2 >> 4, (b2 >> 2) & 3, (b2 >> 1) & 1
        if index in (0, 15):
            return ["free-format or bad bit rate index %d at byte %d" % (index, pos)]
        if rate_index != 0:
            return ["sample rate index %d, not 44.1 kHz" % rate_index]
        bitrates.add(index)
        pos += 144000 * MPEG1_L3_KBPS[index] // 44100 + padding
        frames += 1
    problems = []
    if pos != end:
        problems.append("last frame runs past the end of the file")
    if len(bitrates) != 1:
        problems.append("bit rate changes: %r" % sorted(bitrates))
    seconds = frames * 1152 / 44100
    low, high = MUSIC_LENGTHS[name]
    if not low <= seconds <= high:
        problems.append("%.2f s long, not %.1f..%.1f" % (seconds, low, high))
    return problems


def check_file(name, data):
    try:
        if name in PICTURES:
            return check_picture(name, data)
        if name in EFFECTS:
            return check_wav(name, data)
        return check_mp3(name, data)
    except (ValueError, IndexError, struct.error, zlib.error) as e:
        return ["unreadable: %s" % e]


def self_test():
    """Feeds the check files that break each rule; every one must be refused."""
    player = make_player()

    def altered(cv, x, y, colour):
        out = Canvas(cv.w, cv.h)
        out.px = bytearray(cv.px)
        out.set(x, y, colour)
        return out.png()

    def wav_bytes(rate=22050, bits=16, seconds=0.1, before_fmt=b""):
        frames = int(rate * seconds)
        fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * bits // 8, bits // 8, bits)
        data = bytes(frames * bits // 8)
        body = b"WAVE" + before_fmt + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
        return b"RIFF" + struct.pack("<I", len(body)) + body

    def mp3_frame(b1=0xFB, b2=0x50, count=100):
        size = 144000 * MPEG1_L3_KBPS[b2 >> 4] // 44100 if 0 < b2 >> 4 < 15 else 208
        return (bytes([0xFF, b1, b2, 0xC4]) + bytes(size - 4)) * count

    rgba = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 96, 64, 8, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(bytes(64 * (1 + 96 * 4)))) + png_chunk(b"IEND", b""))
    cases = [
        ("player.png", player.png(), False),
        ("player.png", altered(player, 40, 40, (250, 10, 10)), True),
        ("player.png", altered(player, 1, 1, (5, 2, 5)), True),
        ("player.png", Canvas(90, 64, (9, 9, 9)).png(), True),
        ("player.png", bytes(rgba), True),
        ("enemy.png", Canvas(160, 32).png(), True),
        ("ground2.png", altered(make_paving(), 3, 3, (0, 0, 0)), True),
        ("rank_in.png", Canvas(300, 80, (9, 9, 9)).png(), True),
        ("cursor.wav", wav_bytes(), False),
        ("cursor.wav", wav_bytes(before_fmt=b"LIST" + struct.pack("<I", 4) + b"INFO"), True),
        ("cursor.wav", wav_bytes(bits=8), True),
        ("cursor.wav", wav_bytes(rate=48000), True),
        ("cursor.wav", wav_bytes(seconds=1.0), True),
        ("clear.mp3", mp3_frame(), False),
        ("clear.mp3", mp3_frame(b1=0xF3), True),           # MPEG-2
        ("clear.mp3", mp3_frame(b1=0xE3), True),           # MPEG-2.5
        ("clear.mp3", mp3_frame(b1=0xFD), True),           # Layer II
        ("clear.mp3", mp3_frame(b2=0x00), True),           # free format
        ("clear.mp3", mp3_frame(b2=0x54), True),           # 48 kHz
        ("clear.mp3", mp3_frame(count=20), True),          # too short
        ("clear.mp3", mp3_frame()[:-100], True),           # cut in a frame
        ("clear.mp3", mp3_frame(count=50) + mp3_frame(b2=0x90, count=50), True),  # bit rate changes
    ]
    wrong = 0
    for i, (name, data, should_fail) in enumerate(cases):
        problems = check_file(name, data)
        if bool(problems) != should_fail:
            wrong += 1
            print("self-test case %d (%s): expected %s, got %r" % (i, name, "a refusal" if should_fail else "no problem", problems))
    print("self-test: %d of %d cases as expected" % (len(cases) - wrong, len(cases)))
    return wrong == 0


def check_all(data_dir):
    expected = set(PICTURES) | set(EFFECTS) | set(MUSIC_LENGTHS)
    present = set(os.listdir(data_dir))
    failures = []
    for extra in sorted(present - expected):
        failures.append("%s: not one of the game's files" % extra)
    total = 0
    for name in sorted(expected):
        path = os.path.join(data_dir, name)
        if not os.path.exists(path):
            failures.append("%s: missing" % name)
            continue
        with open(path, "rb") as f:
            data = f.read()
        total += len(data)
        problems = check_file(name, data)
        failures += ["%s: %s" % (name, p) for p in problems]
        print("  %-14s %7d bytes  %s" % (name, len(data), "ok" if not problems else "FAILED"))
    print("  %-14s %7d bytes" % ("total", total))
    if total > MAX_TOTAL_BYTES:
        failures.append("%d bytes in all, more than %d" % (total, MAX_TOTAL_BYTES))
    return failures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "game", "Data")))
    parser.add_argument("--check", action="store_true", help="only check the files that are there")
    parser.add_argument("--no-music", action="store_true", help="leave the MP3 files as they are")
    args = parser.parse_args()
    if not self_test():
        return 1
    os.makedirs(args.out, exist_ok=True)
    if not args.check:
        for name, cv in make_pictures().items():
            with open(os.path.join(args.out, name), "wb") as f:
                f.write(cv.png())
        write_wav(os.path.join(args.out, "cursor.wav"), EFFECT_RATE, make_cursor())
        write_wav(os.path.join(args.out, "decide.wav"), EFFECT_RATE, make_decide())
        write_wav(os.path.join(args.out, "emer.wav"), EFFECT_RATE, make_siren(), peak=0.8)
        if not args.no_music:
            with tempfile.TemporaryDirectory() as work:
                for name, make in MUSIC.items():
                    encode_mp3(make(), os.path.join(args.out, name), work)
    print("checking %s" % args.out)
    failures = check_all(args.out)
    for f in failures:
        print("FAILED " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
