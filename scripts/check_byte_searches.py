#!/usr/bin/env python3
"""Lists the byte searches of the program's sources that can start a match at the second byte
of a Shift-JIS character, and fails when one of them is not marked.

A second byte runs over 0x40-0x7E (and 0x80-0xFC): a search for '@', a letter, '\\', '|' or any
other ASCII byte from 0x40 up finds it inside 表 (95 5C), ポ (83 7C), ァ (83 40) or ：(81 46). A
search for a byte below 0x40 (a blank, a digit, ',', '.', '/', ':', '<', '=', '"' ...) never
does. Text that can be Shift-JIS is searched with the helpers of core/sjis.h that step by
characters (FindSjisByte, SplitSjisFields, FindTextNoCase, ...), which this check never flags.
A plain search stays where the text is ASCII only or UTF-8 (where an ASCII byte is always a
character of its own), and says so on its line, or on a comment line right above it:

    // ascii-only: <why the text holds no double-byte character>
    // utf-8: <why the text is UTF-8>

Usage: check_byte_searches.py <source root> [--list]   (--list prints the marked ones too)
"""
import pathlib
import re
import sys

FOLDERS = ["addrlist", "app", "compose", "controls", "core", "mail", "platform", "project",
           "readmail", "send", "store", "webdir"]
MARKER = re.compile(r"//\s*(ascii-only|utf-8):\s*\S")
# The helpers that tell where a character starts: a line that asks one of them is fine.
HELPERS = re.compile(r"\b(IsSjisCharStart|IsSjisDoubleByte|FindSjisByte|FindLastSjisByte|FindTextNoCase|SplitSjisFields)\(")

# A C++ char or string literal of bytes, as written (u"..." and L"..." are no byte searches).
CHAR = r"(?<![uUL8])'(?:\\.|[^'\\])+'"
STRING = r'(?<![uUL8])"(?:\\.|[^"\\])*"'
# Searches whose match may start anywhere: the needle's first byte decides.
FIND_AT = re.compile(r"(?:\.r?find|\.contains|\.ends_with|\bstrr?chr|\bmemchr|\bstrstr|\bmemmem|std::r?find)\s*\("
                     r"[^;]*?(" + CHAR + "|" + STRING + ")")
# Searches for any byte of a set: every byte of the set decides.
FIND_SET = re.compile(r"\.find_(?:first|last)_(?:not_)?of\s*\(\s*(" + CHAR + "|" + STRING + ")")
# A test of the last byte, as a trimming loop makes it.
LAST_BYTE = re.compile(r"(?:\.back\(\)|\[\s*[\w.]+(?:\(\))?\s*-\s*1\s*\])\s*[!=]=\s*(" + CHAR + ")")


def literal_bytes(lit):
    """The bytes of a C++ literal (escapes resolved as far as they matter here)."""
    body = lit[1:-1]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if n == "x":
                m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
                out.append(int(m.group(0), 16) & 0xFF if m else 0)
                i += 2 + (len(m.group(0)) if m else 0)
                continue
            if n in "01234567":
                m = re.match(r"[0-7]{1,3}", body[i + 1:])
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
                continue
            out.append({"n": 10, "r": 13, "t": 9, "0": 0}.get(n, ord(n)))
            i += 2
            continue
        out.append(ord(c) if ord(c) < 0x80 else 0x80)
        i += 1
    return out


def can_be_second_byte(b):
    return 0x40 <= b <= 0x7E


def risky(line):
    code = line.split("//", 1)[0] if not line.lstrip().startswith("//") else ""
    if not code or HELPERS.search(code):
        return None
    # rfind(x, 0) tests a prefix: a match at the start begins at a character.
    code = re.sub(r"\.rfind\((" + CHAR + "|" + STRING + r")\s*,\s*0\s*\)", ".prefix()", code)
    for m in FIND_AT.finditer(code):
        b = literal_bytes(m.group(1))
        if b and can_be_second_byte(b[0]):
            return m.group(0)
    for m in FIND_SET.finditer(code):
        if any(can_be_second_byte(b) for b in literal_bytes(m.group(1))):
            return m.group(0)
    for m in LAST_BYTE.finditer(code):
        b = literal_bytes(m.group(1))
        if b and can_be_second_byte(b[0]):
            return m.group(0)
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    show_marked = "--list" in sys.argv
    unmarked = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for n, line in enumerate(lines):
                found = risky(line)
                if not found:
                    continue
                above = lines[n - 1].strip() if n else ""
                marked = MARKER.search(line) or (above.startswith("//") and MARKER.search(above))
                where = f"{path.relative_to(root)}:{n + 1}: {line.strip()}"
                if not marked:
                    unmarked.append(where)
                elif show_marked:
                    print("marked  ", where)
    for where in unmarked:
        print("UNMARKED", where)
    if unmarked:
        print(f"\n{len(unmarked)} byte search(es) for an ASCII byte that can be the second byte of a "
              "Shift-JIS character.\nSearch Shift-JIS text with the helpers of core/sjis.h (FindSjisByte, "
              "FindTextNoCase, ...), or mark the line\n'// ascii-only: <why>' or '// utf-8: <why>'.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
