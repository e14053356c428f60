#!/usr/bin/env python3
"""Raw 8-bit header values (a Subject or a From written without encoded words) of the shapes
whose reading is in doubt: every byte past ASCII could be half-width katakana of Shift-JIS
(CP932) and the bytes are valid UTF-8 too. Each value is written as it is meant, so that
bench/header_misreads.py can tell which rule reads it as meant.

UTF-8 values: the translations of the message catalogs of 40 languages
(/usr/share/locale/LANG/LC_MESSAGES/*.mo), each line of one that is valid UTF-8, shorter than
200 characters and of the doubtful shape, each once (group "LANG"): the 32 the UTF-8 weights
are counted from (LANGUAGES) and 8 they are not (HELD_OUT). The catalogs are read whole: no
seed. The weights are counted from every other catalog file of a language (half 0,
catalog_files); --catalog-half 1 gives only the lines of the other half that half 0 lacks.

Shift-JIS values: katakana words and readings written in half-width katakana whose CP932 bytes
are valid UTF-8 as well, from sources the kana weights were not counted from (naist-jdic,
SKK-JISYO.L and .jinmei, the Japanese message catalogs: bench/text_shapes.py reads them; with
--sources mecab also the readings of mecab-ipadic, which the kana weights are counted from but
the Latin-1 signs' rule is not), in the shapes raw Japanese headers have:
  alone          a word alone ("ﾏｶ")
  ascii before   an ASCII word, then the word ("NETﾏｶ")
  ascii after    the word, then an ASCII word ("ﾕｷchan")
  ascii blank    an ASCII word and the word with a blank between, either order ("Re: ﾏｶ")
  from name      a reading of a surname and of a given name before an address
  digits         the word beside digits, glued or with a blank, either order ("ﾘｶ 2026")
The ASCII words are those of the Japanese message catalogs (USB, PC, No, ...), as Japanese
text holds them.

UTF-8 values of one Latin-1 character standing apart from letters (groups "utf_8 lone sign" and
"utf_8 lone letter", seeded): a sign beside a number as each is used ("3º", "90°", "£600",
"5 ± 1"), alone or among those ASCII words, and an accented letter the catalogs hold as a word
of its own between them ("Il 3 è pronto").

  header_shapes.py [--per-shape N] [--seed S] [--sources naist skk mo] [--languages LANG...]
                   [--catalog-half 0|1] [--kana-half 0|1] [--fixture] [--mails DIR]

writes one value a line: group, "utf_8" or "cp932" (what the value is meant as) and the bytes
in hex, separated by TABs.
"""
import argparse
import glob
import os
import random
import re
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_shapes  # noqa: E402

# The languages mail/utf8_weights.inc is counted from (scripts/make_utf8_weights.py), and
# languages it is not counted from, read to see how the reading fares on others.
LANGUAGES = ("be bg ca cs da de el es et eu fi fr ga gl hr hu is it lt lv nb nl pl pt ro ru sk sl sr sv tr uk").split()
HELD_OUT = ("af ast id mk ms nn oc sq").split()


def doubtful(data):
    """Whether every byte past ASCII is a half-width kana byte of CP932 (A1-DF) and the bytes
    are valid UTF-8 with something past ASCII: the values the two readings contend for."""
    if data.isascii() or any(b >= 0x80 and not 0xA1 <= b <= 0xDF for b in data):
        return False
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


def catalog_files(language, half=None):
    """The language's message catalogs in name order; with `half` 0 or 1 every other one
    (the first, third, ... or the second, fourth, ...): the weights are counted from half 0 and
    measured on half 1."""
    paths = sorted(glob.glob(f"/usr/share/locale/{language}/LC_MESSAGES/*.mo"))
    return paths if half is None else paths[half::2]


def catalog_texts(language, half=None):
    """Every translated text of the language's message catalogs, in the catalogs' order."""
    import gettext
    for path in catalog_files(language, half):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        for value in catalog.values():
            if isinstance(value, str):
                yield value


def catalog_lines(language, half=None):
    """The doubtful lines of the language's catalogs, each once; of half 1, only those that half 0
    does not hold (lines the weights were counted from are not measured)."""
    def lines_of(h):
        lines = {}
        for value in catalog_texts(language, h):
            for line in value.split("\n"):
                line = line.strip()
                if 0 < len(line) < 200 and "\x00" not in line:
                    lines.setdefault(line, None)
        return lines
    lines = lines_of(half)
    if half == 1:
        counted = lines_of(0)
        lines = {line: None for line in lines if line not in counted}
    return [line for line in lines if doubtful(line.encode("utf-8"))]


def catalog_translators(language, half=None):
    """{catalog line: the name of its catalog's Last-Translator}, of the first catalog holding
    the line whose header names a person (the placeholders of a template do not)."""
    import gettext
    names = {}
    for path in catalog_files(language, half):
        try:
            with open(path, "rb") as f:
                translation = gettext.GNUTranslations(f)
        except Exception:
            continue
        name = translation.info().get("last-translator", "").split("<")[0].strip().strip('"').strip()
        if not name or "FULL NAME" in name.upper() or "@" in name or "automatically" in name.lower():
            continue
        for value in translation._catalog.values():
            if isinstance(value, str):
                for line in value.split("\n"):
                    names.setdefault(line.strip(), name)
    return names


# How the writers of each kind of value send their mails (header_misreads.py --mails): a mailer
# that writes raw UTF-8 headers (RFC 6532) declares UTF-8 for its text, as a plain text
# (UTF8_PLAIN) or as a text and HTML alternative (UTF8_ALTERNATIVE), unless it is a script that
# writes no MIME header at all (the rest); a Japanese mailer that writes raw Shift-JIS headers
# declares Shift_JIS (SJIS_PLAIN) or the ISO-2022-JP of Japanese mail (JIS_PLAIN), or, as old
# ones did, writes no MIME header (the rest).
UTF8_PLAIN, UTF8_ALTERNATIVE = 0.60, 0.25
SJIS_PLAIN, JIS_PLAIN = 0.40, 0.30


def kana_names(sources):
    """Readings of surnames and given names in half-width katakana, every one CP932 writes,
    doubtful or not: (surnames, given names)."""
    surnames, given = [], []
    for _, sur, giv in kana_sources([s for s in sources if s != "mo"] or ["naist", "skk"]).values():
        surnames += [h for h in map(text_shapes.half_width, sur) if h]
        given += [h for h in map(text_shapes.half_width, giv) if h]
    return surnames, given


# The text of each mail (header_misreads.py --bodies): "ascii" the word "body", as the values
# were first measured; "language" 3 to 8 lines in its writer's language, in the set the mail
# declares: lines of the same language's catalogs for a UTF-8 value, of the Japanese catalogs for
# a kana value, and for a Japanese mail that declares none raw Shift-JIS or ISO-2022-JP by
# halves. Drawn from the mail's number, so that the rest of each mail is the same either way.
BODIES = "ascii"
_BODY_LINES = {}


def body_lines(language):
    if language not in _BODY_LINES:
        texts = text_shapes.mo_texts() if language == "ja" else catalog_texts(language)
        lines = [line.strip() for text in texts for line in text.split("\n")]
        _BODY_LINES[language] = [line for line in dict.fromkeys(lines) if 0 < len(line) < 200 and "\x00" not in line]
    return _BODY_LINES[language]


def body(i, meant, language, charset):
    """The text of mail number `i`, in bytes without its last line break."""
    if BODIES == "ascii" or (meant == "utf_8" and not language):
        return b"body"
    rng = random.Random(i)
    lines = body_lines("ja" if meant == "cp932" else language)
    codec = {b"UTF-8": "utf-8", b"Shift_JIS": "cp932", b"ISO-2022-JP": "iso2022_jp"}.get(charset)
    if codec is None:
        codec = "utf-8" if meant == "utf_8" else rng.choice(["cp932", "iso2022_jp"])
    out = []
    for _ in range(rng.randint(3, 8)):
        for _ in range(20):
            try:
                out.append(rng.choice(lines).encode(codec))
                break
            except UnicodeEncodeError:
                continue
    return b"\r\n".join(out) or b"body"


def whole_mail(rng, meant, value, translator, names, subjects, language=None):
    """The value in a mail as its kind of writer sends it: ("S" or "F", the mail's bytes): "S"
    when the value is the Subject, "F" when it is the From (a value that holds an address).
    A UTF-8 value comes with its catalog's translator (`translator`, or none) as the From name;
    a kana value with a kana name drawn from `names`, or, as a From, with a Subject drawn from
    `subjects`."""
    kind = "F" if meant == "cp932" and b"@" in value else "S"
    i = rng.randrange(1 << 30)
    if meant == "utf_8":
        sender = (translator.encode("utf-8") + b" " if translator else b"") + b"<t%d@example.org>" % i
        subject = value
    else:
        sender = value if kind == "F" else (rng.choice(names[0]) + " " + rng.choice(names[1])).encode("cp932") + \
            b" <u%d@example.jp>" % i
        subject = rng.choice(subjects) if kind == "F" else value
    head = b"From: " + sender + b"\r\nTo: staff@example.jp\r\nSubject: " + subject + \
        b"\r\nDate: Tue, 2 Jan 2024 10:00:00 +0900\r\nMessage-ID: <%d@example.jp>\r\n" % i
    plain = lambda charset: (b"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + charset + b"\r\n\r\n" +
                             body(i, meant, language, charset) + b"\r\n")
    draw = rng.random()
    if meant == "utf_8" and draw < UTF8_PLAIN:
        return kind, head + plain(b"UTF-8")
    if meant == "utf_8" and draw < UTF8_PLAIN + UTF8_ALTERNATIVE:
        text = body(i, meant, language, b"UTF-8")
        return kind, head + (b"MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b%d\"\r\n\r\n"
                             b"--b%d\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n" % (i, i) + text +
                             b"\r\n--b%d\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>" % i + text +
                             b"</p>\r\n--b%d--\r\n" % i)
    if meant == "cp932" and draw < SJIS_PLAIN:
        return kind, head + plain(b"Shift_JIS")
    if meant == "cp932" and draw < SJIS_PLAIN + JIS_PLAIN:
        return kind, head + plain(b"ISO-2022-JP")
    return kind, head + b"\r\n" + body(i, meant, language, None) + b"\r\n"


# File names as people write them: a word, words with blanks, a word with a date; each with an
# extension of the files mail carries. A text file's part names a character set of its own.
NAME_EXTENSIONS = "pdf docx xlsx pptx txt csv zip jpg png doc xls".split()
NAME_TYPES = {"pdf": "application/pdf", "zip": "application/zip", "jpg": "image/jpeg", "png": "image/png",
              "txt": "text/plain", "csv": "text/csv"}


def file_name(rng, doubtful_words, other_words, shape):
    """A file name of `shape` ("word", "blanks", "date") with one of `doubtful_words` in it."""
    word = rng.choice(doubtful_words)
    ext = "." + rng.choice(NAME_EXTENSIONS)
    if shape == "word":
        return word + ext
    if shape == "blanks":
        words = [word] + [rng.choice(other_words) for _ in range(rng.randint(1, 2))]
        rng.shuffle(words)
        return " ".join(words) + ext
    date = rng.choice(["%04d-%02d-%02d", "%04d%02d%02d", "%04d_%02d_%02d"]) % (
        rng.randint(2015, 2027), rng.randint(1, 12), rng.randint(1, 28))
    return rng.choice([f"{word}_{date}", f"{date} {word}", f"{word} {date}", f"{word}-{date}"]) + ext


def catalog_name_words(language, half=None):
    """The words of the language's doubtful catalog lines: (doubtful ones, all), each once."""
    words = {}
    for line in catalog_lines(language, half):
        for w in re.findall(r"[^\W\d_]+", line):
            words.setdefault(w, None)
    return [w for w in words if doubtful(w.encode("utf-8"))], list(words)


def names(rng, per_shape, languages, half, sources, kana_half=None):
    """Doubtful file names, one a line as the values are written: UTF-8 names of catalog words
    (group "LANG name"), `per_shape` // 10 of each shape per language, and kana names of the
    dictionaries' words (group "SOURCE name SHAPE"), `per_shape` of each."""
    out = []
    for language in languages:
        doubtful_words, all_words = catalog_name_words(language, half)
        if not doubtful_words:
            continue
        for shape in ("word", "blanks", "date"):
            made = 0
            for _ in range(per_shape * 5):
                if made == max(1, per_shape // 10):
                    break
                data = file_name(rng, doubtful_words, all_words, shape).encode("utf-8")
                if doubtful(data):
                    out.append(f"{language} name\tutf_8\t{data.hex()}")
                    made += 1
    for source, (words, _, _) in kana_sources(sources, kana_half).items():
        half_kana = half_words(words)
        other = half_kana + [w for w in ascii_words() if len(w) <= 6]
        for shape in ("word", "blanks", "date"):
            made = 0
            for _ in range(per_shape * 50):
                if made == per_shape:
                    break
                data = file_name(rng, half_kana, other, shape).encode("cp932")
                if doubtful(data):
                    out.append(f"{source} name {shape}\tcp932\t{data.hex()}")
                    made += 1
    return out


def name_mail(rng, meant, value, translator, names, language=None):
    """A mail of one text and one attachment named `value` (raw, in both the type's "name" and
    the disposition's "filename"), as its kind of writer sends it: a UTF-8 name with its
    catalog's translator as the From name, a kana name with a kana From name from `names`; the
    text's character set in the shares of whole_mail, none for the rest (a bare MIME mail)."""
    i = rng.randrange(1 << 30)
    ext = value.rsplit(b".", 1)[-1].decode()
    draw = rng.random()
    if meant == "utf_8":
        sender = (translator.encode("utf-8") + b" " if translator else b"") + b"<t%d@example.org>" % i
        charset = b"UTF-8" if draw < UTF8_PLAIN + UTF8_ALTERNATIVE else None
        alternative = UTF8_PLAIN <= draw < UTF8_PLAIN + UTF8_ALTERNATIVE
    else:
        sender = (rng.choice(names[0]) + " " + rng.choice(names[1])).encode("cp932") + b" <u%d@example.jp>" % i
        charset = b"Shift_JIS" if draw < SJIS_PLAIN else b"ISO-2022-JP" if draw < SJIS_PLAIN + JIS_PLAIN else None
        alternative = False
    text_type = b"Content-Type: text/plain" + (b"; charset=" + charset if charset else b"") + b"\r\n"
    text = b"--m%d\r\n" % i
    words = body(i, meant, language, charset)
    if alternative:
        text += (b"Content-Type: multipart/alternative; boundary=\"a%d\"\r\n\r\n--a%d\r\n" % (i, i) + text_type +
                 b"\r\n" + words + b"\r\n--a%d\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>" % i + words +
                 b"</p>\r\n--a%d--\r\n" % i)
    else:
        text += text_type + b"\r\n" + words + b"\r\n"
    kind = NAME_TYPES.get(ext, "application/octet-stream").encode()
    own = b"; charset=" + (charset or b"us-ascii") if kind.startswith(b"text/") else b""
    attachment = (b"--m%d\r\nContent-Type: " % i + kind + own + b"; name=\"" + value + b"\"\r\n"
                  b"Content-Disposition: attachment; filename=\"" + value + b"\"\r\n"
                  b"Content-Transfer-Encoding: base64\r\n\r\nYQ==\r\n--m%d--\r\n" % i)
    head = (b"From: " + sender + b"\r\nTo: staff@example.jp\r\nSubject: files %d\r\n" % i +
            b"Date: Tue, 2 Jan 2024 10:00:00 +0900\r\nMessage-ID: <%d@example.jp>\r\nMIME-Version: 1.0\r\n" % i +
            b"Content-Type: multipart/mixed; boundary=\"m%d\"\r\n\r\n" % i)
    return "N", head + text + attachment


def half_words(words):
    """The words in half-width katakana whose CP932 bytes are valid UTF-8 too, each once."""
    out = []
    for word in dict.fromkeys(words):
        hw = text_shapes.half_width(word)
        if hw and doubtful(hw.encode("cp932")):
            out.append(hw)
    return out


def kana_sources(sources, half=None):
    """{source: (katakana words and readings, surname readings, given-name readings)}; with
    `half` 0 or 1 every other word of each list only (the first, third, ... or the second,
    fourth, ...), so that a rule made from one half is measured on the other."""
    out = {}
    if "naist" in sources and os.path.exists(text_shapes.NAIST):
        w = text_shapes.naist()
        out["naist"] = (w["kata"] + w["noun reading"], [r for _, r in w["surname"]], [r for _, r in w["given"]])
    if "skk" in sources and os.path.exists(text_shapes.SKK + "SKK-JISYO.jinmei"):
        w = text_shapes.skk()
        out["skk"] = (w["kata"] + w["noun reading"], [r for _, r in w["surname"]], [r for _, r in w["given"]])
    if "mo" in sources and glob.glob(text_shapes.MO + "*.mo"):
        out["mo"] = (text_shapes.katakana_words(text_shapes.mo_texts()), [], [])
    if "mecab" in sources:
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
        import make_text_samples as samples
        if os.path.isdir(samples.DIC):
            names = sorted(n for n in os.listdir(samples.DIC) if n.endswith(".csv"))
            readings = [f[11] for n in names for f in samples.entries(n) if f[11] != "*"]
            people = list(samples.entries("Noun.name.csv"))
            out["mecab"] = (readings, [f[11] for f in people if f[7] == "姓"], [f[11] for f in people if f[7] != "姓"])
    if half is not None:
        out = {source: tuple(list(dict.fromkeys(words))[half::2] for words in lists) for source, lists in out.items()}
    return out


def ascii_words():
    words = set()
    for text in text_shapes.mo_texts():
        words.update(re.findall(r"(?<![A-Za-z0-9])[A-Za-z][A-Za-z0-9]{1,9}(?![A-Za-z0-9])", text))
    return sorted(words)


def catalog_words(language):
    """The words of a language's catalog lines, each as often as the lines hold it: those of
    ASCII letters and those whose letters past ASCII are all of the doubtful shape."""
    import gettext
    words = []
    for path in sorted(glob.glob(f"/usr/share/locale/{language}/LC_MESSAGES/*.mo")):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)._catalog
        except Exception:
            continue
        for value in catalog.values():
            if isinstance(value, str):
                words += [w for w in re.findall(r"[^\W\d_]+", value) if w.isascii() or doubtful(w.encode("utf-8"))]
    return words


def fixture(rng, per_shape, out):
    """The values of tests/data/mail/raw_header_values.tsv: UTF-8 values made of words of the
    catalogs, drawn as often as the catalogs hold them (a few words of one language, one of them
    past ASCII; a Latin one-letter word past ASCII, "è", "å", "í", among ASCII words), a Latin-1
    sign as it is used beside numbers, and the kana shapes."""
    lines, letters = [], []
    for language in LANGUAGES:
        words = catalog_words(language)
        ascii_words = [w for w in words if w.isascii() and len(w) > 1]
        other = [w for w in words if not w.isascii()]
        if ascii_words and other:
            lines.append((ascii_words, other))
        letters += [(w, ascii_words) for w in other if len(w) == 1 and unicodedata.name(w, "").startswith("LATIN")]

    def words(a, low, high):
        return [rng.choice(a) for _ in range(rng.randint(low, high))]

    def sign():
        a = rng.choice(lines)[0]
        n = rng.randint(1, 999)
        return rng.choice([f"{rng.choice(a)} {n}{rng.choice('°²³½µ')}", f"{rng.choice(a)} {rng.choice('£¥§')}{n}",
                           f"{rng.choice(a)} {n} ± {rng.randint(1, 9)}", f"© {rng.randint(1990, 2030)} {rng.choice(a)}",
                           f"{rng.choice(a)} · {rng.choice(a)}", f"«{rng.choice(a)}» {rng.choice(a)}"])

    made = {
        "utf_8 words": lambda: (lambda a, o: " ".join(words(a, 1, 4) + [rng.choice(o)] + words(a, 0, 3)))(*rng.choice(lines)),
        "utf_8 one-letter word": lambda: (lambda w, a: " ".join(words(a, 1, 3) + [w] + words(a, 1, 3)))(*rng.choice(letters)),
        "utf_8 sign": sign,
    }
    for shape, make in made.items():
        for _ in range(per_shape):
            data = make().encode("utf-8")
            if doubtful(data):
                out.write(f"{shape}\tutf_8\t{data.hex()}\n")


# The Latin-1 characters whose bytes are also two half-width kana (C2 A1-BF, C3 A1-BF), by how
# they stand beside a number: after it (90°, 3º), before it (£600), or apart between blanks.
AFTER_NUMBER = "°²³¹¼½¾µªº"
BEFORE_NUMBER = "£¥¢¤§¶"
APART = "±·«»©®¡¿¬×÷"
# The accented letters the catalogs hold as words of their own ("non è stata", "å starte").
LONE_LETTERS = "èéáóåíøöüþ"


def lone_latin1(rng, per_shape, words):
    """Values whose one character past ASCII is a Latin-1 sign or letter standing apart from
    letters, beside digits, blanks or the ASCII `words` (groups "utf_8 lone sign" and
    "utf_8 lone letter"): "Vendas do 3º trimestre", "£600", "Il 3 è pronto"."""
    number = lambda: str(rng.choice([rng.randint(1, 12), rng.randint(1, 999), rng.randint(1990, 2030)]))
    text = lambda low, high: " ".join(rng.choice(words) for _ in range(rng.randint(low, high)))

    def around(core):
        """`core` with ASCII words before it, after it, both, or (a number's sign) none."""
        side = rng.randrange(4)
        if side == 3 and any(c.isdigit() for c in core):
            return core
        side %= 3
        before, after = text(1 if side != 1 else 0, 3), text(1 if side != 0 else 0, 3)
        return " ".join(p for p in (before, core, after) if p)

    def sign():
        kind = rng.randrange(3)
        if kind == 0:
            return around(number() + rng.choice(AFTER_NUMBER))
        if kind == 1:
            return around(rng.choice(BEFORE_NUMBER) + number())
        return around(number() + " " + rng.choice(APART) + " " + number() if rng.random() < 0.5 else rng.choice(APART))

    def letter():
        return " ".join([text(1, 3), rng.choice(LONE_LETTERS), text(1, 3)])

    out = []
    for group, make in (("utf_8 lone sign", sign), ("utf_8 lone letter", letter)):
        made = 0
        for _ in range(per_shape * 50):
            if made == per_shape:
                break
            data = make().encode("utf-8")
            if doubtful(data):
                out.append(f"{group}\tutf_8\t{data.hex()}")
                made += 1
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--per-shape", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=107)
    parser.add_argument("--sources", nargs="*", default=["naist", "skk", "mo"])
    parser.add_argument("--languages", nargs="*", default=LANGUAGES + HELD_OUT)
    parser.add_argument("--catalog-half", type=int, choices=(0, 1),
                        help="only every other catalog file: 1 the half the weights are not counted from")
    parser.add_argument("--kana-half", type=int, choices=(0, 1),
                        help="only every other word of each dictionary: a rule made from one half is measured on the other")
    parser.add_argument("--mails", metavar="DIR",
                        help="write DIR/mails/NNNNN.eml instead, one stored mail a value (its Subject and From raw)"
                             " for the header pass of bench_stored_mail")
    parser.add_argument("--names", action="store_true",
                        help="file names of attachments made of the catalogs' and dictionaries' words instead")
    parser.add_argument("--fixture", action="store_true",
                        help="the values of the test's fixture: UTF-8 values made of catalog words, no catalog lines")
    args = parser.parse_args()
    out = sys.stdout
    if args.mails:
        import io
        out = io.StringIO()
    if args.names:
        for line in names(random.Random(args.seed), args.per_shape, args.languages, args.catalog_half, args.sources,
                          args.kana_half):
            out.write(line + "\n")
        return
    if args.fixture:
        fixture(random.Random(args.seed), args.per_shape, out)
        args.languages = []
    for language in args.languages:
        for line in catalog_lines(language, args.catalog_half):
            out.write(f"{language}\tutf_8\t{line.encode('utf-8').hex()}\n")
    rng = random.Random(args.seed)
    latin = ascii_words()
    if not args.fixture:
        for line in lone_latin1(rng, args.per_shape, latin):
            out.write(line + "\n")
    for source, (words, surnames, given) in kana_sources(args.sources, args.kana_half).items():
        half = half_words(words)
        sur, giv = half_words(surnames), half_words(given)
        digits = lambda: str(rng.randint(1, 2030))
        shapes = {
            "alone": lambda: rng.choice(half),
            "ascii before": lambda: rng.choice(latin) + rng.choice(half),
            "ascii after": lambda: rng.choice(half) + rng.choice(latin),
            "ascii blank": lambda: rng.choice([f"{rng.choice(latin)} {rng.choice(half)}",
                                               f"{rng.choice(half)} {rng.choice(latin)}"]),
            "from name": lambda: f"{rng.choice(sur)} {rng.choice(giv)} <u{rng.randint(0, 999999):06d}@example.jp>",
            "digits": lambda: rng.choice([digits() + rng.choice(half), rng.choice(half) + digits(),
                                          f"{digits()} {rng.choice(half)}", f"{rng.choice(half)} {digits()}"]),
        }
        if not (sur and giv):
            del shapes["from name"]
        for shape, make in shapes.items():
            made = 0
            for _ in range(args.per_shape * 50):
                if made == args.per_shape:
                    break
                data = make().encode("cp932")
                if doubtful(data):
                    out.write(f"{source} {shape}\tcp932\t{data.hex()}\n")
                    made += 1
    if args.mails:
        write_mails(args.mails, out.getvalue().splitlines(), args.per_shape, random.Random(args.seed))


def write_mails(folder, lines, count, rng):
    """`count` stored mails, each with a value drawn from `lines` as its raw Subject and another
    as its From name, UTF-8 and kana values in turn."""
    os.makedirs(os.path.join(folder, "mails"), exist_ok=True)
    meant = {"utf_8": [], "cp932": []}
    for line in lines:
        _, codec, data = line.split("\t")
        meant[codec].append(bytes.fromhex(data))
    for i in range(count):
        subject, name = rng.choice(meant["utf_8"]), rng.choice(meant["cp932"])
        if i % 2:
            subject, name = name, subject
        with open(os.path.join(folder, "mails", f"{i:05d}.eml"), "wb") as f:
            f.write(b"From: " + name + b" <u%d@example.jp>\r\nTo: staff@example.jp\r\nSubject: " % i + subject +
                    b"\r\nDate: Tue, 2 Jan 2024 10:00:00 +0900\r\nMessage-ID: <%d@example.jp>\r\n"
                    b"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nbody %d\r\n" % (i, i))


if __name__ == "__main__":
    main()
