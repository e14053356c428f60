#!/usr/bin/env python3
"""Lists the byte searches of the program's sources that can start a match at the second byte
of a Shift-JIS character, and fails when one of them is not marked.

A second byte runs over 0x40-0x7E and 0x80-0xFC: a search for '@', a letter, '\\', '|' or any
other ASCII byte from 0x40 up finds it inside 表 (95 5C), ポ (83 7C), ァ (83 40) or ：(81 46), and
a word that begins with a double-byte character finds 詳細 (8F DA 8D D7) inside ｏﾚ細 (82 8F DA
8D D7). A search for a byte below 0x40 (a blank, a digit, ',', '.', '/', ':', '<', '=', '"' ...)
never does. Text that can be Shift-JIS is searched by characters: brl::SjisView
(core/sjis_view.h) and the helpers of core/sjis.h (FindSjisByte, SplitSjisFields,
FindTextNoCase, ...), which this check never flags; a byte below 0x40 chosen at run time is a
brl::LowByte, which only a literal below 0x40 makes. A plain search stays where the text is
ASCII only or UTF-8 (where an ASCII byte is always a character of its own), and says so on its
line, or on a comment line right above it or above the statement it stands in:

    // ascii-only: <why the text holds no double-byte character>
    // utf-8: <why the text is UTF-8>
    // char-start: <why the byte found or the position scanned always starts a character>
    // any-byte: <why a match inside a character does no harm>
    // not-text: <why what is searched is no text (whole elements, a set of byte values)>

The sources are read as the compiler reads them, token by token: comments, string and
character literals (raw strings too) are told apart, so a "//" inside a string is no comment
and a search inside a comment is no search. What is flagged:
- a search for a literal whose first byte (a set: any byte) can be a second byte, or for a
  needle the check cannot judge (a variable, a parameter, a call, a byte of the text; a named
  constant is judged by its literal, a number by its value): the member
  searches (find, rfind but for a prefix test, contains, ends_with, indexOf, lastIndexOf,
  split, the find_..._of family), the C searches (strchr, strrchr, memchr, memrchr, strstr,
  memmem, strpbrk, strcspn, strspn), the algorithms (std::find, std::count, std::replace,
  std::remove, std::search and their ranges forms, std::getline with a delimiter) and the
  program's own byte-set search FindFirstOfBytes. A needle that is no literal counts only where
  the text searched may be bytes: a look-up in a container or a UTF-16 text, as the declarations
  of the tree name their types, and a search in a literal of the program are none;
- a test of a text's last byte against such a byte (s.back(), s[n - 1], s.at(n - 1), on either
  side of == or !=);
- a scanner (ScanMailAddress, Match..., ...AddressIn, strncmp, memcmp, compare, starts_with)
  called at the position of a loop that advances one byte and asks no character-stepping
  helper: it starts a match at every second byte.

Usage: check_byte_searches.py <source root> [--list]   (--list prints the marked ones too)
"""
import pathlib
import re
import sys

FOLDERS = ["addrlist", "app", "compose", "controls", "core", "mail", "platform", "project",
           "readmail", "send", "store", "webdir"]
MARKER = re.compile(r"//\s*(ascii-only|utf-8|char-start|any-byte|not-text):\s*\S")
# The helpers that tell where a character starts: a loop that asks one steps by characters.
STEPPING = {"CharLen", "IsSjisCharStart", "IsSjisDoubleByte", "IsSjisLeadByte", "FindSjisByte", "FindLastSjisByte",
            "FindTextNoCase", "SplitSjisFields", "SjisCharLength", "NextSjisChar", "SjisCharBytes"}

TOKEN = re.compile(r"""
    (?P<space>[ \t\f\v\r]+|\\\n)
  | (?P<newline>\n)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[\w.']+)*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>::|->|\+\+|--|<<=?|>>=?|&&|\|\||[-+*/%&|^!<>=]=|[-+*/%&|^!~<>=(){}\[\];,.?:#])
  | (?P<other>.)
""", re.S | re.X)


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def tokenize(source):
    """The tokens of a source (comments apart), and the comments by line."""
    tokens, comments = [], {}
    line = 1
    for m in TOKEN.finditer(source):
        kind, text = m.lastgroup, m.group(0)
        if kind == "delim":
            kind = "raw"
        if kind == "comment":
            for k, part in enumerate(text.split("\n")):
                comments.setdefault(line + k, []).append(part)
        elif kind not in ("space", "newline"):
            tokens.append(Token(kind, text, line))
        line += text.count("\n")
    return tokens, comments


def literal_bytes(token):
    """The bytes of a plain (byte) literal; None for wide, UTF-16 and UTF-8 ones."""
    text = token.text
    if token.kind == "raw":
        if text[0] != "R":
            return None
        body = text[text.index("(") + 1:text.rindex(")")]
        return [ord(c) if ord(c) < 0x80 else 0x80 for c in body]
    if text[0] not in "'\"":
        return None
    body = text[1:-1]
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
            out.append({"n": 10, "r": 13, "t": 9, "0": 0, "a": 7, "b": 8, "f": 12, "v": 11}.get(n, ord(n)))
            i += 2
            continue
        out.append(ord(c) if ord(c) < 0x80 else 0x80)
        i += 1
    return out


def can_be_second_byte(b):
    return 0x40 <= b <= 0x7E or b >= 0x80


OPEN = {"(": ")", "[": "]", "{": "}"}


def closing(tokens, i):
    """The index of the bracket that closes the one at `i`."""
    depth = 0
    for k in range(i, len(tokens)):
        t = tokens[k].text
        if t in OPEN:
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
            if depth == 0:
                return k
    return len(tokens) - 1


def top_level_split(tokens, open_at, close_at, separator):
    """The parts between `separator`s at the top level of a bracket, as (first, end) token
    ranges; an empty last part is one too."""
    parts, start, depth = [], open_at + 1, 0
    for k in range(open_at + 1, close_at):
        t = tokens[k].text
        if t in OPEN:
            depth += 1
        elif t in (")", "]", "}"):
            depth -= 1
        elif t == separator and depth == 0:
            parts.append((start, k))
            start = k + 1
    parts.append((start, close_at))
    return parts


def top_level_args(tokens, open_at, close_at):
    """The arguments of a call, as (first, end) token ranges."""
    args = top_level_split(tokens, open_at, close_at, ",")
    return args if args[-1][0] < close_at else args[:-1]


MEMBER_AT = {"find", "rfind", "contains", "ends_with", "indexOf", "lastIndexOf", "split", "endsWith"}
MEMBER_SET = {"find_first_of", "find_last_of", "find_first_not_of", "find_last_not_of"}
FREE_AT = {"strchr", "strrchr", "memchr", "memrchr", "strstr", "memmem", "find", "count", "replace",
           "remove", "search", "getline", "contains", "split"}
FREE_SET = {"strpbrk", "strcspn", "strspn", "FindFirstOfBytes", "find_first_of"}
# Algorithms are searches only as std:: (or std::ranges::, std::views::) names.
STD_ONLY = {"find", "count", "replace", "remove", "search", "contains", "split", "find_first_of"}
# Functions that match a word or an address at the start of the text they are given.
SCANNER = re.compile(r"^(Scan\w*|MatchPrefix\w*|Match\w*Tag|MatchFieldName|\w*AddressIn|FindPlain\w*|"
                     r"strncmp|strncasecmp|memcmp|compare|starts_with)$")


def qualifier(tokens, i):
    """The names before `tokens[i]` joined by '::' ("std::ranges"), and whether it is a member."""
    names = []
    k = i - 1
    while k >= 1 and tokens[k].text == "::" and tokens[k - 1].kind == "ident":
        names.insert(0, tokens[k - 1].text)
        k -= 2
    member = k >= 0 and tokens[k].text in (".", "->")
    return "::".join(names), member


def risky_literals(tokens, first, end, any_byte):
    for k in range(first, end):
        if tokens[k].kind not in ("string", "char", "raw"):
            continue
        b = literal_bytes(tokens[k])
        if not b:
            continue
        if (any_byte and any(can_be_second_byte(x) for x in b)) or (not any_byte and can_be_second_byte(b[0])):
            return True
    return False


# Where the needle stands among a free search's arguments: (iterator or pointer form, range form).
NEEDLE_ARG = {"strchr": (1, 1), "strrchr": (1, 1), "memchr": (1, 1), "memrchr": (1, 1), "strstr": (1, 1),
              "memmem": (2, 2), "strpbrk": (1, 1), "strcspn": (1, 1), "strspn": (1, 1),
              "FindFirstOfBytes": (1, 1), "find": (2, 1), "count": (2, 1), "replace": (2, 1), "remove": (2, 1),
              "search": (2, 1), "getline": (2, 2), "contains": (1, 1), "split": (1, 1), "find_first_of": (2, 1)}
# The C searches: whatever they are given is bytes.
C_SEARCH = {"strchr", "strrchr", "memchr", "memrchr", "strstr", "memmem", "strpbrk", "strcspn", "strspn"}
# The outer words of declared types: a container or a UTF-16 text is searched for whole elements or
# characters, never for a byte; the others hold bytes.
NOT_BYTES = re.compile(r"^(map|set|multimap|multiset|unordered_map|unordered_set|vector|array|deque|list|span|"
                       r"bitset|initializer_list|QHash|QMap|QMultiMap|QMultiHash|QSet|QList|QVector|QString|"
                       r"QStringList|QStringView|QLatin1String|QRect|QRectF|QRegion|QPoint|QPointF|QPolygon|"
                       r"QPolygonF|QPainterPath|QByteArrayList|QUrl|QDir|QChar|u16string|u16string_view|"
                       r"wstring|QModelIndex|bool|int|unsigned|long|short|size_t|double|float)$")
BYTES = re.compile(r"^(string|string_view|QByteArray|QByteArrayView|char)$")
# Qt's own functions whose results are shapes or UTF-16 texts.
QT_NOT_BYTES = {"rect", "geometry", "frameGeometry", "availableGeometry", "contentsRect", "mapFromGlobal",
                "mapToGlobal", "toPoint", "position", "pos", "globalPosition", "text", "toPlainText",
                "toHtml", "objectName", "windowTitle"}


class Declarations:
    """The declared types of names, read from every source of the tree: what the check needs to
    tell a search in bytes from a look-up in a container, and a constant's literal value."""

    def __init__(self):
        self.types = {}      # name -> set of verdicts ("bytes", "not-bytes"), per file and tree-wide
        self.local = {}
        self.constants = {}  # per file, and tree-wide (None): name -> list of literal byte lists
        self.plain = {}      # per file: names declared without a literal value too
        self.aliases = {}    # per file: name -> the function whose result it holds

    def add(self, path, tokens):
        local = self.local.setdefault(path.with_suffix(""), {})
        for k, t in enumerate(tokens):
            if t.kind != "ident" or k == 0 or k + 1 >= len(tokens):
                continue
            before, after = tokens[k - 1], tokens[k + 1].text
            if after not in (";", "=", "{", ",", ")", "(", "[", ":") or not (
                    before.kind == "ident" and before.text not in ("return", "case", "else", "do", "new", "delete",
                                                                   "co_return", "throw", "goto")
                    or before.text in (">", ">>", "*", "&", "&&")):
                continue
            verdict = declared_verdict(tokens, k)
            # `const auto& index = KeyIndex();` is what the function returns
            if verdict is None and after == "=" and k + 3 < len(tokens) and tokens[k + 2].kind == "ident" \
                    and tokens[k + 3].text == "(" and any(tokens[j].text == "auto" for j in range(max(0, k - 3), k)):
                self.aliases.setdefault(path.with_suffix(""), {})[t.text] = tokens[k + 2].text
            if verdict:
                local.setdefault(t.text, set()).add(verdict)
                self.types.setdefault(t.text, set()).add(verdict)
            value = None
            if after in ("=", "{", "[", "(") and any(tokens[j].text in ("constexpr", "const") for j in range(max(0, k - 6), k)):
                j = k + 1
                if after == "[":
                    j = closing(tokens, j) + 1
                if j + 1 < len(tokens) and tokens[j].text in ("=", "{", "(") and tokens[j + 1].kind in ("string", "char", "raw"):
                    value = literal_bytes(tokens[j + 1])
            if value is None:
                self.plain.setdefault(path.with_suffix(""), set()).add(t.text)
                continue
            for where in (path.with_suffix(""), None):
                self.constants.setdefault(where, {}).setdefault(t.text, []).append(value)

    def constant(self, path, name):
        """The literal values of the constant `name`: those of its own file and header, else a
        constant of the tree (`kName`); None where the name may be something else too."""
        stem = path.with_suffix("")
        if name in self.plain.get(stem, set()):
            return None
        own = self.constants.get(stem, {}).get(name)
        if own is not None:
            return own
        return self.constants.get(None, {}).get(name) if re.match(r"^k[A-Z]", name) else None

    def verdicts(self, path, name):
        """What the declarations of `name` say: those of its own file and header first."""
        name = self.aliases.get(path.with_suffix(""), {}).get(name, name)
        return self.local.get(path.with_suffix(""), {}).get(name) or self.types.get(name, set())


def declared_verdict(tokens, k):
    """Whether the declaration of `tokens[k]` gives it bytes, a container or a shape; None for
    `auto` and types the check does not know."""
    depth, j = 0, k - 1
    words = []
    while j >= 0:
        t = tokens[j].text
        if t in (">", ">>"):
            depth += len(t)
        elif t == "<":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and t in (";", "{", "}", "(", ",", ")", "=", ":"):
            break
        elif tokens[j].kind == "ident":
            words.append((depth, t))
        j -= 1
    # the outermost type word: the last read at depth 0 that the check knows
    for depth, word in reversed(words):
        if depth != 0:
            continue
        if NOT_BYTES.match(word):
            return "not-bytes"
        if BYTES.match(word):
            return "bytes"
    return None


# The members that hand out where a range's elements are: the range is the object they are asked of.
ITERATORS = {"begin", "end", "cbegin", "cend", "rbegin", "rend", "data", "c_str", "constData"}


def haystack(tokens, first, end):
    """What a searched range of tokens is: ("literal",), ("name", name) or ("unknown",)."""
    kinds = [tokens[j] for j in range(first, end)]
    literals = [t for t in kinds if t.kind in ("string", "raw")]
    if literals and all(t.kind in ("string", "raw", "ident") or t.text in ("::", "(", ")", "{", "}") for t in kinds):
        return ("literal",)
    # the name the range is about: a variable, the last member, or the function called
    depth = 0
    for j in range(end - 1, first - 1, -1):
        t = tokens[j]
        if t.text in (")", "]"):
            depth += 1
        elif t.text in ("(", "["):
            depth -= 1
            if depth == 0 and t.text == "(" and j > first and tokens[j - 1].kind == "ident" \
                    and tokens[j - 1].text not in ITERATORS:
                return ("name", tokens[j - 1].text)
        elif depth == 0 and t.kind == "ident" and t.text not in ITERATORS | {"std", "ranges"}:
            return ("name", t.text)
    return ("unknown",)


def needle_verdict(tokens, first, end, declarations, path):
    """Whether a needle that holds no literal can be a second byte: "safe", "not-bytes" or
    "cannot-judge"."""
    parts = [tokens[j] for j in range(first, end)]
    if len(parts) == 1 and parts[0].kind == "number":
        try:
            value = int(parts[0].text.rstrip("uUlL").replace("'", ""), 0)
        except ValueError:
            return "cannot-judge"
        return "safe" if value < 0x40 else "cannot-judge"
    if len(parts) == 1 and parts[0].text in ("true", "false", "nullptr", "this"):
        return "not-bytes"
    # a UTF-16 character or text
    if parts and parts[0].text in ("QChar", "QLatin1Char", "QString", "QStringLiteral", "QLatin1String", "QStringView"):
        return "not-bytes"
    names = [t.text for t in parts if t.kind == "ident"]
    if parts and all(t.kind == "ident" or t.text == "::" for t in parts):
        values = declarations.constant(path, names[-1])
        if values:
            return "cannot-judge" if any(v and can_be_second_byte(v[0]) for v in values) else "safe"
        if declarations.verdicts(path, names[-1]) == {"not-bytes"}:
            return "not-bytes"
    return "cannot-judge"


def bytes_searched(tokens, first, end, declarations, path):
    """Whether a range of tokens names bytes: a literal, or a name not declared as a container."""
    kind = haystack(tokens, first, end)
    if kind[0] == "literal":
        return "literal"
    if kind[0] == "name":
        # a constant the program spells (`kInvalid = "\"*/:<>?\\|"`) is no text it reads
        if declarations.constant(path, kind[1]) is not None:
            return "literal"
        if kind[1] in QT_NOT_BYTES and not declarations.verdicts(path, kind[1]):
            return "not-bytes"
        if declarations.verdicts(path, kind[1]) == {"not-bytes"}:
            return "not-bytes"
    return "bytes"


def search_calls(tokens, declarations=None, path=None):
    """(token index, shape) of each byte search that can match at a second byte: for a literal
    whose first byte (a set: any byte) can be one, or for a needle the check cannot judge."""
    found = []
    for i in range(len(tokens) - 1):
        t = tokens[i]
        if t.kind != "ident" or tokens[i + 1].text != "(":
            continue
        name = t.text
        qual, member = qualifier(tokens, i)
        close_at = closing(tokens, i + 1)
        args = top_level_args(tokens, i + 1, close_at)
        if member:
            if name in MEMBER_SET:
                any_byte = True
            elif name in MEMBER_AT:
                any_byte = False
                # rfind(x, 0) tests a prefix: a match at the start begins at a character.
                if name == "rfind" and len(args) == 2 and [tk.text for tk in tokens[args[1][0]:args[1][1]]] == ["0"]:
                    continue
            else:
                continue
            if args and risky_literals(tokens, args[0][0], args[0][1], any_byte):
                found.append((i, name))
            elif args and declarations and variable_needle(tokens, args[0], (object_start(tokens, i), i - 1),
                                                           declarations, path):
                found.append((i, name + " of a needle the check cannot judge"))
            continue
        if name in STD_ONLY and not qual.startswith("std"):
            continue
        if qual and not qual.startswith("std") and qual != "brl":
            continue
        if name in FREE_SET:
            any_byte = True
        elif name in FREE_AT:
            any_byte = False
        else:
            continue
        # A declaration, not a call: `size_t FindFirstOfBytes(std::string_view text, ...)`.
        if i > 0 and not qual and (tokens[i - 1].text in ("*", "&") or tokens[i - 1].kind == "ident"
                                   and tokens[i - 1].text not in ("return", "co_return", "else", "do", "case")):
            continue
        shape = (qual + "::" if qual else "") + name
        # std::replace(b, e, old, new): only the value replaced is searched for.
        first, end = (args[-2] if name == "replace" and len(args) >= 3 else (i + 2, close_at))
        if risky_literals(tokens, first, end, any_byte):
            found.append((i, shape))
            continue
        at = NEEDLE_ARG[name][1 if "ranges" in qual or "views" in qual else 0]
        if declarations and len(args) > at and variable_needle(tokens, args[at], args[0], declarations, path,
                                                                name in C_SEARCH):
            found.append((i, shape + " of a needle the check cannot judge"))
    return found


def variable_needle(tokens, needle, searched, declarations, path, c_search=False):
    """Whether a search looks in bytes for a needle that holds no literal and may be a second byte."""
    first, end = needle
    if any(tokens[j].kind in ("string", "char", "raw") for j in range(first, end)):
        return False
    if needle_verdict(tokens, first, end, declarations, path) != "cannot-judge":
        return False
    kind = bytes_searched(tokens, searched[0], searched[1], declarations, path)
    return kind == "bytes" if not c_search else kind != "literal"


def last_byte_before(tokens, k):
    """Whether the expression ending at token `k` is a text's last byte: x.back(), x[n - 1],
    x.at(n - 1)."""
    if k < 0:
        return False
    t = tokens[k].text
    if t == ")" and k >= 3 and tokens[k - 1].text == "(" and tokens[k - 2].text == "back" and tokens[k - 3].text in (".", "->"):
        return True
    if t in ("]", ")"):
        # the bracket's contents end with "- 1"
        if k >= 2 and tokens[k - 1].text == "1" and tokens[k - 2].text == "-":
            if t == "]":
                return True
            depth = 0
            for j in range(k, -1, -1):
                if tokens[j].text == ")":
                    depth += 1
                elif tokens[j].text == "(":
                    depth -= 1
                    if depth == 0:
                        return j >= 2 and tokens[j - 1].text == "at" and tokens[j - 2].text in (".", "->")
    return False


def postfix_end(tokens, k):
    """The last token of the postfix expression that starts at `k` (names, members, calls, subscripts)."""
    end = k
    j = k
    while j < len(tokens):
        t = tokens[j]
        if t.kind == "ident" or t.text in ("::", ".", "->", "*", "&") and j == k:
            end = j
            j += 1
        elif t.text in (".", "->", "::"):
            j += 1
        elif t.text in ("(", "["):
            end = closing(tokens, j)
            j = end + 1
        else:
            break
    return end


def last_byte_tests(tokens):
    found = []
    for i, t in enumerate(tokens):
        if t.text not in ("==", "!="):
            continue
        for lit, other in ((i + 1, "left"), (i - 1, "right")):
            if not 0 <= lit < len(tokens) or tokens[lit].kind != "char":
                continue
            b = literal_bytes(tokens[lit])
            if not b or not can_be_second_byte(b[0]):
                continue
            last = last_byte_before(tokens, i - 1) if other == "left" else (
                i + 1 < len(tokens) and last_byte_before(tokens, postfix_end(tokens, i + 1)))
            # A test joined to a helper that tells the byte starts a character is exact.
            if last and not same_group_steps(tokens, i):
                found.append((i, "last byte"))
    return found


def one_byte_step(tokens, first, end):
    """The variable a range of tokens advances by one byte (++x, x++, x += 1), or None."""
    for k in range(first, end):
        t = tokens[k]
        if t.text == "++" and k + 1 < end and tokens[k + 1].kind == "ident":
            return tokens[k + 1].text
        if t.text == "++" and k > first and tokens[k - 1].kind == "ident":
            return tokens[k - 1].text
        if t.text == "+=" and k > first and k + 1 < end and tokens[k + 1].text == "1" and tokens[k - 1].kind == "ident":
            return tokens[k - 1].text
    return None


def statement_steps(tokens, first, end):
    """The variable a loop body advances by one byte in a statement of its own (`++p;`), or None."""
    for k in range(first, end - 2):
        a, b, c = tokens[k].text, tokens[k + 1], tokens[k + 2].text
        if tokens[k - 1].text in (";", "{", "}", ")") and a == "++" and b.kind == "ident" and c == ";":
            return b.text
        if tokens[k - 1].text in (";", "{", "}", ")") and tokens[k].kind == "ident" and b.text in ("++",) and c == ";":
            return tokens[k].text
    return None


def scanner_loops(tokens):
    """Scanner calls at the position of a loop that advances one byte."""
    found = []
    for i, t in enumerate(tokens):
        if t.text not in ("for", "while") or i + 1 >= len(tokens) or tokens[i + 1].text != "(":
            continue
        head_end = closing(tokens, i + 1)
        body_first = head_end + 1
        if body_first >= len(tokens):
            continue
        if tokens[body_first].text == "{":
            body_end = closing(tokens, body_first)
        else:
            body_end = body_first
            while body_end < len(tokens) and tokens[body_end].text != ";":
                body_end = closing(tokens, body_end) + 1 if tokens[body_end].text in OPEN else body_end + 1
        if t.text == "for":
            parts = [a for a in top_level_semis(tokens, i + 1, head_end)]
            var = one_byte_step(tokens, *parts[2]) if len(parts) == 3 else None
        else:
            var = statement_steps(tokens, body_first, body_end)
        if not var:
            continue
        span = range(i + 2, body_end)
        if any(tokens[k].kind == "ident" and tokens[k].text in STEPPING for k in span):
            continue
        for k in span:
            tk = tokens[k]
            if tk.kind != "ident" or k + 1 >= len(tokens) or tokens[k + 1].text != "(" or not SCANNER.match(tk.text):
                continue
            close_at = closing(tokens, k + 1)
            # A literal word that begins below 0x40 ("<body") never starts at a second byte.
            words = [literal_bytes(tokens[j]) for j in range(k + 2, close_at) if tokens[j].kind in ("string", "raw")]
            if words and all(w and not can_be_second_byte(w[0]) for w in words):
                continue
            if at_position(tokens, object_start(tokens, k), close_at, var):
                found.append((k, tk.text + " at every byte"))
    return found


def object_start(tokens, k):
    """The first token of the object a member call at `k` is made on (`k` for a free call)."""
    if k < 1 or tokens[k - 1].text not in (".", "->"):
        return k
    j = k - 2
    while j >= 0:
        t = tokens[j].text
        if t in (")", "]"):
            depth = 0
            while j >= 0:
                if tokens[j].text in (")", "]"):
                    depth += 1
                elif tokens[j].text in ("(", "["):
                    depth -= 1
                    if depth == 0:
                        break
                j -= 1
            j -= 1
        elif tokens[j].kind == "ident" or t in (".", "->", "::"):
            j -= 1
        else:
            break
    return j + 1


def at_position(tokens, first, end, var):
    """Whether `var` stands in tokens[first:end] as a position in a text (text.substr(i), p + i,
    a pointer p), not as the index of an element (words[i])."""
    depth = 0
    for j in range(first, end):
        t = tokens[j].text
        if t == "[":
            depth += 1
        elif t == "]":
            depth -= 1
        elif depth == 0 and tokens[j].kind == "ident" and t == var:
            return True
    return False


def same_group_steps(tokens, k):
    """Whether the parenthesised group around token `k` asks a character-stepping helper."""
    depth, first = 0, 0
    for j in range(k, -1, -1):
        t = tokens[j].text
        if t in (")", "]", "}"):
            depth += 1
        elif t in ("(", "[", "{"):
            if depth == 0:
                first = j
                break
            depth -= 1
        elif t == ";" and depth == 0:
            first = j
            break
    end = closing(tokens, first) if tokens[first].text in OPEN else len(tokens)
    return any(tokens[j].kind == "ident" and tokens[j].text in STEPPING for j in range(first, end))


def top_level_semis(tokens, open_at, close_at):
    return top_level_split(tokens, open_at, close_at, ";")


def statement_start_lines(tokens):
    """For each token, the line its statement begins on."""
    starts, begin = [], None
    for k, t in enumerate(tokens):
        if begin is None:
            begin = t.line
        starts.append(begin)
        if t.text in (";", "{", "}"):
            begin = None
    return starts


def marked_at(line, comments, lines):
    if any(MARKER.search(c) for c in comments.get(line, [])):
        return True
    # the comment lines right above
    n = line - 1
    while n >= 1 and lines[n - 1].strip().startswith("//"):
        if MARKER.search(lines[n - 1]):
            return True
        n -= 1
    return False


def check_file(path, source, tokenized, declarations):
    lines = source.splitlines()
    tokens, comments = tokenized
    starts = statement_start_lines(tokens)
    results = []
    seen = set()
    for k, shape in search_calls(tokens, declarations, path) + last_byte_tests(tokens) + scanner_loops(tokens):
        line = tokens[k].line
        if (line, shape) in seen:
            continue
        seen.add((line, shape))
        marked = marked_at(line, comments, lines) or marked_at(starts[k], comments, lines)
        results.append((line, marked, lines[line - 1].strip() if line <= len(lines) else ""))
    return sorted(results)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    show_marked = "--list" in sys.argv
    unmarked = []
    sources = {}
    declarations = Declarations()
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                source = path.read_text(encoding="utf-8", errors="replace")
                sources[path] = (source, tokenize(source))
                declarations.add(path, sources[path][1][0])
    for path, (source, tokenized) in sources.items():
        for line, marked, code in check_file(path, source, tokenized, declarations):
            where = f"{path.relative_to(root)}:{line}: {code}"
            if not marked:
                if not unmarked or unmarked[-1] != where:
                    unmarked.append(where)
            elif show_marked:
                print("marked  ", where)
    for where in unmarked:
        print("UNMARKED", where)
    if unmarked:
        print(f"\n{len(unmarked)} byte search(es) for a byte that can be the second byte of a Shift-JIS character."
              "\nSearch Shift-JIS text by characters with brl::SjisView (core/sjis_view.h: Find, RFind, Count, "
              "Split, EndsWith),\nlook for a byte below 0x40 with brl::LowByte, or mark the line '// ascii-only: "
              "<why>', '// utf-8: <why>',\n'// char-start: <why>', '// any-byte: <why>' or '// not-text: <why>'.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
