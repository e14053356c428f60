#!/usr/bin/env python3
"""Counts, in real text, how often the half-width marks ｡｢｣､･ (bytes A1-A5) meet the signs the
encoding rule (EucJpReadsMorePlausibly) weighs them by, in EUC-JP text and in Shift-JIS text of
half-width katakana whose bytes are also well-formed EUC-JP (the only texts the rule weighs):

  mark pair   a mark that begins a character of the EUC-JP reading, whose second byte is a
              half-width byte in Shift-JIS, right after another such character ("｣ｹ｣ｳ", "９３")
  mark beside a mark next to a half-width kana letter, split by whether the mark begins a
              character of the EUC-JP reading or ends one

The texts are those of bench/text_shapes.py (other dictionaries and documents) and of
scripts/make_text_samples.py (mecab-ipadic), both written by Python's codecs.

Usage: text_signs.py [--per-group N] [--seed S]
"""
import argparse
import collections
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def euc_starts(b):
    """The offsets at which characters of the EUC-JP reading begin, past ASCII."""
    starts, i = set(), 0
    while i < len(b):
        if b[i] < 0x80:
            i += 1
            continue
        starts.add(i)
        i += 3 if b[i] == 0x8F else 2
    return starts


def signs(b):
    starts = euc_starts(b)
    pairs, lead_beside, trail_beside = 0, 0, 0
    pair_end = None
    before, i = 0, 0
    letter = lambda c: 0xA6 <= c <= 0xDD
    while i < len(b):
        c = b[i]
        if 0xA1 <= c <= 0xDF:
            if c <= 0xA5:
                if i in starts and i + 1 < len(b) and 0xA1 <= b[i + 1] <= 0xDF:
                    pairs += pair_end == i
                    pair_end = i + 2
                if letter(before) or (i + 1 < len(b) and letter(b[i + 1])):
                    if i in starts:
                        lead_beside += 1
                    else:
                        trail_beside += 1
            before = c
            i += 1
        else:
            before = 0
            i += 2 if c >= 0x80 else 1
    return pairs, lead_beside, trail_beside


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-group", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=93)
    args = parser.parse_args()
    rows = []
    for script, size in ((os.path.join(HERE, "text_shapes.py"), "--per-group"),
                         (os.path.join(HERE, "..", "scripts", "make_text_samples.py"), "--per-shape")):
        out = subprocess.run([sys.executable, script, size, str(args.per_group), "--seed", str(args.seed)],
                             check=True, capture_output=True, text=True).stdout
        rows += [line.split("\t") for line in out.split("\n") if line]
    totals = collections.defaultdict(lambda: [0] * 5)
    for group, codec, hexed in rows:
        b = bytes.fromhex(hexed)
        try:
            b.decode("euc_jp")
        except UnicodeDecodeError:
            continue
        if codec == "euc_jp":
            kind = "EUC-JP"
        elif codec == "cp932" and "hw" in group:
            kind = "Shift-JIS half-width"
        else:
            continue
        t = totals[kind]
        t[0] += 1
        t[1] += sum(1 for x in b if x >= 0x80)
        for k, n in enumerate(signs(b)):
            t[2 + k] += n
    print("| text | texts | bytes past ASCII | mark pair | mark beside, beginning | mark beside, ending |")
    print("|---|---:|---:|---:|---:|---:|")
    for kind, t in sorted(totals.items()):
        per = lambda n: f"{n} ({1000.0 * n / t[1]:.2f}‰)"
        print(f"| {kind} | {t[0]} | {t[1]} | {per(t[2])} | {per(t[3])} | {per(t[4])} |")


if __name__ == "__main__":
    main()
