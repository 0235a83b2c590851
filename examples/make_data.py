#!/usr/bin/env python3
"""Writes the example programs' Data/: a picture, a sheet of cells and a tone.

picture.png  64 x 32: the left half red, the right half blue, a white frame.
cells.png    96 x 32: 3 x 1 cells of 32 x 32 in red, green and blue, each
             with a black (transparent) corner square of 8 x 8.
tone.wav     one second of a 441 Hz square wave, 11025 Hz, 16-bit mono.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "Data")


def png(path, width, height, pixel):
    rows = b"".join(
        b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                chunk(b"IEND", b""))


def wav(path, rate, seconds, hz):
    frames = rate * seconds
    period = rate // hz
    samples = b"".join(struct.pack("<h", 6000 if (i % period) < period // 2 else -6000) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(samples)) + samples)


RED, GREEN, BLUE, WHITE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)


def picture(x, y):
    if x in (0, 63) or y in (0, 31):
        return WHITE
    return RED if x < 32 else BLUE


def cells(x, y):
    if x % 32 < 8 and y < 8:
        return BLACK
    return (RED, GREEN, BLUE)[x // 32]


if __name__ == "__main__":
    os.makedirs(DATA, exist_ok=True)
    png(os.path.join(DATA, "picture.png"), 64, 32, picture)
    png(os.path.join(DATA, "cells.png"), 96, 32, cells)
    wav(os.path.join(DATA, "tone.wav"), 11025, 1, 441)
