#!/usr/bin/python3
"""Writes the picture emoji that ship in res/Emoji/Image/1-4.

Each folder gets a few small GIFs (plain generated marks in the folder's colours), named
"pNN.gif"; the picture palette offers them and the HTML mail carries them as inline images.
Run once after changing this script and commit the results.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_emoji_pictures as gifs  # noqa: E402

FOLDER_COLORS = {
    1: ((255, 255, 255), (230, 80, 120), (120, 20, 60), (250, 240, 245)),
    2: ((255, 255, 255), (60, 150, 230), (20, 60, 120), (240, 245, 250)),
    3: ((255, 255, 255), (90, 180, 90), (30, 90, 30), (240, 250, 240)),
    4: ((255, 255, 255), (240, 170, 40), (130, 80, 10), (250, 245, 235)),
}
PER_FOLDER = 6


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "Emoji", "Image")
    written = 0
    for folder, colors in FOLDER_COLORS.items():
        path = os.path.join(root, str(folder))
        os.makedirs(path, exist_ok=True)
        for i in range(PER_FOLDER):
            name = "p%02d.gif" % (i + 1)
            with open(os.path.join(path, name), "wb") as f:
                f.write(gifs.gif_bytes(gifs.pixels_for("image-%d-%s" % (folder, name)), colors))
            written += 1
    print("wrote %d pictures" % written)
    return 0


if __name__ == "__main__":
    sys.exit(main())
