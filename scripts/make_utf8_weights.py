#!/usr/bin/env python3
"""Writes mail/utf8_weights.inc: how plausible each two-byte UTF-8 character whose bytes are
also two half-width katakana of Shift-JIS (lead C2-DF, trail A1-BF) is as text, and how
plausible each kind of neighbour is beside it. The raw header reading (mail/header_decode.cpp)
weighs them against the kana weights of core/kana_weights.inc.

Counted from the translations of every other message catalog of 32 languages (half 0 of
bench/header_shapes.py catalog_files: the first, third, ... /usr/share/locale/LANG/LC_MESSAGES/*.mo
of the LANGUAGES), each language weighing the same; bench/header_misreads.py --catalog-half 1
measures the reading on the lines of the other half, which the table was not counted from:
  base     the natural log, in quarter units, of the character's share of the two-byte
           characters of a language, averaged over the languages (-80 for one never seen)
  left,    the natural log of the share of its occurrences that have in front of it (behind it)
  right    0 a blank, an ASCII sign, the text's edge or a mark; 1 an ASCII small letter; 2 an
           ASCII capital; 3 an ASCII digit; 4 a letter of its own script; 5 a letter of another
           script or a symbol; at least 3 in 10000 (-32): a letter glued to a letter of another
           script ("лнmachine") is that rare in text, and kana glued to an ASCII word are not
  kind     0 punctuation or a mark, 1 a Latin letter (the modifier letters and ª º µ too),
           2 Greek, 3 Cyrillic, 4 Armenian, 5 Hebrew, 6 Arabic, 7 a letter of another script,
           8 a symbol or a number
The catalogs hold few of the Latin-1 signs (£ ± ° appear in none or a handful): a sign of
C2 A1-BF seen fewer than 50 times takes a share of one in 3000 and its neighbours by its use:
after a number (° ² ³ ¹ ¼ ½ ¾ µ ª º), before one (£ ¥ ¢ ¤ § ¶), or between blanks.

  make_utf8_weights.py [--languages LANG...] [--json FILE] > mail/utf8_weights.inc
"""
import argparse
import collections
import json
import math
import os
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from header_shapes import LANGUAGES, catalog_texts  # noqa: E402

SCRIPTS = {"LATIN": 1, "GREEK": 2, "CYRILLIC": 3, "ARMENIAN": 4, "HEBREW": 5, "ARABIC": 6}
COUNTED_HALF = 0
FLOOR = -80
CONTEXT_FLOOR = 0.0003
AFTER_NUMBER = "°²³¹¼½¾µªº"
BEFORE_NUMBER = "£¥¢¤§¶"


def kind(ch):
    o = ord(ch)
    cat = unicodedata.category(ch)
    if cat.startswith("L"):
        if cat == "Lm" or 0xAA <= o <= 0xBA:
            return 1
        return SCRIPTS.get(unicodedata.name(ch, "").split(" ")[0], 7)
    return 8 if cat[0] in "SN" else 0


def neighbour(n, ch):
    """The class of the neighbour `n` (None at the edge) of the non-ASCII character `ch`."""
    if n is None:
        return 0
    if n.isascii():
        return 1 if "a" <= n <= "z" else 2 if "A" <= n <= "Z" else 3 if "0" <= n <= "9" else 0
    k, own = kind(n), kind(ch)
    if 1 <= k <= 7 and k == own:
        return 4
    return 5 if 1 <= k <= 8 else 0


def count(languages):
    share = collections.Counter()
    seen = collections.Counter()
    left = collections.defaultdict(collections.Counter)
    right = collections.defaultdict(collections.Counter)
    for language in languages:
        n = collections.Counter()
        ln, rn = collections.defaultdict(collections.Counter), collections.defaultdict(collections.Counter)
        total = 0
        for text in catalog_texts(language, COUNTED_HALF):
            for i, ch in enumerate(text):
                if 0x80 <= ord(ch) < 0x800:
                    total += 1
                    n[ch] += 1
                    ln[ch][neighbour(text[i - 1] if i > 0 else None, ch)] += 1
                    rn[ch][neighbour(text[i + 1] if i + 1 < len(text) else None, ch)] += 1
        if not total:
            continue
        for ch, m in n.items():
            share[ch] += m / total / len(languages)
            seen[ch] += m
            for k, c in ln[ch].items():
                left[ch][k] += c / m
            for k, c in rn[ch].items():
                right[ch][k] += c / m
    return share, seen, left, right


def quarter_log(p):
    return max(FLOOR, round(4 * math.log(p))) if p > 0 else FLOOR


def weights(languages):
    share, seen, left, right = count(languages)
    table = []
    for lead in range(0xC2, 0xE0):
        for trail in range(0xA1, 0xC0):
            ch = bytes([lead, trail]).decode("utf-8")
            k = kind(ch)
            if lead == 0xC2 and seen[ch] < 50:
                if ch in AFTER_NUMBER:
                    lp, rp = [0.2, 0.1, 0.1, 0.6, 0, 0], [0.6, 0.2, 0.15, 0.05, 0, 0]
                elif ch in BEFORE_NUMBER:
                    lp, rp = [0.7, 0.1, 0.1, 0.1, 0, 0], [0.2, 0.05, 0.05, 0.7, 0, 0]
                else:
                    lp, rp = [0.6, 0.1, 0.1, 0.2, 0, 0], [0.6, 0.1, 0.1, 0.2, 0, 0]
                base = quarter_log(max(share[ch], 1 / 3000))
            elif seen[ch]:
                total = sum(left[ch].values())
                lp = [left[ch][c] / total for c in range(6)]
                rp = [right[ch][c] / total for c in range(6)]
                base = quarter_log(share[ch])
            else:
                lp = rp = [1 / 6] * 6
                base = FLOOR
            table.append((ch, base, [round(4 * math.log(max(p, CONTEXT_FLOOR))) for p in lp],
                          [round(4 * math.log(max(p, CONTEXT_FLOOR))) for p in rp], k))
    return table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--languages", nargs="*", default=list(LANGUAGES))
    parser.add_argument("--json", help="also write the table as JSON (for bench prototypes)")
    args = parser.parse_args()
    table = weights(args.languages)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({ch: [b, l, r, k] for ch, b, l, r, k in table}, f)
    out = sys.stdout
    out.write("// Generated by scripts/make_utf8_weights.py, which says what the table means: for each\n"
              "// two-byte UTF-8 character of lead C2-DF and trail A1-BF (30 by 31, in that order), its base\n"
              "// weight, the weights of the six kinds of neighbour in front of it and behind it (natural logs\n"
              "// in quarter units) and its kind. Counted from the translations of every other message\n"
              f"// catalog of {len(args.languages)} languages: {' '.join(args.languages)}.\n")
    for ch, base, lw, rw, k in table:
        values = ", ".join(str(v) for v in [base, *lw, *rw, k])
        out.write(f"    {{{values}}},  // U+{ord(ch):04X}\n")


if __name__ == "__main__":
    main()
