#!/usr/bin/env python3
"""Draws the program's small compiled-in icons (plain shapes) into resources/."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def write_png(path, size, pixel):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(pixel((x + 0.5) / size, (y + 0.5) / size))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)


def usb(x, y):
    # A plug: body with two contacts.
    if 0.3 < x < 0.7 and 0.35 < y < 0.9:
        return (60, 60, 70, 255)
    if 0.22 < x < 0.78 and 0.1 < y < 0.4:
        if (0.32 < x < 0.44 or 0.56 < x < 0.68) and 0.18 < y < 0.28:
            return (40, 40, 40, 255)
        return (190, 190, 200, 255)
    return CLEAR


def rs232(x, y):
    # A D-shaped connector with pins.
    inside = 0.1 < y < 0.75 and abs(x - 0.5) < 0.45 - (y - 0.1) * 0.2
    if not inside:
        return CLEAR
    for px in (0.3, 0.5, 0.7):
        if abs(x - px) < 0.07 and abs(y - 0.4) < 0.1:
            return (240, 240, 240, 255)
    return (40, 80, 160, 255)


def bluetooth(x, y):
    # The rune in white on a blue oval.
    if ((x - 0.5) / 0.38) ** 2 + ((y - 0.5) / 0.47) ** 2 > 1:
        return CLEAR

    def near(ax, ay, bx, by, w=0.035):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) < w

    rune = (near(0.5, 0.15, 0.5, 0.85) or near(0.5, 0.15, 0.66, 0.32)
            or near(0.66, 0.32, 0.34, 0.66) or near(0.5, 0.85, 0.66, 0.68)
            or near(0.66, 0.68, 0.34, 0.34))
    return (255, 255, 255, 255) if rune else (20, 90, 200, 255)


def plus(x, y):
    if (abs(x - 0.5) < 0.1 and 0.15 < y < 0.85) or (abs(y - 0.5) < 0.1 and 0.15 < x < 0.85):
        return (40, 150, 40, 255)
    return CLEAR


def minus(x, y):
    if abs(y - 0.5) < 0.1 and 0.15 < x < 0.85:
        return (190, 40, 40, 255)
    return CLEAR


write_png(os.path.join(HERE, "usb_icon.png"), 64, usb)
write_png(os.path.join(HERE, "rs232_icon.png"), 16, rs232)
write_png(os.path.join(HERE, "bluetooth_icon.png"), 256, bluetooth)
write_png(os.path.join(HERE, "icons", "list-add.png"), 32, plus)
write_png(os.path.join(HERE, "icons", "list-remove.png"), 32, minus)
