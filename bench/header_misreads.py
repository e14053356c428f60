#!/usr/bin/env python3
"""Counts how often raw 8-bit header values are misread, for one or more builds of the raw
header reading side by side (bench/header_rule_at.sh COMMIT PROGRAM builds one): the values
of bench/header_shapes.py, UTF-8 lines of 40 languages' message catalogs and half-width
katakana words of Japanese dictionaries in the shapes of raw Japanese headers, every one of
them bytes that both readings can take.

With --rounds N the kana values are made N times, from the seeds S to S+N-1, and the table
gives the minimum and median share of the rounds (the catalog lines are read whole, the same
each round).

With --mails each value is put into a whole mail as its kind of writer sends it
(header_shapes.whole_mail: the shares of charsets and MIME forms are set there), and the rules
are programs of bench/header_rule_at.sh --mail, which read the mails through the stored-mail
parse and give the reading the value got in the mail. With --names (and --mails) the values
are file names (header_shapes.py --names), each the name of the attachment of a mail
(header_shapes.name_mail). With --bare (and --mails) each value is the Subject of mails without
MIME fields whose text is ASCII or empty, where nothing but the value decides, each read by the
list's pass and by the pane's (groups "GROUP, list|pane, ascii|empty text").

With --set lone the values are those of bench/lone_two_byte_values.py (one two-byte sign or
letter standing alone beside digits, blanks or ASCII words) instead of header_shapes.py's.

  header_misreads.py [--per-shape N] [--seed S] [--rounds N] --rules NAME=PROGRAM...
                     [--languages LANG...] [--sources naist skk mo] [--catalog-half 0|1] [--kana-half 0|1]
                     [--mails [--names | --bare] [--bodies ascii|language]] [--set lone]
"""
import argparse
import collections
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-shape", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=107)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--rules", nargs="+", required=True)
    parser.add_argument("--languages", nargs="*")
    parser.add_argument("--sources", nargs="*")
    parser.add_argument("--catalog-half", type=int, choices=(0, 1),
                        help="catalog lines of every other file only: 1 those the UTF-8 weights were not counted from")
    parser.add_argument("--kana-half", type=int, choices=(0, 1),
                        help="every other word of each dictionary only: a rule made from one half measured on the other")
    parser.add_argument("--mails", action="store_true", help="each value in a whole mail, read by mail programs")
    parser.add_argument("--names", action="store_true", help="attachment names in whole mails (with --mails)")
    parser.add_argument("--bodies", choices=("ascii", "language"), default="ascii",
                        help="the mails' texts (with --mails): the word \"body\", or lines of the writer's language")
    parser.add_argument("--bare", action="store_true",
                        help="each value the Subject of mails without MIME fields, ASCII or no text (with --mails)")
    parser.add_argument("--set", choices=("shapes", "lone"), default="shapes")
    args = parser.parse_args()
    rules = [rule.split("=", 1) for rule in args.rules]
    shares = collections.defaultdict(list)      # (group, rule) -> share per round
    counts = {}                                  # group -> values a round
    for r in range(args.rounds):
        command = [sys.executable, os.path.join(HERE, "header_shapes.py"), "--per-shape", str(args.per_shape),
                   "--seed", str(args.seed + r)]
        if args.languages is not None:
            command += ["--languages", *args.languages]
        if r > 0 and not args.names:
            command += ["--languages"]          # the catalogs are the same each round
        if args.sources is not None:
            command += ["--sources", *args.sources]
        if args.catalog_half is not None:
            command += ["--catalog-half", str(args.catalog_half)]
        if args.kana_half is not None:
            command += ["--kana-half", str(args.kana_half)]
        if args.names:
            command += ["--names"]
        if args.set == "lone":
            command = [sys.executable, os.path.join(HERE, "lone_two_byte_values.py")]
        values = [line.split("\t") for line in subprocess.run(command, check=True, capture_output=True,
                                                              text=True).stdout.splitlines()]
        records = "".join(v[2] + "\n" for v in values)
        if args.mails and args.bare:
            values, records = bare_records(values)
        elif args.mails:
            records = mail_records(values, args, r)
        for name, program in rules:
            read = subprocess.run([program], input=records, check=True, capture_output=True, text=True).stdout.split()
            wrong = collections.Counter()
            total = collections.Counter()
            for (group, meant, _), got in zip(values, read):
                groups = [group]
                if args.set == "lone":   # counted whole too, per pass and text
                    groups.append("all lone" + (group[group.find(","):] if "," in group else ""))
                for g in groups:
                    total[g] += 1
                    wrong[g] += got != meant
            for group in total:
                counts[group] = total[group]
                shares[(group, name)].append(100.0 * wrong[group] / total[group])
            print(f"{name} (seed {args.seed + r}): {sum(wrong[g] for g in wrong if not g.startswith('all lone'))}"
                  f" of {len(values)} values misread",
                  file=sys.stderr)
    names = [name for name, _ in rules]
    print("| group | values | " + " | ".join(names) + " |")
    print("|---|---|" + "---|" * len(names))
    for group in sorted(counts, key=lambda g: (" " in g, g)):
        cells = []
        for name in names:
            s = shares[(group, name)]
            cells.append(f"{s[0]:.2f}" if len(s) == 1 else f"{min(s):.2f}/{statistics.median(s):.2f}")
        print(f"| {group} | {counts[group]} | " + " | ".join(cells) + " |")


def bare_records(values):
    """Each value as the Subject of two mails without MIME fields, one with lines of ASCII text
    and one with none, each read by the list ("S") and the pane ("P"): the values, grouped by
    pass and text, and their records."""
    out, records = [], []
    for group, meant, data in values:
        for text_name, text in (("ascii", b"Please see the attached list.\r\nThanks\r\n"), ("empty", b"")):
            mail = (b"From: a@example.org\r\nTo: staff@example.jp\r\nSubject: " + bytes.fromhex(data) +
                    b"\r\nDate: Tue, 2 Jan 2024 10:00:00 +0900\r\n\r\n" + text)
            for kind, pass_name in (("S", "list"), ("P", "pane")):
                out.append((f"{group}, {pass_name}, {text_name} text", meant, data))
                records.append(f"{kind}\t{data}\t{mail.hex()}\n")
    return out, "".join(records)


def mail_records(values, args, round_):
    """One line a value for a mail program: "S" or "F", the value and its mail, in hex."""
    import random
    sys.path.insert(0, HERE)
    import header_shapes
    header_shapes.BODIES = args.bodies
    rng = random.Random(args.seed + round_)
    translators = {}
    languages = args.languages if args.languages is not None else header_shapes.LANGUAGES + header_shapes.HELD_OUT
    for language in languages:
        translators[language] = header_shapes.catalog_translators(language, args.catalog_half)
    sources = args.sources if args.sources is not None else ["naist", "skk", "mo"]
    names = header_shapes.kana_names(sources)
    subjects = [bytes.fromhex(v[2]) for v in values if v[1] == "cp932" and "from name" not in v[0]] or [b"ok"]
    lines = []
    writers = {}
    for group, meant, data in values:
        value = bytes.fromhex(data)
        translator = translators.get(group, {}).get(value.decode("utf-8", "replace")) if meant == "utf_8" else None
        if args.names:
            # A name is sent by a speaker of its language: a translator of that language's catalogs.
            pool = writers.setdefault(group.split()[0], sorted(set(translators.get(group.split()[0], {}).values())))
            translator = rng.choice(pool) if meant == "utf_8" and pool else None
            kind, mail = header_shapes.name_mail(rng, meant, value, translator, names,
                                                 group.split()[0] if meant == "utf_8" else None)
        else:
            kind, mail = header_shapes.whole_mail(rng, meant, value, translator, names, subjects,
                                                  group if meant == "utf_8" and group in translators else None)
        lines.append(f"{kind}\t{data}\t{mail.hex()}\n")
    return "".join(lines)


if __name__ == "__main__":
    main()
