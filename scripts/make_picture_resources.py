#!/usr/bin/python3
"""Writes the animated pictures built into the program (controls/ui/pictures/*.gif).

299: an envelope that rises and falls (the about box); 570: eight dots going round (the
new-project wizard); 568: a bar that fills (rebuilding notices, the mobile sample page).
Plain generated marks on a four-colour table; run once after editing and commit the results.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_emoji_pictures import lzw_uncompressed  # noqa: E402

WHITE, BLUE, DARK, LIGHT = 0, 1, 2, 3
PALETTE = ((255, 255, 255), (46, 106, 197), (30, 40, 70), (200, 220, 245))


def canvas(w, h, fill=WHITE):
    return [[fill] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(y0, 0), min(y1, len(img))):
        for x in range(max(x0, 0), min(x1, len(img[0]))):
            img[y][x] = colour


def envelope_frames():
    frames = []
    for i in range(8):
        img = canvas(32, 32)
        dy = round(3 * math.sin(i * math.pi / 4))
        top = 9 + dy
        rect(img, 4, top, 28, top + 16, LIGHT)
        for x in range(4, 28):
            img[top][x] = img[top + 15][x] = DARK
        for y in range(top, top + 16):
            img[y][4] = img[y][27] = DARK
        for k in range(12):   # the flap
            img[top + k * 8 // 12][4 + k] = BLUE
            img[top + k * 8 // 12][27 - k] = BLUE
        frames.append(img)
    return frames


def dots_frames():
    frames = []
    for i in range(8):
        img = canvas(32, 32)
        for k in range(8):
            a = k * math.pi / 4
            cx, cy = 16 + round(11 * math.cos(a)), 16 + round(11 * math.sin(a))
            rect(img, cx - 2, cy - 2, cx + 2, cy + 2, BLUE if k == i else LIGHT)
        frames.append(img)
    return frames


def bar_frames():
    frames = []
    for i in range(10):
        img = canvas(48, 16)
        rect(img, 2, 4, 46, 12, LIGHT)
        rect(img, 2, 4, 2 + 44 * (i + 1) // 10, 12, BLUE)
        for x in range(1, 47):
            img[3][x] = img[12][x] = DARK
        for y in range(3, 13):
            img[y][1] = img[y][46] = DARK
        frames.append(img)
    return frames


def animated_gif(frames, delay):
    h, w = len(frames[0]), len(frames[0][0])
    data = bytearray(b"GIF89a")
    data += w.to_bytes(2, "little") + h.to_bytes(2, "little") + bytes([0x91, 0, 0])
    for r, g, b in PALETTE:
        data += bytes([r, g, b])
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for img in frames:
        data += b"\x21\xf9\x04" + bytes([1 << 2]) + delay.to_bytes(2, "little") + b"\x00\x00"
        data += b"\x2c" + bytes(4) + w.to_bytes(2, "little") + h.to_bytes(2, "little") + b"\x00\x02"
        stream = lzw_uncompressed([p for row in img for p in row])
        for i in range(0, len(stream), 255):
            chunk = stream[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3b"
    return bytes(data)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "controls", "ui", "pictures")
    for name, frames, delay in (("299.gif", envelope_frames(), 12), ("570.gif", dots_frames(), 10),
                                ("568.gif", bar_frames(), 15)):
        with open(os.path.join(root, name), "wb") as f:
            f.write(animated_gif(frames, delay))
    return 0


if __name__ == "__main__":
    sys.exit(main())
