#!/usr/bin/env python3
"""Raw Subject values of one sign or letter of two UTF-8 bytes standing alone beside digits,
blanks or ASCII words, as subjects hold them ("Vendas do 3º trimestre", "£600", "α 2",
"Zoom в 10"): the 216 values whose every byte past ASCII is also a half-width kana of CP932, so
that only the value tells which it is when its mail says nothing. 72 characters users write,
three shapes each:
  Latin-1 signs (25)     by how each stands: after a number ("90°"), before one ("£600") or
                         apart ("5 ± 1", "© 2026")
  Latin letters (27)     Latin-1 and Latin Extended: a word of its own between words, within an
                         ASCII word ("Gr" "ü" "n"), after a number
  Greek, Cyrillic (20)   a letter beside a number, between words, glued to a number by a hyphen
The words and numbers are drawn with a fixed seed: the set is the same on every run.

  lone_two_byte_values.py

writes one value a line as bench/header_shapes.py does: group, "utf_8" and the bytes in hex,
separated by TABs (header_misreads.py --set lone reads them).
"""
import random

AFTER_NUMBER = "°¹²³ªº¼½¾µ"
BEFORE_NUMBER = "£¥¢¤§¶"
APART = "¡©«®±·»¬¿"
LATIN = "áâãäåæçèéêëíñóöøü" + "ıšžżźűūīơư"
GREEK = "αβγδεθλμΣΩ"
CYRILLIC = "авгдеиклмо"
WORDS = ("Re: Fwd: Invoice Meeting report price update Total Order No. test version lugar trimestre Aviso "
         "pronto Vendas do Il Typ Zoom at for the de la und new Plan").split()


def values():
    rng = random.Random(121)
    word = lambda: rng.choice(WORDS)
    number = lambda: rng.choice(["3", "12", "600", "2026", "15", "1.5", str(rng.randint(1, 999))])
    fragment = lambda: "".join(rng.choice("bcdfghklmnprst") + rng.choice("aeiou") for _ in range(rng.randint(1, 2)))
    shapes = []
    for c in AFTER_NUMBER:
        shapes.append(("sign", [f"{number()}{c}", f"{word()} {number()}{c} {word()}", f"Re: {word()} {number()}{c}"]))
    for c in BEFORE_NUMBER:
        shapes.append(("sign", [f"{c}{number()}", f"{word()} {c}{number()}", f"{word()} {c} {number()} {word()}"]))
    for c in APART:
        shapes.append(("sign", [f"{c} {number()} {word()}", f"{word()} {c} {word()}", f"{number()} {c} {number()}"]))
    for c in LATIN:
        group = "Latin-1 letter" if ord(c) < 0x100 else "Latin Extended letter"
        shapes.append((group, [f"{word()} {c} {word()}", f"{fragment().capitalize()}{c}{fragment()} {number()}",
                               f"{word()} {number()} {c}"]))
    for group, letters in (("Greek letter", GREEK), ("Cyrillic letter", CYRILLIC)):
        for c in letters:
            shapes.append((group, [f"{c} {number()}", f"{word()} {c} {word()}", f"{word()} {c}-{number()}"]))
    for group, made in shapes:
        for value in made:
            yield group, value.encode("utf-8")


def main():
    out = list(values())
    assert len(out) == 216, len(out)
    for group, data in out:
        # Every byte past ASCII a half-width kana of CP932 too (A1-DF), and valid UTF-8.
        assert all(b < 0x80 or 0xA1 <= b <= 0xDF for b in data), data
        print(f"lone {group}\tutf_8\t{data.hex()}")


if __name__ == "__main__":
    main()
