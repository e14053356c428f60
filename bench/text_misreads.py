#!/usr/bin/env python3
"""Counts how often the program's rule for a text file's encoding (DetectTextEncoding) misreads
short texts made from a Japanese dictionary's words (scripts/make_text_samples.py: one-record
lists, records, signatures and words in half-width katakana and in kanji, each in Shift-JIS,
EUC-JP and UTF-8), for one or more builds side by side. Each text is a file of its own, and
each build's `bench_charset --path detect` tells its encoding, as the program reads a file.

With --files, the texts are instead files real programs wrote in EUC-JP (for example the
mecab-ipadic sources and kanjidic), each whole, its first line and its first ten lines, as they
are and converted by iconv to Shift-JIS (CP932) and UTF-8.

With --shapes, they are the texts of bench/text_shapes.py: every shape of a list, a signature
and a body, made from dictionaries and documents the rule's weights were not made from. A table
then gives, for each group (source and shape) and encoding, how many each rule misread.

Rules are builds (`bench_charset --detect-paths` of the build) or, with --rules, programs that
read file paths on their input and write the encoding of each, a line for each, as that does
(a rule of an older tree built beside the newer: bench/text_rule_at.sh).

Usage: text_misreads.py [--per-shape N] [--seed S] [--files EUC_JP_FILE... | --shapes]
                        [--builds BUILD_DIR...] [--rules NAME=PROGRAM...]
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
    parser.add_argument("--shapes", action="store_true")
    parser.add_argument("--builds", nargs="*", default=[])
    parser.add_argument("--rules", nargs="*", default=[])
    args = parser.parse_args()
    rules = [(build, [os.path.join(build, "bench", "bench_charset"), "--detect-paths"]) for build in args.builds]
    rules += [(rule.split("=", 1)[0], rule.split("=", 1)[1].split()) for rule in args.rules]
    if not rules:
        parser.error("no rule to run: give --builds or --rules")
    if args.shapes:
        made = subprocess.run([sys.executable, os.path.join(HERE, "text_shapes.py"),
                               "--per-group", str(args.per_shape), "--seed", str(args.seed)],
                              check=True, capture_output=True, text=True).stdout.split("\n")
        samples = [line.split("\t") for line in made if line]
    elif args.files:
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
        found = {}
        for name, command in rules:
            out = subprocess.run(command, input="\n".join(paths) + "\n", capture_output=True, text=True,
                                 check=True).stdout.split("\n")
            found[name] = out[:len(paths)]
            wrong = collections.Counter()
            total = collections.Counter()
            for (shape, codec, _), got in zip(samples, found[name]):
                total[shape, codec] += 1
                if got != NAMES[codec]:
                    wrong[shape, codec] += 1
            print(f"{name}: {sum(wrong.values())} of {len(samples)} texts misread")
            if not args.shapes:
                for key in sorted(total):
                    if wrong[key]:
                        print(f"  {key[0]:24} {key[1]:7} {wrong[key]:5} of {total[key]}")
        if args.shapes:
            print_table(samples, rules, found)


def print_table(samples, rules, found):
    """Misread percentages of each group and encoding, one column a rule; only rows where a rule misread."""
    total = collections.Counter()
    wrong = {name: collections.Counter() for name, _ in rules}
    for k, (group, codec, _) in enumerate(samples):
        total[group, codec] += 1
        for name, _ in rules:
            if found[name][k] != NAMES[codec]:
                wrong[name][group, codec] += 1
    print("| group | encoding | texts | " + " | ".join(name for name, _ in rules) + " |")
    print("|---|---|---:|" + "---:|" * len(rules))
    for key in sorted(total):
        if any(wrong[name][key] for name, _ in rules):
            cells = " | ".join(f"{100.0 * wrong[name][key] / total[key]:.2f}%" for name, _ in rules)
            print(f"| {key[0]} | {NAMES[key[1]]} | {total[key]} | {cells} |")


if __name__ == "__main__":
    main()
