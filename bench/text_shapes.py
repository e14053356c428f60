#!/usr/bin/env python3
"""Texts in every shape a list, a signature or a body has, made from Japanese text that the
encoding rule's weights were not made from, each written in Shift-JIS (CP932), EUC-JP and UTF-8
by Python's codecs. bench/text_misreads.py --shapes reads them with each rule it is given.

Sources (Debian packages, read where they are installed, `scripts/install-deps.sh --bench`
installs them; a source that is missing is left out):
  naist   naist-jdic: person names, places, organisations and words with their readings
  skk     skkdic, skkdic-extra: SKK-JISYO.jinmei, .geo, .station, .zipcode, .propernoun, .L
  man     manpages-ja: the text of the Japanese manual pages
  debref  debian-reference-ja: the Debian reference in Japanese, as text

Word shapes, from the katakana words and readings of ordinary nouns of each source written in
half-width katakana (loanwords, names of things and firms, words of messages): a word alone, a
one-record list of an address and a word, and a signature of two words with a telephone number.
Their sources:
  naist   the katakana nouns of naist-jdic and the readings of its common nouns
  skk     the katakana candidates of SKK-JISYO.L and the readings of its words
  mo      the katakana words of the Japanese message catalogs (/usr/share/locale/ja)
  man, debref  the katakana words of the manual pages and of the Debian reference

Shapes: one list record, three rows, one record with a full-width telephone number, one record
with the reading in half-width katakana and three such rows; a signature, one with full-width
digits, one whose name and address hold a JIS level-2 (mostly old-form) kanji, one in half-width
katakana; a name, an organisation, a place with its block number, a word alone, full-width
digits, letters and brackets alone; one line and twenty lines of prose.

  text_shapes.py --per-group N [--seed S] [--groups GROUP...] > FILE

writes N texts of each group (source and shape, or only those named) in each encoding, one a line: source and shape,
encoding (cp932, euc_jp, utf_8) and the text's bytes in hex, separated by TABs. The test fixture
tests/data/charset/shape_samples.tsv is what this writes from naist-jdic alone (BSD-3-Clause,
see NOTICES) with --per-group 10 --seed 930 --groups "naist list1 fw tel" "naist sig fw"
"naist fw alone" "naist list3" "naist sig old kanji" "naist org" "naist name".
"""
import argparse
import gettext
import glob
import gzip
import os
import random
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from make_text_samples import HALF  # noqa: E402  the half-width forms of full-width katakana

NAIST = "/usr/share/chasen/dic/naist-jdic/naist-jdic.dic"
SKK = "/usr/share/skk/"
MAN = "/usr/share/man/ja/"
DEBREF = "/usr/share/debian-reference/debian-reference.ja.txt.gz"
MO = "/usr/share/locale/ja/LC_MESSAGES/"

# The forms a codec lacks, as another program writing that encoding puts them.
JIS_FORMS = {"\uFF5E": "\u301C", "\uFF0D": "\u2212", "\u2225": "\u2016", "\uFFE0": "\u00A2", "\uFFE1": "\u00A3",
             "\uFFE2": "\u00AC"}
WINDOWS_FORMS = {v: k for k, v in JIS_FORMS.items()}


def encode(text, codec):
    """The text in `codec`, each of 〜 − ‖ ¢ £ ¬ in the form the codec has; None if it cannot."""
    for forms in ({}, JIS_FORMS, WINDOWS_FORMS):
        try:
            return "".join(forms.get(ch, ch) for ch in text).encode(codec)
        except UnicodeEncodeError:
            continue
    return None


def writable(text):
    return all(encode(text, c) is not None for c in ("cp932", "euc_jp"))


def half_width(reading):
    """A reading in hiragana or katakana in half-width katakana, or None."""
    out = []
    for ch in reading:
        if "\u3041" <= ch <= "\u3096":
            ch = chr(ord(ch) + 0x60)
        if ch not in HALF:
            return None
        out.append(HALF[ch])
    return "".join(out)


def level2(text):
    """Whether the text holds a kanji of JIS X 0208 level 2 (rows 48-84)."""
    for ch in text:
        b = ch.encode("euc_jp", "ignore")
        if len(b) == 2 and b[0] >= 0xB0 + 32:
            return True
    return False


def naist():
    words = {"surname": [], "given": [], "place": [], "org": [], "word": [], "kata": [], "noun reading": []}
    kinds = {"人名 姓": "surname", "人名 名": "given", "地域 一般": "place", "組織": "org", "名詞 一般": "word"}
    pattern = re.compile(r"\(品詞 \(([^)]*)\)\) \(\(見出し語 \((\S+) \d+\)\) \(読み (\S+)\)")
    with open(NAIST, encoding="euc_jp", errors="replace") as f:
        for line in f:
            m = pattern.search(line)
            if not m:
                continue
            for key, kind in kinds.items():
                if m.group(1).endswith(key):
                    words[kind].append((m.group(2), m.group(3)))
            if m.group(1).startswith("名詞"):
                if KATAKANA_WORD.fullmatch(m.group(2)):
                    words["kata"].append(m.group(2))
                elif m.group(1) == "名詞 一般":
                    words["noun reading"].append(m.group(3))
    return words


def skk():
    def read(name):
        path = SKK + name
        if not os.path.exists(path):
            return
        with open(path, encoding="euc_jp", errors="replace") as f:
            for line in f:
                if line.startswith(";") or " /" not in line:
                    continue
                reading, rest = line.rstrip("\n").split(" /", 1)
                for cand in rest.split("/"):
                    if cand:
                        word, _, note = cand.partition(";")
                        yield reading, word, note

    words = {"surname": [], "given": [], "place": [], "org": [], "word": [], "address": [], "kata": [],
             "noun reading": []}
    for reading, word, note in read("SKK-JISYO.jinmei"):
        words["given" if "名" in note and "姓" not in note else "surname"].append((word, reading))
    for source in ("SKK-JISYO.geo", "SKK-JISYO.station"):
        for reading, word, _ in read(source):
            words["place"].append((word, reading))
    for reading, word, _ in read("SKK-JISYO.propernoun"):
        if not reading.isascii():
            words["org"].append((word, reading))
    for reading, word, _ in read("SKK-JISYO.L"):
        if re.fullmatch(r"[\u3041-\u3096ー]+", reading):
            words["word"].append((word, reading))
            words["noun reading"].append(reading)
        if KATAKANA_WORD.fullmatch(word):
            words["kata"].append(word)
    for zip_code, word, _ in read("SKK-JISYO.zipcode"):
        words["address"].append((word, zip_code))
    return words


KATAKANA_WORD = re.compile(r"[\u30A1-\u30FA][\u30A1-\u30FA\u30FC]+")


def katakana_words(texts):
    """The katakana words of the texts, each once, in order."""
    return list(dict.fromkeys(w for text in texts for w in KATAKANA_WORD.findall(text)))


def mo_texts():
    texts = []
    for path in sorted(glob.glob(MO + "*.mo")):
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        texts += [v if isinstance(v, str) else "" for v in catalog.values()]
    return texts


def prose_lines(texts):
    out = []
    for text in texts:
        for line in text.split("\n"):
            line = line.strip()
            if re.search(r"[\u3040-\u30FF\u4E00-\u9FFF]", line) and writable(line):
                out.append(line)
    return out


def man_texts():
    texts = []
    for path in sorted(glob.glob(MAN + "man*/*.gz")):
        with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
            text = f.read()
        text = re.sub(r"^\.\S*.*$", "", text, flags=re.M)        # requests
        text = re.sub(r"\\f[BIRP]|\\f\(..|\\\(..|\\[-&e]|\\s[-+]?\d", "", text)
        texts.append(text)
    return texts


def debref_texts():
    with gzip.open(DEBREF, "rt", encoding="utf-8", errors="replace") as f:
        return [f.read()]


def full_width(text):
    return "".join(chr(ord(c) + 0xFEE0) if "!" <= c <= "~" else ("\u3000" if c == " " else c) for c in text)


def shapes(rng, w):
    def keep(pairs):
        return [(t, r) for t, r in pairs if t and not t.isascii() and writable(t)]

    surnames, given = keep(w["surname"]), keep(w["given"])
    places, orgs, words = keep(w["place"]), keep(w["org"]), keep(w["word"])
    addresses = keep(w.get("address", [])) or places

    def digits(n):
        return "".join(rng.choice("0123456789") for _ in range(n))

    def name():
        return f"{rng.choice(surnames)[0]} {rng.choice(given)[0]}"

    def reading(pairs):
        while True:
            text, read = rng.choice(pairs)
            hw = half_width(read)
            if hw:
                return hw

    def hw_name():
        return f"{reading(surnames)} {reading(given)}"

    def phone():
        return f"0{digits(1)}-{digits(4)}-{digits(4)}"

    def address():
        return f"{rng.choice(addresses)[0]}{rng.randint(1, 9)}-{rng.randint(1, 30)}-{rng.randint(1, 20)}"

    def row():
        return f"u{digits(6)}@example.jp,{name()}\r\n"

    old_names = [s for s in surnames if level2(s[0])]
    old_places = [p for p in addresses if level2(p[0])]

    made = {
        "list1": lambda: row(),
        "list3": lambda: row() + row() + row(),
        "list1 fw tel": lambda: f"u{digits(6)}@example.jp,{name()},{full_width(phone()).replace('－', '−')}\r\n",
        "list1 hw": lambda: f"u{digits(6)}@example.jp,{hw_name()}\r\n",
        "list3 hw": lambda: "".join(f"u{digits(6)}@example.jp,{hw_name()}\r\n" for _ in range(3)),
        "sig": lambda: f"--\n{name()}\n〒{digits(3)}-{digits(4)} {address()}\nTEL {phone()}\n",
        "sig fw": lambda: f"--\n{name()}\n〒{full_width(digits(3) + '-' + digits(4))} {rng.choice(addresses)[0]}\n"
                          f"{full_width('TEL ' + phone())}\n".replace("－", "−"),
        "sig hw": lambda: f"--\n{hw_name()}\nTEL {phone()}\n",
        "name": lambda: name(),
        "org": lambda: rng.choice(orgs)[0],
        "place": lambda: address(),
        "word": lambda: rng.choice(words)[0],
        "fw alone": lambda: rng.choice([full_width(digits(rng.randint(1, 6))),
                                        full_width("".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                                           for _ in range(rng.randint(2, 4)))),
                                        f"【{rng.choice(words)[0]}】", f"（{rng.choice(orgs)[0]}）"]),
    }
    if old_names and old_places:
        made["sig old kanji"] = lambda: (f"--\n{rng.choice(old_names)[0]} {rng.choice(given)[0]}\n"
                                         f"〒{digits(3)}-{digits(4)} {rng.choice(old_places)[0]}"
                                         f"{rng.randint(1, 9)}-{rng.randint(1, 30)}\nTEL {phone()}\n")
    return made


def word_shapes(rng, words):
    """The word shapes of katakana words or readings (hiragana or katakana) in half-width."""
    half = [hw for hw in dict.fromkeys(half_width(w) for w in words) if hw]

    def digits(n):
        return "".join(rng.choice("0123456789") for _ in range(n))

    return {
        "hw word": lambda: rng.choice(half),
        "hw word list1": lambda: f"u{digits(6)}@example.jp,{rng.choice(half)}\r\n",
        "hw word sig": lambda: f"--\n{rng.choice(half)} {rng.choice(half)}\nTEL 0{digits(1)}-{digits(4)}-{digits(4)}\n",
    }


def prose_shapes(rng, lines):
    return {
        "line": lambda: rng.choice(lines) + "\n",
        "20 lines": lambda: (lambda k: "\n".join(lines[k:k + 20]) + "\n")(rng.randrange(max(1, len(lines) - 20))),
    }


def groups(rng):
    out = {}

    def dictionary(name, w):
        for shape, make in shapes(rng, w).items():
            out[f"{name} {shape}"] = make
        for kind in ("kata", "noun reading"):
            for shape, make in word_shapes(rng, w[kind]).items():
                out[f"{name} {kind} {shape}"] = make

    def prose(name, texts):
        for shape, make in prose_shapes(rng, prose_lines(texts)).items():
            out[f"{name} {shape}"] = make
        for shape, make in word_shapes(rng, katakana_words(texts)).items():
            out[f"{name} kata {shape}"] = make

    if os.path.exists(NAIST):
        dictionary("naist", naist())
    if os.path.exists(SKK + "SKK-JISYO.jinmei"):
        dictionary("skk", skk())
    if glob.glob(MAN + "man*/*.gz"):
        prose("man", man_texts())
    if os.path.exists(DEBREF):
        prose("debref", debref_texts())
    if glob.glob(MO + "*.mo"):
        for shape, make in word_shapes(rng, katakana_words(mo_texts())).items():
            out["mo kata " + shape] = make
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-group", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=93)
    parser.add_argument("--groups", nargs="*", default=[])
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = sys.stdout
    for group, make in groups(rng).items():
        if args.groups and group not in args.groups:
            continue
        for _ in range(args.per_group):
            text = make()
            for codec in ("cp932", "euc_jp", "utf_8"):
                data = encode(text, codec)
                if data is not None and not data.isascii():
                    out.write(f"{group}\t{codec}\t{data.hex()}\n")


if __name__ == "__main__":
    main()
