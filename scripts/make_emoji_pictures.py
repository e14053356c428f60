#!/usr/bin/python3
"""Writes the emoji pictures that ship beside res/Emoji/Define.txt.

Each defined emoji gets a small 20x20 GIF per carrier that has it: "%x.gif" by the
DoCoMo code and by the au code, "%c%x.gif" by the SoftBank page letter and cell. The
pictures are plain generated marks (a carrier-coloured frame around a symmetric pattern
derived from the code); run once after editing Define.txt and commit the results.
"""
import hashlib
import os
import sys

SIZE = 20
CARRIER_COLORS = {
    "docomo": ((255, 255, 255), (204, 0, 51), (120, 0, 30), (240, 240, 240)),
    "au": ((255, 255, 255), (235, 100, 0), (140, 60, 0), (240, 240, 240)),
    "softbank": ((255, 255, 255), (110, 110, 110), (40, 40, 40), (240, 240, 240)),
}


def pixels_for(key):
    digest = hashlib.sha256(key.encode("ascii")).digest()
    img = [[0] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if x in (0, SIZE - 1) or y in (0, SIZE - 1):
                img[y][x] = 1
            elif 1 <= x <= SIZE - 2 and 1 <= y <= SIZE - 2:
                img[y][x] = 3
    # A 5x5 pattern mirrored around its middle column, cells of 3x3 pixels.
    for cy in range(5):
        for cx in range(3):
            if digest[cy * 3 + cx] & 1:
                for mx in {cx, 4 - cx}:
                    for dy in range(3):
                        for dx in range(3):
                            img[2 + cy * 3 + dy + 1][2 + mx * 3 + dx + 1] = 2
    return img


def lzw_uncompressed(indices, min_code_size=2):
    """Codes of a GIF image stream that never grows its code table: a clear code before
    every two pixels keeps every code at min_code_size + 1 bits."""
    clear = 1 << min_code_size
    eoi = clear + 1
    width = min_code_size + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    for i, p in enumerate(indices):
        if i % 2 == 0:
            emit(clear)
        emit(p)
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif_bytes(img, palette):
    data = bytearray(b"GIF89a")
    data += SIZE.to_bytes(2, "little") + SIZE.to_bytes(2, "little")
    data += bytes([0x91, 0, 0])  # global table of 4 colours
    for r, g, b in palette:
        data += bytes([r, g, b])
    data += b"\x2c" + (0).to_bytes(2, "little") * 2
    data += SIZE.to_bytes(2, "little") + SIZE.to_bytes(2, "little") + b"\x00"
    data += b"\x02"
    stream = lzw_uncompressed([p for row in img for p in row])
    for i in range(0, len(stream), 255):
        chunk = stream[i:i + 255]
        data += bytes([len(chunk)]) + chunk
    data += b"\x00\x3b"
    return bytes(data)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "Emoji")
    with open(os.path.join(root, "Define.txt"), "rb") as f:
        lines = f.read().decode("cp932").split("\r\n")
    written = 0
    for line in lines[:270]:
        fields = line.split(" ", 3)
        if len(fields) < 4:
            continue
        docomo, au, softbank, _caption = fields
        targets = []
        if not docomo.startswith("0"):
            targets.append(("%x.gif" % int(docomo, 16), "docomo"))
        if not au.startswith("0"):
            targets.append(("%x.gif" % int(au, 16), "au"))
        if not softbank.startswith("0") and len(softbank) == 3:
            targets.append(("%c%x.gif" % (softbank[1], ord(softbank[2])), "softbank"))
        for name, carrier in targets:
            with open(os.path.join(root, name), "wb") as f:
                f.write(gif_bytes(pixels_for(name), CARRIER_COLORS[carrier]))
            written += 1
    print("wrote %d pictures" % written)
    return 0


if __name__ == "__main__":
    sys.exit(main())
