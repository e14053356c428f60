#!/usr/bin/env python3
"""Counts how often the program's rule for a text file's encoding (DetectTextEncoding) misreads
short texts made from a Japanese dictionary's words (scripts/make_text_samples.py: one-record
lists, records, signatures and words in half-width katakana and in kanji, each in Shift-JIS,
EUC-JP and UTF-8), for one or more rules side by side. Each text is a file of its own, read
whole as the program reads a file, and the rule tells its encoding.

With --files, the texts are instead files real programs wrote in EUC-JP (for example the
mecab-ipadic sources and kanjidic), each whole, its first line and its first ten lines, as they
are and converted by iconv to Shift-JIS (CP932) and UTF-8.

With --shapes, they are the texts of bench/text_shapes.py: every shape of a list, a signature
and a body, made from dictionaries and documents the rule's weights were not made from. A table
groups them by source and shape.

Rules are builds (`bench_charset --detect-paths` of the build) or, with --rules, programs that
read file paths on their input and write the encoding of each, a line for each, as that does
(a rule of an older tree built beside the newer: bench/text_rule_at.sh).

With --rounds N, the texts are made N times, from the seeds S to S+N-1, and the table gives the
minimum and median of the rounds. The table gives, for each group and encoding, the share of
texts each rule misread.

With --groups, --shapes makes only the groups named (bench/text_shapes.py --groups).

With --damage, every UTF-8 text that holds a character of three bytes also comes damaged, once
in each of three ways a file meets (a group of its own each, still to be read as UTF-8): a lone
continuation byte 0x80 put between two characters, the last character beyond ASCII cut after
its first byte, and an overlong form (C1 81 for "A") put between two characters.

Usage: text_misreads.py [--per-shape N] [--seed S] [--rounds N] [--files EUC_JP_FILE... | --shapes [--groups G...]] [--damage]
                        [--builds BUILD_DIR...] [--rules NAME=PROGRAM...]
"""
import argparse
import collections
import os
import random
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = {"cp932": "Shift-JIS", "euc_jp": "EUC-JP", "utf_8": "UTF-8"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-shape", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--files", nargs="*", default=[])
    parser.add_argument("--shapes", action="store_true")
    parser.add_argument("--groups", nargs="*", default=[])
    parser.add_argument("--builds", nargs="*", default=[])
    parser.add_argument("--rules", nargs="*", default=[])
    parser.add_argument("--damage", action="store_true")
    args = parser.parse_args()
    rules = [(build, [os.path.join(build, "bench", "bench_charset"), "--detect-paths"]) for build in args.builds]
    rules += [(rule.split("=", 1)[0], rule.split("=", 1)[1].split()) for rule in args.rules]
    if not rules:
        parser.error("no rule to run: give --builds or --rules")
    rounds = []
    for r in range(args.rounds):
        samples = make_samples(args, args.seed + r)
        if args.damage:
            samples += damaged(samples, args.seed + r)
        with tempfile.TemporaryDirectory() as dir:
            paths = write_files(dir, samples)
            found = {name: detect(command, paths) for name, command in rules}
        rounds.append((samples, found))
        for name, _ in rules:
            wrong, total = count(samples, found[name])
            print(f"{name}{f' (seed {args.seed + r})' if args.rounds > 1 else ''}: "
                  f"{sum(wrong.values())} of {len(samples)} texts misread")
    print_table(rounds, [name for name, _ in rules])


def make_samples(args, seed):
    """(group, codec, hex) of every text."""
    if args.shapes:
        made = subprocess.run([sys.executable, os.path.join(HERE, "text_shapes.py"),
                               "--per-group", str(args.per_shape), "--seed", str(seed)]
                              + (["--groups", *args.groups] if args.groups else []),
                              check=True, capture_output=True, text=True).stdout.split("\n")
        return [line.split("\t") for line in made if line]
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
        return samples
    made = subprocess.run([sys.executable, os.path.join(HERE, "..", "scripts", "make_text_samples.py"),
                           "--per-shape", str(args.per_shape), "--seed", str(seed)],
                          check=True, capture_output=True, text=True).stdout.split("\n")
    return [line.split("\t") for line in made if line]


def damaged(samples, seed):
    """The UTF-8 texts of three-byte characters, each damaged in each of three ways."""
    rand = random.Random(seed)
    out = []
    for group, codec, hexed in samples:
        data = bytes.fromhex(hexed)
        if codec != "utf_8" or not any(b >= 0xE0 for b in data):
            continue
        starts = [i for i, b in enumerate(data) if b < 0x80 or b >= 0xC0]   # where characters begin
        at = rand.choice(starts)
        last = max(i for i, b in enumerate(data) if b >= 0xC0)
        for kind, bad in (("lone 0x80", data[:at] + b"\x80" + data[at:]),
                          ("last character cut", data[:last + 1]),
                          ("overlong", data[:at] + b"\xC1\x81" + data[at:])):
            out.append((f"{group} damaged: {kind}", codec, bad.hex()))
    return out


def write_files(dir, samples):
    """Each text as a file of its own in `dir`; their paths."""
    paths = []
    for k, (_, _, hexed) in enumerate(samples):
        path = os.path.join(dir, f"{k}.txt")
        with open(path, "wb") as f:
            f.write(bytes.fromhex(hexed))
        paths.append(path)
    return paths


def detect(command, paths):
    """The encoding `command` finds for each file."""
    out = subprocess.run(command, input="\n".join(paths) + "\n", capture_output=True, text=True,
                         check=True).stdout.split("\n")
    return out[:len(paths)]


def count(samples, found):
    wrong = collections.Counter()
    total = collections.Counter()
    for (group, codec, _), got in zip(samples, found):
        total[group, codec] += 1
        if got != NAMES[codec]:
            wrong[group, codec] += 1
    return wrong, total


def print_table(rounds, names):
    """Misread percentages of each group and encoding, a column a rule (the minimum and median
    of the rounds where there are several); only rows where a rule misread."""
    per = {name: [count(samples, found[name]) for samples, found in rounds] for name in names}
    keys = sorted(per[names[0]][0][1])

    def cell(name, key):
        rates = sorted(100.0 * wrong[key] / total[key] for wrong, total in per[name])
        if len(rates) == 1:
            return f"{rates[0]:.2f}%"
        return f"{rates[0]:.2f} / {statistics.median(rates):.2f}%"

    print("| group | encoding | texts | " + " | ".join(names) + " |")
    print("|---|---|---:|" + "---:|" * len(names))
    for key in keys:
        if any(wrong[key] for name in names for wrong, _ in per[name]):
            texts = per[names[0]][0][1][key]
            print(f"| {key[0]} | {NAMES[key[1]]} | {texts} | " + " | ".join(cell(name, key) for name in names) + " |")


if __name__ == "__main__":
    main()
