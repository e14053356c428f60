#!/usr/bin/env python3
"""Short texts as users write them, made from the words of a Japanese dictionary, each written
in Shift-JIS (CP932), EUC-JP and UTF-8 by Python's codecs: the shapes of one-record lists,
transfer records, signatures and lone words in half-width katakana, and names, addresses and
companies in kanji. They test the rule that tells a text file's encoding.

The words are the person names, places and organisations of Debian's mecab-ipadic package
(its CSV sources, EUC-JP; copyright Nara Institute of Science and Technology, NAIST's own licence
with the ICOT Free Software terms, in NOTICES). Not run by the build: the fixture it writes is kept in the repository.

  make_text_samples.py --per-shape N [--seed S] > FILE

writes N texts of each shape in each encoding, one a line: shape, encoding (cp932, euc_jp,
utf_8) and the text's bytes in hex, separated by TABs.
"""
import argparse
import random
import sys
import unicodedata

DIC = "/usr/share/mecab/dic/ipadic/"


def half_width_table():
    table = {}
    for cp in range(0xFF61, 0xFFA0):
        table[unicodedata.normalize("NFKC", chr(cp))] = chr(cp)
    for cp in range(0xFF76, 0xFF9F):
        for mark in "\uFF9E\uFF9F":
            full = unicodedata.normalize("NFKC", chr(cp) + mark)
            if len(full) == 1:
                table[full] = chr(cp) + mark
    table["ヴ"] = "ｳﾞ"
    return table


HALF = half_width_table()


def half_width(reading):
    """The reading in half-width katakana, or None where one has no half-width form."""
    out = []
    for ch in reading:
        if ch not in HALF:
            return None
        out.append(HALF[ch])
    return "".join(out)


def entries(name):
    with open(DIC + name, encoding="euc_jp") as f:
        for line in f:
            fields = line.rstrip("\n").split(",")
            if len(fields) >= 12:
                yield fields


def words():
    surnames, given, places, orgs = [], [], [], []
    for f in entries("Noun.name.csv"):
        (surnames if f[7] == "姓" else given).append((f[0], f[11]))
    for f in entries("Noun.place.csv"):
        places.append((f[0], f[11]))
    for f in entries("Noun.org.csv"):
        orgs.append((f[0], f[11]))

    def keep(pairs):
        # Words whose reading has a half-width form and which every encoding can write.
        out = []
        for text, reading in pairs:
            hw = half_width(reading)
            if hw is None or text.isascii():
                continue
            try:
                for enc in ("cp932", "euc_jp"):
                    text.encode(enc)
            except UnicodeEncodeError:
                continue
            out.append((text, hw))
        return out

    return keep(surnames), keep(given), keep(places), keep(orgs)


def shapes(rng, surnames, given, places, orgs):
    def name():
        s, g = rng.choice(surnames), rng.choice(given)
        return s, g

    def digits(n):
        return "".join(rng.choice("0123456789") for _ in range(n))

    def list_hw():
        s, g = name()
        return f"u{digits(6)}@example.jp,{s[1]} {g[1]}\r\n"

    def record_hw():
        s, g = name()
        return f"{digits(4)},{s[1]} {g[1]},{digits(3)},{digits(7)}\r\n"

    def signature_hw():
        s, g = name()
        return f"--\n{s[1]} {g[1]}\nTEL 03-{digits(4)}-{digits(4)}\n"

    def word_hw():
        return rng.choice(orgs + places)[1]

    def punct_hw():
        return f"{rng.choice(places)[1]}､{rng.choice(orgs)[1]}｡"

    def list_kanji():
        s, g = name()
        return f"u{digits(6)}@example.jp,{s[0]} {g[0]}\r\n"

    def signature_kanji():
        s, g = name()
        return f"--\n{s[0]} {g[0]} 〒{digits(3)}-{digits(4)}\n"

    def name_kanji():
        s, g = name()
        return s[0] + g[0]

    def place_kanji():
        return f"{rng.choice(places)[0]}{rng.randint(1, 9)}-{rng.randint(1, 30)}-{rng.randint(1, 20)}"

    def org_kanji():
        return rng.choice(orgs)[0]

    return [list_hw, record_hw, signature_hw, word_hw, punct_hw,
            list_kanji, signature_kanji, name_kanji, place_kanji, org_kanji]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-shape", type=int, default=20)
    parser.add_argument("--seed", type=int, default=84)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    made = shapes(rng, *words())
    out = sys.stdout
    for shape in made:
        for _ in range(args.per_shape):
            text = shape()
            for enc in ("cp932", "euc_jp", "utf_8"):
                out.write(f"{shape.__name__}\t{enc}\t{text.encode(enc).hex()}\n")


if __name__ == "__main__":
    main()
