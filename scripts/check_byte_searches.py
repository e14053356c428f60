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
  the text searched may be bytes: a look-up in a container or a UTF-16 text and a search in a
  literal of the program are none. A name's type is read as the compiler finds it: a local from
  its own block or function, a member from its own class (a class of its own file before one of
  that name elsewhere, and the classes it derives from, Qt's by what their members give), an
  `auto` from what it is bound to (a container's element, a map's look-up, the declared result of
  a function, the type a cast names, the iterator std::find and its kin give into the range they
  search, a place an offset away from another), a type alias through to its type; only a name the
  check cannot place this way is judged by every declaration of its file, else of the tree
  (--untyped lists those);
- a test of a text's last byte against such a byte (s.back(), s[n - 1], s.at(n - 1), on either
  side of == or !=);
- a scanner (ScanMailAddress, Match..., ...AddressIn, strncmp, memcmp, compare, starts_with)
  called at the position of a loop that advances one byte and asks no character-stepping
  helper: it starts a match at every second byte.

Usage: check_byte_searches.py <source root> [--list] [--untyped]
  --list prints the marked ones too; --untyped lists the searches judged by the declarations of a
  name anywhere rather than by the type of what they search or look for.
"""
import gc
import pathlib
import re
import sys

FOLDERS = ["addrlist", "app", "compose", "controls", "core", "mail", "platform", "project",
           "readmail", "send", "store", "webdir"]
MARKER = re.compile(r"//\s*(ascii-only|utf-8|char-start|any-byte|not-text):\s*\S")
# The helpers that tell where a character starts: a loop that asks one steps by characters.
STEPPING = {"CharLen", "IsSjisCharStart", "IsSjisDoubleByte", "IsSjisLeadByte", "FindSjisByte", "FindLastSjisByte",
            "FindTextNoCase", "SplitSjisFields", "SjisCharLength", "NextSjisChar", "SjisCharBytes"}

# One token after the blanks before it. The commonest tokens come first, and a name takes its
# last letter for good, so that a literal's prefix (u8"...", R"(...)") is read as the literal's.
TOKEN = re.compile(r"""[ \t\f\v\r]*+(
    [A-Za-z_]\w*+(?!["'])
  | [(){}\[\];,]
  | \n
  | \.?[0-9](?:[eEpP][+-]|[\w.']+)*+
  | ::|->|\+\+|--|<<=?|>>=?|&&|\|\||[-+*%&|^!<>=]=|[-+*%&|^!~<>=.?:#]
  | //[^\n]*+|/\*.*?\*/|/=?
  | (?:u8|[uUL])?"(?:\\.|[^"\\\n])*+"
  | (?:u8|[uUL])?'(?:\\.|[^'\\\n])++'
  | (?:u8|[uUL])?R"([^()\\\s]{0,16})\(.*?\)\2"
  | [A-Za-z_]\w*+|\\\n|[^ \t\f\v\r])""", re.S | re.X)
NAME_START = frozenset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_")
DIGITS = frozenset("0123456789")


class Token:
    __slots__ = ("kind", "text", "line", "pair")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line, self.pair = kind, text, line, None


def tokenize(source):
    """The tokens of a source (comments apart), each bracket paired with the one that closes it,
    and the comments by line."""
    tokens, comments = [], {}
    append = tokens.append
    opened = []
    line = 1
    for text, _ in TOKEN.findall(source):
        c = text[0]
        if c == "\n":
            line += 1
            continue
        if c in NAME_START:
            last = text[-1]
            if last == '"':
                kind = "raw" if text[text.index('"') - 1] == "R" else "string"
            elif last == "'":
                kind = "char"
            else:
                append(Token("ident", text, line))
                continue
        elif c in "([{":
            opened.append(len(tokens))
            kind = "punct"
        elif c in ")]}":
            token = Token("punct", text, line)
            if opened:
                start = opened.pop()
                tokens[start].pair, token.pair = len(tokens), start
            append(token)
            continue
        elif c == '"':
            kind = "string"
        elif c == "'":
            kind = "char"
        elif c in DIGITS or c == "." and len(text) > 1:
            kind = "number"
        elif c == "/" and len(text) > 1 and text[1] in "/*":
            for k, part in enumerate(text.split("\n")):
                comments.setdefault(line + k, []).append(part)
            line += text.count("\n")
            continue
        elif text == "\\\n":
            line += 1
            continue
        else:
            kind = "punct"
        append(Token(kind, text, line))
        if kind == "raw":
            line += text.count("\n")
    for start in opened:
        tokens[start].pair = len(tokens) - 1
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
    return tokens[i].pair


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
SEARCHES = MEMBER_AT | MEMBER_SET | FREE_AT | FREE_SET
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
                       r"wstring|QModelIndex|QSize|QSizeF|bool|int|unsigned|long|short|size_t|ptrdiff_t|qsizetype|"
                       r"char16_t|char32_t|wchar_t|double|float|pair|tuple)$")
BYTES = re.compile(r"^(string|string_view|QByteArray|QByteArrayView|char)$")
# What the members of Qt's classes give (a function's result, a field of an option), where the tree
# declares no member of that name in the class or the classes it derives from: shapes, UTF-16
# texts, the bytes of a conversion, widgets.
QT_RESULTS = {}
for _type, _members in (
        ("QRect", "rect geometry frameGeometry normalGeometry contentsRect childrenRect availableGeometry "
                  "visualRect cursorRect"),
        ("QRectF", "boundingRect"),
        ("QPoint", "pos mapFromGlobal mapToGlobal mapFrom mapTo mapFromParent mapToParent toPoint globalPos "
                   "topLeft topRight bottomLeft bottomRight center"),
        ("QPointF", "position globalPosition scenePosition toPointF"),
        ("QSize", "sizeHint minimumSizeHint"),
        ("QString", "text toPlainText toHtml objectName windowTitle toolTip statusTip whatsThis title "
                    "currentText displayText selectedText placeholderText fileName filePath absoluteFilePath "
                    "absolutePath canonicalFilePath baseName completeBaseName suffix family toString arg tr "
                    "errorString applicationName organizationName toDisplayString"),
        ("QByteArray", "toUtf8 toLatin1 toLocal8Bit readAll readLine toByteArray toBase64 toHex "
                       "toPercentEncoding toEncoded peek"),
        ("std::string", "toStdString"),
        ("std::wstring", "toStdWString"),
        ("std::u16string", "toStdU16String"),
        ("QStringList", "arguments keys entryList"),
        ("QWidget*", "viewport parentWidget window focusWidget childAt nativeParentWidget widget "
                     "cornerWidget currentWidget"),
        ("QList<QObject*>", "children")):
    _tokens = tokenize(_type)[0]
    for _member in _members.split():
        QT_RESULTS[_member] = (_tokens, 0, len(_tokens))
# A Qt class: its name is Q and a capital, and the tree declares no class of that name.
QT_CLASS = re.compile(r"^Q[A-Z]")
# The casts: what they give is the type they name.
CASTS = {"static_cast", "dynamic_cast", "reinterpret_cast", "const_cast", "qobject_cast", "bit_cast",
         "qvariant_cast", "any_cast", "qgraphicsitem_cast", "qstyleoption_cast"}
# What gives an iterator into the range it is given (its first argument: an iterator, or the
# range in the ranges:: forms and std::begin).
GIVES_ITERATOR = {"find", "find_if", "find_if_not", "search", "find_end", "find_first_of", "adjacent_find",
                  "search_n", "lower_bound", "upper_bound", "partition_point", "min_element", "max_element",
                  "remove", "remove_if", "unique", "next", "prev", "begin", "end", "cbegin", "cend", "rbegin",
                  "rend", "data"}
# What an element of a container is: the first argument of a sequence, the second of a map; a
# byte of a text; the object a pointer that owns it points at.
SEQUENCES = {"vector", "array", "deque", "list", "span", "set", "multiset", "unordered_set", "initializer_list",
             "QList", "QVector", "QSet"}
MAPS = {"map", "multimap", "unordered_map", "QMap", "QHash", "QMultiMap", "QMultiHash"}
TEXTS = {"string", "string_view", "QByteArray", "QByteArrayView"}
POINTERS = {"unique_ptr", "shared_ptr", "optional", "QPointer", "QScopedPointer", "QSharedPointer", "weak_ptr"}
# The members that hand out an element, and those that hand out where a range's elements are (the
# range is the object they are asked of).
ELEMENT_MEMBERS = {"at", "front", "back", "value", "first", "last", "constFirst", "constLast"}
MAP_LOOKUPS = {"find", "constFind", "lower_bound", "upper_bound"}
# The members that hand out a part of a text, a text of the same type.
PARTS = {"substr", "mid", "left", "right", "sliced", "chopped", "trimmed", "simplified", "toLower", "toUpper"}
ITERATORS = {"begin", "end", "cbegin", "cend", "rbegin", "rend", "data", "c_str", "constData"}
# Words of a declaration that say nothing of its type.
NO_TYPE = {"const", "constexpr", "static", "inline", "mutable", "volatile", "extern", "thread_local", "typename",
           "struct", "class", "virtual", "explicit", "friend", "consteval", "constinit", "register", "std"}
NOT_DECLARING = {"return", "case", "else", "do", "new", "delete", "co_return", "throw", "goto", "co_yield",
                 "using", "namespace", "operator", "sizeof", "alignof", "decltype"}
CHAR_TYPE = ([Token("ident", "char", 0)], 0, 1)
NUMBER_TYPE = ([Token("ident", "ptrdiff_t", 0)], 0, 1)
QSTRING_TYPE = ([Token("ident", "QString", 0)], 0, 1)


class Iter:
    """Where a range's elements are: an iterator or a pointer into it (`s.begin()`, `s.data()`,
    what std::find gives). A search from it searches the range; `*it` and `it->` reach an element."""
    __slots__ = ("range",)

    def __init__(self, range_):
        self.range = range_


class Pair:
    """What a map's element and the iterator its look-up gives hold: a key and a value."""
    __slots__ = ("key", "value")

    def __init__(self, key, value):
        self.key, self.value = key, value


def type_parts(type_):
    """The words of a type outside its template arguments, and the arguments of its last word
    (the class), each a type."""
    if type_.__class__ is Pair:
        return ["pair"], [type_.key, type_.value]
    if type_.__class__ is Iter:
        return ["iterator"], []
    tokens, first, end = type_
    words, args = [], []
    j = first
    while j < end:
        t = tokens[j]
        text = t.text
        if text == "<":
            # the arguments, split at the commas outside their own brackets
            args, start, depth = [], j + 1, 1
            j += 1
            while j < end and depth:
                text = tokens[j].text
                if text == "<":
                    depth += 1
                elif text in (">", ">>"):
                    depth -= len(text)
                    if depth <= 0:
                        args.append((tokens, start, j))
                elif text in ("(", "[", "{"):
                    j = tokens[j].pair
                elif text == "," and depth == 1:
                    args.append((tokens, start, j))
                    start = j + 1
                j += 1
            if depth > 0 and start < end:
                # the last argument of a type whose '>' closed with its outer one's (`pair<a, b>>`)
                args.append((tokens, start, end))
            continue
        if text in ("(", "["):
            break
        if t.kind == "ident" and text not in NO_TYPE:
            words.append(text)
            args = []
        j += 1
    return words, args


NUMBERS = {"int", "unsigned", "long", "short", "size_t", "ptrdiff_t", "qsizetype", "char16_t", "char32_t",
           "wchar_t", "uint8_t", "int8_t", "uint16_t", "uint32_t", "int32_t", "uint64_t", "int64_t", "uchar",
           "ushort", "uint", "quint8", "quint16", "quint32"}


def type_verdict(type_, aliases, numbers_are_bytes=False, seen=0):
    """Whether a type holds bytes ("bytes"), elements or a shape ("not-bytes"); None where the check
    does not know the type."""
    while type_.__class__ is Iter:
        type_ = type_.range
    words, args = type_parts(type_)
    # a sequence of bytes (std::vector<char>, char[64]) is bytes
    if words and words[-1] in SEQUENCES and args and "char" in type_parts(args[0])[0]:
        return "bytes"
    for word in words:
        if numbers_are_bytes and word in NUMBERS:
            return "bytes"
        if NOT_BYTES.match(word):
            return "not-bytes"
        if BYTES.match(word):
            return "bytes"
    if words and words[-1] in aliases and seen < 4:
        return type_verdict(aliases[words[-1]], aliases, numbers_are_bytes, seen + 1)
    return None


class Decl:
    """A declared name: the tokens of its type, or for `auto` the expression it is bound to (or
    whose elements it walks)."""
    __slots__ = ("type_", "bound", "element", "source")

    def __init__(self, type_, bound, element, source):
        self.type_, self.bound, self.element, self.source = type_, bound, element, source


class Source:
    """The names of one source, each visible over a range of its tokens: a local within its block
    or function, a parameter within its function, a name of the file or a namespace to the end."""

    def __init__(self, path, tokens):
        self.path, self.tokens, self.stem = path, tokens, path.with_suffix("")
        self.names = {}    # name -> [(first, end, Decl)]
        self.bodies = []   # (first, end, class) of a function body or a class body: where a class's members are seen
        self.functions = {}  # function -> [Decl of its result]

    def find(self, name, at):
        """The innermost declaration of `name` seen at token `at`."""
        best = None
        for first, end, decl in self.names.get(name, ()):
            if first <= at < end and (best is None or first >= best[0]):
                best = (first, decl)
        return best[1] if best else None

    def class_at(self, at):
        """The class whose members are seen at token `at`: that of the innermost class body or
        member function around it."""
        best = None
        for first, end, cls in self.bodies:
            if first <= at < end and (best is None or first >= best[0]):
                best = (first, cls)
        return best[1] if best else None


def class_body_name(tokens, brace):
    """The name of the class, struct, union or enum whose body opens at `brace`; "" for a
    namespace or `extern "C"` (whose names belong to the file); None for any other block."""
    j = brace - 1
    limit = max(0, brace - 40)
    while j >= limit:
        t = tokens[j]
        text = t.text
        if text in ("class", "struct", "union", "enum"):
            k = j + 1
            while k < brace and tokens[k].text in ("class", "struct"):
                k += 1
            return tokens[k].text if k < brace and tokens[k].kind == "ident" else None
        if text == "namespace" or text == "extern" and tokens[j + 1].kind == "string":
            return ""
        if text in (";", "{", "}", ")", "=", "(") or t.kind in ("string", "number"):
            return None
        j -= 1
    return None


def body_after(tokens, close_at):
    """The body that follows a bracketed head ending at `close_at` (a function's parameters, a
    loop's head): (first, end) of the block, or the statement up to its ';'."""
    j = close_at + 1
    n = len(tokens)
    initializers = False
    while j < n and j < close_at + 64:
        text = tokens[j].text
        if text == ":":
            initializers = True
        elif text == "{" and initializers and tokens[j - 1].kind == "ident" \
                and tokens[j - 1].text not in ("const", "override", "final", "noexcept", "mutable"):
            # a member's braced initial value before a constructor's body
            j = tokens[j].pair
        elif text == "{":
            return close_at, tokens[j].pair
        if text in (";", "}"):
            return close_at, j
        if text in ("(", "["):
            j = tokens[j].pair
        j += 1
    return close_at, close_at + 1


class Declarations:
    """The declared names of every source of the tree, with the scope each is seen in: what the
    check needs to tell a search in bytes from a look-up in a container, and a constant's literal
    value."""

    def __init__(self):
        self.sources = {}     # path -> Source
        self.by_stem = {}     # a source's path without suffix -> its Sources (a .cpp and its .h)
        self.classes = {}     # class -> {member -> [Decl]}, tree-wide
        self.bases = {}       # class -> the classes it derives from
        self.functions = {}   # function -> [Decl of its result], tree-wide
        self.aliases = {}     # `using Name = type;`: name -> type
        self.named = {}       # name -> [Decl], tree-wide: the last resort, by name
        self.constants = {}   # per file, and tree-wide (None): name -> list of literal byte lists
        self.plain = {}       # per file: names declared without a literal value too
        self.verdict_cache = {}

    def add(self, path, tokens):
        source = Source(path, tokens)
        stem = source.stem
        self.sources[path] = source
        self.by_stem.setdefault(stem, []).append(source)
        constants = self.constants.setdefault(stem, {})
        tree_constants = self.constants.setdefault(None, {})
        plain = self.plain.setdefault(stem, set())
        n = len(tokens)
        # the open blocks: (index of '{', class name or "" for the file's own, None for a block)
        blocks = []
        brackets = []   # the open brackets, for a parameter's or a loop variable's head
        for k, t in enumerate(tokens):
            text = t.text
            if t.kind != "ident":
                if text == "{":
                    cls = class_body_name(tokens, k)
                    blocks.append((k, cls))
                    brackets.append(k)
                    if cls:
                        source.bodies.append((k, t.pair, cls))
                        bases = self.bases.setdefault(cls, [])
                        j = k - 1
                        while j > 0 and tokens[j].text not in ("class", "struct", ":", ";", "}"):
                            j -= 1
                        if tokens[j].text == ":":
                            bases.extend(tokens[m].text for m in range(j + 1, k) if tokens[m].kind == "ident"
                                         and tokens[m].text not in ("public", "private", "protected", "virtual"))
                elif text in ("(", "["):
                    brackets.append(k)
                elif text in (")", "]", "}"):
                    if brackets:
                        brackets.pop()
                    if text == "}" and blocks:
                        blocks.pop()
                continue
            if k == 0 or k + 1 >= n:
                continue
            before, after = tokens[k - 1], tokens[k + 1].text
            if text == "using" and k + 3 < n and tokens[k + 2].text == "=":
                end = k + 3
                while end < n and tokens[end].text != ";":
                    end += 1
                self.aliases[tokens[k + 1].text] = (tokens, k + 3, end)
                continue
            # a member function defined outside its class: `Type Class::Name(...) {`
            if after == "(" and before.text == "::" and k >= 2 and tokens[k - 2].kind == "ident" \
                    and (not blocks or blocks[-1][1] == ""):
                cls = tokens[k - 2].text
                first, end = body_after(tokens, tokens[k + 1].pair)
                if end > first + 1 and tokens[first + 1].text != ";":
                    source.bodies.append((first, end, cls))
                j = k - 3
                if j >= 0 and (tokens[j].kind == "ident" and tokens[j].text not in NOT_DECLARING
                               or tokens[j].text in (">", ">>", "*", "&", "&&")) and text != cls:
                    decl = Decl((tokens, declaration_start(tokens, j + 1), k - 2), None, False, source)
                    self.classes.setdefault(cls, {}).setdefault(text, []).append(decl)
                continue
            if after not in (";", "=", "{", ",", ")", "(", "[", ":") or not (
                    before.kind == "ident" and before.text not in NOT_DECLARING
                    or before.text in (">", ">>") or before.text in ("*", "&", "&&") and names_type(tokens[k - 2])):
                continue
            first = declaration_start(tokens, k)
            auto = any(tokens[j].text == "auto" for j in range(first, k))
            bound, element = None, False
            head = brackets[-1] if brackets and tokens[brackets[-1]].text == "(" else None
            if auto:
                if after == "=":
                    end = k + 2
                    while end < n and tokens[end].text not in (";", ",", ")", "}"):
                        end = tokens[end].pair + 1 if tokens[end].text in OPEN else end + 1
                    bound = (k + 2, end)
                elif after in ("{", "("):
                    bound = (k + 2, tokens[k + 1].pair)
                elif after == ":" and head is not None:
                    bound, element = (k + 2, tokens[head].pair), True
            type_ = (tokens, first, k)
            if after == "[" and not auto and not any(tokens[j].text in OPEN for j in range(first, k)):
                # `T name[n]`: a sequence of T
                array = [Token("ident", "array", 0), Token("punct", "<", 0), *tokens[first:k],
                         Token("punct", ">", 0)]
                type_ = (array, 0, len(array))
            decl = Decl(type_, bound, element, source)
            # where the name is seen
            block = blocks[-1] if blocks else None
            if head is not None and (not blocks or head > blocks[-1][0]):
                # a parameter or a loop's variable: seen in the body after the head
                scope = (k, body_after(tokens, tokens[head].pair)[1])
            elif block is None or block[1] == "":
                scope = (k, n)
                if after == "(":
                    self.functions.setdefault(text, []).append(decl)
                    source.functions.setdefault(text, []).append(decl)
            elif block[1]:
                # a member is seen in the whole of its class, and in its functions defined outside
                scope = (block[0], tokens[block[0]].pair)
                self.classes.setdefault(block[1], {}).setdefault(text, []).append(decl)
            else:
                scope = (k, tokens[block[0]].pair)
            source.names.setdefault(text, []).append((scope[0], scope[1], decl))
            self.named.setdefault(text, []).append(decl)
            value = None
            if after in ("=", "{", "[", "(") and any(tokens[j].text in ("constexpr", "const") for j in range(max(0, k - 6), k)):
                j = k + 1
                if after == "[":
                    j = closing(tokens, j) + 1
                if j + 1 < n and tokens[j].text in ("=", "{", "(") and tokens[j + 1].kind in ("string", "char", "raw"):
                    value = literal_bytes(tokens[j + 1])
                elif j + 2 < n and tokens[j].text in ("=", "{") and tokens[j + 1].kind == "number" \
                        and tokens[j + 2].text in (";", "}", ","):
                    value = number_value(tokens[j + 1].text)
                    value = None if value is None else [value]
            if value is None:
                plain.add(text)
                continue
            constants.setdefault(text, []).append(value)
            tree_constants.setdefault(text, []).append(value)

    def constant(self, path, name):
        """The literal values of the constant `name`: those of its own file and header, else a
        constant of the tree (`kName`); None where the name may be something else too."""
        stem = self.sources[path].stem
        if name in self.plain.get(stem, ()):
            return None
        own = self.constants.get(stem, {}).get(name)
        if own is not None:
            return own
        return self.constants.get(None, {}).get(name) if re.match(r"^k[A-Z]", name) else None

    def by_name(self, path, name):
        """What the declarations of `name` say where its scope cannot be told: those of its own
        file and header first, else those of the tree."""
        key = (path, name)
        cached = self.verdict_cache.get(key)
        if cached is not None:
            return cached
        stem = self.sources[path].stem
        decls = self.named.get(name, ())
        verdicts = {self.decl_verdict(decl) for decl in decls if decl.source.stem == stem}
        if not verdicts:
            verdicts = {self.decl_verdict(decl) for decl in decls}
        verdicts.discard(None)
        self.verdict_cache[key] = verdicts
        return verdicts

    def decl_verdict(self, decl):
        type_ = self.decl_type(decl)
        return type_verdict(type_, self.aliases) if type_ else None

    # ---- the type of what a name or an expression holds ----

    def decl_type(self, decl, depth=0):
        if decl.bound is None:
            return decl.type_
        if depth > 6:
            return None
        tokens = decl.type_[0]
        type_ = self.expression_type(decl.source, tokens, decl.bound[0], decl.bound[1], depth + 1)
        return self.element_type(type_, walked=True) if decl.element and type_ else type_

    def resolve_alias(self, type_):
        for _ in range(4):
            words, _args = type_parts(type_)
            if not words or words[-1] not in self.aliases:
                break
            type_ = self.aliases[words[-1]]
        return type_

    def element_type(self, type_, walked=False):
        """The type of an element: one looked up (`m[key]`), or one a loop walks (a map's pair)."""
        if type_.__class__ is Iter:
            return self.element_type(type_.range, walked=True)
        type_ = self.resolve_alias(type_)
        words, args = type_parts(type_)
        cls = words[-1] if words else None
        if cls in SEQUENCES and args:
            return args[0]
        if cls in MAPS and len(args) > 1:
            return Pair(args[0], args[1]) if walked else args[1]
        if cls in TEXTS or cls == "char":
            return CHAR_TYPE
        if cls == "QStringList":
            return QSTRING_TYPE
        return None

    def member_type(self, cls_type, member, call, depth, source, arrow=False):
        """The type of a member (a call's result for a function) of an object of type `cls_type`,
        reached with '->' where `arrow`."""
        if cls_type.__class__ is Iter:
            # an iterator's '->' reaches its element; its own members give nothing the check needs
            element = self.element_type(cls_type) if arrow else None
            return self.member_type(element, member, call, depth, source) if element is not None else None
        cls_type = self.resolve_alias(cls_type)
        words, args = type_parts(cls_type)
        cls = words[-1] if words else None
        if cls in POINTERS and args:
            cls_type = self.resolve_alias(args[0])
            words, args = type_parts(cls_type)
            cls = words[-1] if words else None
        if call and member in ITERATORS:
            return Iter(cls_type)
        if call and member in PARTS and (cls in TEXTS or cls == "QString"):
            return cls_type
        if call and member in ELEMENT_MEMBERS and (cls in SEQUENCES or cls in MAPS or cls in TEXTS):
            return self.element_type(cls_type)
        if cls in MAPS and call and member in MAP_LOOKUPS and len(args) > 1:
            return Pair(args[0], args[1])
        if cls == "pair" and len(args) > 1 and member in ("first", "second", "key", "value"):
            return args[0] if member in ("first", "key") else args[1]
        # the class, then the classes it derives from; Qt's classes last
        todo, seen, qt = [cls], {cls}, False
        while todo:
            c = todo.pop()
            members = self.classes.get(c)
            if members is None:
                qt = qt or c is not None and QT_CLASS.match(c) is not None
                continue
            decls = members.get(member)
            if decls:
                # a class of the file itself hides one of that name elsewhere
                own = [d for d in decls if d.source.stem == source.stem]
                return one_verdict([self.decl_type(d, depth + 1) for d in own or decls], self.aliases)
            for base in self.bases.get(c, ()):
                if base not in seen:
                    seen.add(base)
                    todo.append(base)
        return QT_RESULTS.get(member) if qt else None

    def lambda_result(self, decl, depth):
        """What a lambda bound to `auto` gives: its declared result, else what it first returns."""
        tokens = decl.type_[0]
        n = len(tokens)
        j = tokens[decl.bound[0]].pair + 1
        if j < n and tokens[j].text == "(":
            j = tokens[j].pair + 1
        head = j
        while j < n and tokens[j].text not in ("{", ";"):
            j += 1
        if j >= n or tokens[j].text != "{":
            return None
        for k in range(head, j):
            if tokens[k].text == "->":
                return (tokens, k + 1, j)
        for k in range(j + 1, tokens[j].pair):
            if tokens[k].text == "return":
                end = k + 1
                while end < n and tokens[end].text != ";":
                    end = tokens[end].pair + 1 if tokens[end].text in OPEN else end + 1
                return self.expression_type(decl.source, tokens, k + 1, min(end, n), depth + 1)
        return None

    def name_type(self, source, name, at, call, depth):
        """The type of the name `name` at token `at`: a local, a parameter, a member of the class
        whose function it stands in, a name of the file or its header; None where it is unknown."""
        if call:
            decls = source.functions.get(name) or self.functions.get(name)
            local = source.find(name, at)
            if decls and (local is None or local in decls):
                return one_verdict([self.decl_type(d, depth + 1) for d in decls], self.aliases)
            if local is not None and local.bound is not None and local.type_[0][local.bound[0]].text == "[":
                return self.lambda_result(local, depth)
            cls = source.class_at(at)
            if cls is not None:
                return self.member_type(([Token("ident", cls, 0)], 0, 1), name, True, depth, source)
            return None
        decl = source.find(name, at)
        if decl is not None:
            return self.decl_type(decl, depth + 1)
        cls = source.class_at(at)
        if cls is not None:
            type_ = self.member_type(([Token("ident", cls, 0)], 0, 1), name, False, depth, source)
            if type_ is not None:
                return type_
        for other in self.by_stem.get(source.stem, ()):
            if other is not source:
                decl = other.find(name, len(other.tokens) - 1)
                if decl is not None:
                    return self.decl_type(decl, depth + 1)
        return None

    def expression_type(self, source, tokens, first, end, depth=0):
        """The type of what the expression tokens[first:end] holds: a name, then members, calls,
        subscripts, an offset added; None where the check cannot tell."""
        if depth > 8:
            return None
        j = first
        derefs = 0
        while j < end and tokens[j].text in ("&", "*"):
            derefs += tokens[j].text == "*"
            j += 1
        if j >= end:
            return None
        t = tokens[j]
        type_ = None
        if t.text == "this":
            cls = source.class_at(j)
            if cls is None:
                return None
            type_ = ([Token("ident", cls, 0)], 0, 1)
            j += 1
        elif t.kind == "ident":
            qual = []
            while j + 2 < end and tokens[j + 1].text == "::" and tokens[j + 2].kind == "ident":
                qual.append(tokens[j].text)
                j += 2
            name = tokens[j].text
            after = tokens[j + 1].text if j + 1 < end else ""
            if name in CASTS and after == "<":
                # static_cast<T>(x), qobject_cast<T*>(x): a T
                k, level = j + 2, 1
                while k < end and level > 0:
                    text = tokens[k].text
                    level += text == "<"
                    level -= len(text) if text in (">", ">>") else 0
                    k += 1
                if k >= end or tokens[k].text != "(":
                    return None
                type_ = (tokens, j + 2, k - 1)
                j = tokens[k].pair + 1
            elif after != "(":
                type_ = self.name_type(source, name, j, False, depth)
                j += 1
            elif name in GIVES_ITERATOR and (qual[:1] == ["std"] or not qual and name in ITERATORS):
                # std::find(b, e, x), std::ranges::find(r, x), begin(r): an iterator into the range
                close_at = tokens[j + 1].pair
                args = top_level_args(tokens, j + 1, close_at)
                range_ = self.expression_type(source, tokens, args[0][0], args[0][1], depth + 1) if args else None
                type_ = None if range_ is None else range_ if range_.__class__ is Iter else Iter(range_)
                j = close_at + 1
            else:
                # a text or a container made on the spot, what a static member or a function gives
                cls = qual[-1] if qual else None
                if NOT_BYTES.match(name) or BYTES.match(name):
                    type_ = ([tokens[j]], 0, 1)
                elif cls and QT_CLASS.match(cls) and cls not in self.classes:
                    made = name.startswith("from") or name == "number"
                    type_ = ([tokens[j - 2]], 0, 1) if made else QT_RESULTS.get(name)
                else:
                    if cls in self.classes:
                        type_ = self.member_type(([tokens[j - 2]], 0, 1), name, True, depth, source)
                    if type_ is None:
                        type_ = self.name_type(source, name, j, True, depth)
                j = tokens[j + 1].pair + 1
        else:
            return None
        while type_ is not None and j < end:
            text = tokens[j].text
            if text in (".", "->") and j + 1 < end and tokens[j + 1].kind == "ident":
                call = j + 2 < end and tokens[j + 2].text == "("
                type_ = self.member_type(type_, tokens[j + 1].text, call, depth, source, text == "->")
                j = tokens[j + 2].pair + 1 if call else j + 2
            elif text == "[":
                type_ = self.element_type(type_)
                j = tokens[j].pair + 1
            elif text in ("++", "--"):
                j += 1
            elif text in ("+", "-"):
                # an offset from a place keeps the place; two places apart are a number
                if text == "-" and type_.__class__ is Iter:
                    other = self.expression_type(source, tokens, j + 1, end, depth + 1)
                    if other.__class__ is Iter:
                        return NUMBER_TYPE
                break
            else:
                return None
        if derefs and type_ is not None:
            type_ = self.element_type(type_) if type_.__class__ is Iter else type_
        return type_

    def verdict_of(self, path, tokens, first, end, numbers_are_bytes=False):
        """What the expression tokens[first:end] holds, by the scopes of its names: "bytes",
        "not-bytes", or None where the check cannot tell."""
        type_ = self.expression_type(self.sources[path], tokens, first, end)
        # an object asked through '->' is what it points at: an iterator's element
        if type_.__class__ is Iter and end < len(tokens) and tokens[end].text == "->":
            type_ = self.element_type(type_)
        return type_verdict(type_, self.aliases, numbers_are_bytes) if type_ else None


def one_verdict(types, aliases):
    """The one type of several declarations of a name, where they agree on bytes or not."""
    types = [t for t in types if t is not None]
    if not types:
        return None
    verdicts = {type_verdict(t, aliases) for t in types}
    return types[0] if len(verdicts) == 1 else None


def names_type(token):
    """Whether a name before '*', '&' or '&&' is a type (`char* p`, `Row& row`) rather than a value
    (`p < n && html[p]`): the program's types begin with a capital, the standard's are known."""
    text = token.text
    return text in (">", ">>") or token.kind == "ident" and (
        text[0].isupper() or text in ("auto", "void", "const") or text.endswith("_t")
        or BYTES.match(text) is not None or NOT_BYTES.match(text) is not None)


def declaration_start(tokens, k):
    """The first token of the type a declaration of `tokens[k]` gives."""
    depth, j = 0, k - 1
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
        j -= 1
    return j + 1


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


def number_value(text):
    try:
        return int(text.rstrip("uUlL").replace("'", ""), 0)
    except ValueError:
        return None


def needle_verdict(tokens, first, end, declarations, path):
    """Whether a needle that holds no literal can be a second byte: "safe", "not-bytes" or
    "cannot-judge"."""
    parts = [tokens[j] for j in range(first, end)]
    if len(parts) == 1 and parts[0].kind == "number":
        value = number_value(parts[0].text)
        return "safe" if value is not None and value < 0x40 else "cannot-judge"
    if len(parts) == 1 and parts[0].text in ("true", "false", "nullptr", "this"):
        return "not-bytes"
    # a UTF-16 character or text
    if parts and parts[0].text in ("QChar", "QLatin1Char", "QString", "QStringLiteral", "QLatin1String", "QStringView"):
        return "not-bytes"
    names = [t.text for t in parts if t.kind == "ident"]
    plain_name = parts and all(t.kind == "ident" or t.text == "::" for t in parts)
    if plain_name:
        values = declarations.constant(path, names[-1])
        if values:
            return "cannot-judge" if any(v and can_be_second_byte(v[0]) for v in values) else "safe"
    # a number of any width is a byte where the text searched is bytes
    verdict = declarations.verdict_of(path, tokens, first, end, numbers_are_bytes=True)
    if verdict == "not-bytes":
        return "not-bytes"
    if verdict is None and plain_name and declarations.by_name(path, names[-1]) == {"not-bytes"}:
        judged_by_name(path, tokens, first, end, "needle")
        return "not-bytes"
    return "cannot-judge"


# With --untyped: (path, line, what) of each search judged by the declarations of a name anywhere
# rather than by the type of what it searches or looks for, and how many searches were typed.
UNTYPED = None
SEARCHES_TYPED = [0]


def judged_by_name(path, tokens, first, end, role):
    if UNTYPED is not None:
        UNTYPED.append((path, tokens[first].line, f"{role} {' '.join(t.text for t in tokens[first:end])}"))


def type_searched(tokens, first, end, declarations, path):
    """For --untyped: notes a searched text or range the check cannot type."""
    kind = haystack(tokens, first, end)
    if kind[0] == "literal" or kind[0] == "name" and declarations.constant(path, kind[1]) is not None:
        return
    SEARCHES_TYPED[0] += 1
    if declarations.verdict_of(path, tokens, first, end) is None:
        judged_by_name(path, tokens, first, end, "searched")


def bytes_searched(tokens, first, end, declarations, path):
    """Whether a range of tokens names bytes: a literal, or what its names' declarations, in their
    scopes, give as no container."""
    kind = haystack(tokens, first, end)
    if kind[0] == "literal":
        return "literal"
    # a constant the program spells (`kInvalid = "\"*/:<>?\\|"`) is no text it reads
    if kind[0] == "name" and declarations.constant(path, kind[1]) is not None:
        return "literal"
    verdict = declarations.verdict_of(path, tokens, first, end)
    if verdict is not None:
        return verdict
    if kind[0] == "name":
        verdicts = declarations.by_name(path, kind[1])
        if verdicts == {"not-bytes"}:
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
        if name not in SEARCHES:
            continue
        qual, member = qualifier(tokens, i)
        close_at = closing(tokens, i + 1)
        args = top_level_args(tokens, i + 1, close_at)
        if member:
            if UNTYPED is not None and (name in MEMBER_SET or name in MEMBER_AT) and declarations:
                type_searched(tokens, object_start(tokens, i), i - 1, declarations, path)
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
        if UNTYPED is not None and declarations and args and name != "getline":
            type_searched(tokens, args[0][0], args[0][1], declarations, path)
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
    """The first token of the object a member call at `k` is made on (`k` for a free call): names
    joined by '.', '->' or '::', with the calls and subscripts after them."""
    if k < 1 or tokens[k - 1].text not in (".", "->"):
        return k
    j = k - 2
    start = k
    name_next = True  # a name or a bracket comes next, going back
    while j >= 0:
        t = tokens[j]
        if t.text in (")", "]") and t.pair is not None and name_next:
            start = j = t.pair
            name_next = True
            j -= 1
            if j >= 0 and tokens[j].text in (">", ">>") and t.text == ")":
                # static_cast<T>(x): the cast and the type it names
                m, level = j, 0
                while m >= 0:
                    text = tokens[m].text
                    level += len(text) if text in (">", ">>") else -(text == "<")
                    if level <= 0 or text in (";", "{", "}"):
                        break
                    m -= 1
                if m > 0 and tokens[m].text == "<" and tokens[m - 1].text in CASTS:
                    start, j, name_next = m - 1, m - 2, False
                continue
            if j >= 0 and tokens[j].kind == "ident" and tokens[j].text not in NOT_DECLARING:
                start = j
                name_next = False
                j -= 1
        elif name_next and t.kind == "ident" and t.text not in NOT_DECLARING:
            start = j
            name_next = False
            j -= 1
        elif not name_next and t.text in (".", "->", "::"):
            name_next = True
            j -= 1
        else:
            break
    return start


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


def statement_start_line(tokens, k):
    """The line the statement that holds token `k` begins on."""
    while k > 0 and tokens[k - 1].text not in (";", "{", "}"):
        k -= 1
    return tokens[k].line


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
    results = []
    seen = set()
    for k, shape in search_calls(tokens, declarations, path) + last_byte_tests(tokens) + scanner_loops(tokens):
        line = tokens[k].line
        if (line, shape) in seen:
            continue
        seen.add((line, shape))
        marked = marked_at(line, comments, lines) or marked_at(statement_start_line(tokens, k), comments, lines)
        results.append((line, marked, lines[line - 1].strip() if line <= len(lines) else ""))
    return sorted(results)


def main():
    # A token is an object and all of them live until the check ends: the collector's passes
    # over them, which find nothing to free, would take as long as the check itself.
    gc.disable()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    show_marked = "--list" in sys.argv
    global UNTYPED
    if "--untyped" in sys.argv:
        UNTYPED = []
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
    if UNTYPED is not None:
        for path, line, what in UNTYPED:
            print(f"by name {path.relative_to(root)}:{line}: {what}")
        print(f"{len(UNTYPED)} of {SEARCHES_TYPED[0]} searches judged by name only")
    if unmarked:
        print(f"\n{len(unmarked)} byte search(es) for a byte that can be the second byte of a Shift-JIS character."
              "\nSearch Shift-JIS text by characters with brl::SjisView (core/sjis_view.h: Find, RFind, Count, "
              "Split, EndsWith),\nlook for a byte below 0x40 with brl::LowByte, or mark the line '// ascii-only: "
              "<why>', '// utf-8: <why>',\n'// char-start: <why>', '// any-byte: <why>' or '// not-text: <why>'.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
