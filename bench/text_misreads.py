#!/usr/bin/env python3
"""Counts how often the program's rule for a text file's encoding (DetectTextEncoding) misreads
short texts made from a Japanese dictionary's words (scripts/make_text_samples.py: one-record
lists, records, signatures and words in half-width katakana and in kanji, each in Shift-JIS,
EUC-JP and UTF-8), for one or more builds side by side. Each text is a file of its own, and
each build's `bench_charset --path detect` tells its encoding, as the program reads a file.

With --files, the texts are instead files real programs wrote in EUC-JP (for example the
mecab-ipadic sources and kanjidic), each whole, its first line and its first ten lines, as they
are and converted by iconv to Shift-JIS (CP932) and UTF-8.

Usage: text_misreads.py [--per-shape N] [--seed S] [--files EUC_JP_FILE...] --builds BUILD_DIR...
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = {"cp932": "Shift-JIS", "euc_jp": "EUC-JP", "utf_8": "UTF-8"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-shape", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--files", nargs="*", default=[])
    parser.add_argument("--builds", nargs="+", required=True)
    args = parser.parse_args()
    if args.files:
        samples = []
        for path in args.files:
            with open(path, "rb") as f:
                whole = f.read()
            lines = whole.split(b"\n")
            for shape, euc in (("whole", whole), ("first line", lines[0] + b"\n"),
                               ("ten lines", b"\n".join(lines[:10]) + b"\n")):
                for codec, charset in (("euc_jp", None), ("cp932", "CP932"), ("utf_8", "UTF-8")):
                    data = euc if charset is None else subprocess.run(
                        ["iconv", "-c", "-f", "EUC-JP", "-t", charset], input=euc, capture_output=True).stdout
                    if not data.isascii():   # ASCII reads the same in every encoding
                        samples.append((os.path.basename(path) + " " + shape, codec, data.hex()))
    else:
        made = subprocess.run([sys.executable, os.path.join(HERE, "..", "scripts", "make_text_samples.py"),
                               "--per-shape", str(args.per_shape), "--seed", str(args.seed)],
                              check=True, capture_output=True, text=True).stdout.split("\n")
        samples = [line.split("\t") for line in made if line]
    with tempfile.TemporaryDirectory() as dir:
        paths = []
        for k, (_, _, hexed) in enumerate(samples):
            path = os.path.join(dir, f"{k}.txt")
            with open(path, "wb") as f:
                f.write(bytes.fromhex(hexed))
            paths.append(path)

        def detect(build, path):
            out = path + "." + str(abs(hash(build))) + ".out"
            subprocess.run([os.path.join(build, "bench", "bench_charset"), "--path", "detect", path, out], check=True)
            with open(out) as f:
                return f.read().strip()

        for build in args.builds:
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                found = list(pool.map(lambda p: detect(build, p), paths))
            wrong = collections.Counter()
            total = collections.Counter()
            for (shape, codec, _), got in zip(samples, found):
                total[shape, codec] += 1
                if got != NAMES[codec]:
                    wrong[shape, codec] += 1
            print(f"{build}: {sum(wrong.values())} of {len(samples)} texts misread")
            for key in sorted(total):
                if wrong[key]:
                    print(f"  {key[0]:24} {key[1]:7} {wrong[key]:5} of {total[key]}")


if __name__ == "__main__":
    main()
