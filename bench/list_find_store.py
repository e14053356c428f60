#!/usr/bin/env python3
"""Writes DIR/mails/NNNNNN.eml: COUNT stored mails as users keep them, the last alone showing
the words "zebracorn" and 緑色の象 (in UTF-8 HTML).

KIND mixed: 20 % HTML newsletters (alone or beside a text part, 8bit, base64 or
quoted-printable, UTF-8, Shift_JIS or ISO-2022-JP), 5 % flowed text, the rest plain text of
every set (some in base64 and quoted-printable), and BIG mails of 20-50 MB with an attachment.
KIND html: HTML newsletters alone.
Some HTML mails name the words where no reader sees them (a link, an image's alt text, a
comment), as newsletters do: a byte search lists them, the mail search does not.

Prints the bytes of each word as the mails may hold them, hex, one a line (the ASCII word,
then the Japanese one in UTF-8, Shift_JIS, EUC-JP and ISO-2022-JP without its escapes), for
a byte search given every form.

Usage: list_find_store.py DIR COUNT KIND [BIG].
"""
import base64
import os
import quopri
import random
import sys

LINES = [
    "いつもお世話になっております。",
    "先日の打ち合わせの件でご連絡いたします。",
    "来週の会議は第二会議室で行います。",
    "資料は添付のとおりです。ご確認ください。",
    "見積書を送付いたしますので、ご査収のほどお願いいたします。",
    "今後ともよろしくお願い申し上げます。",
    "株式会社サンプル 営業部 山田太郎",
    "電話 03-1234-5678 / FAX 03-1234-5679",
    "セミナーの参加申込は今週金曜日までです。",
    "ご注文ありがとうございます。発送は明日になります。",
    "今月のおすすめ商品をご紹介します。",
    "象牙色のバッグと緑茶のセットが新登場。",
    "配信停止をご希望の方はこちらからお手続きください。",
]
WORDS = "zebracorn の件です。緑色の象を見ました。"
CODECS = {"sjis": ("Shift_JIS", "cp932"), "utf8": ("UTF-8", "utf-8"), "jis": ("ISO-2022-JP", "iso-2022-jp"),
          "euc": ("EUC-JP", "euc-jp")}


def head(i, content_type, encoding):
    return ("From: sender%d@example.jp\r\nTo: staff@example.co.jp\r\nSubject: =?UTF-8?B?%s?=\r\n"
            "Date: Mon, 1 Jun 2026 09:00:00 +0900\r\nMessage-ID: <%d@example.jp>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: %s\r\nContent-Transfer-Encoding: %s\r\n\r\n"
            % (i % 97, base64.b64encode(("お知らせ %d" % i).encode()).decode(), i, content_type, encoding)).encode()


def encode(raw, encoding):
    if encoding == "base64":
        b64 = base64.b64encode(raw).decode()
        return "".join(b64[k:k + 76] + "\r\n" for k in range(0, len(b64), 76)).encode()
    if encoding == "quoted-printable":
        return quopri.encodestring(raw.replace(b"\r\n", b"\n")).replace(b"\n", b"\r\n")
    return raw


def text(rng, last):
    lines = [rng.choice(LINES) for _ in range(rng.randint(12, 30))]
    if last:
        lines.insert(1, WORDS)
    return "\r\n".join(lines) + "\r\n"


def html(rng, last):
    rows = []
    for _ in range(rng.randint(8, 25)):
        line = rng.choice(LINES)
        cut = rng.randint(0, len(line))
        rows.append('<tr><td style="padding:4px"><a href="https://example.jp/c?id=%d">%s<b>%s</b></a>&nbsp;&amp;'
                    '&#169;</td></tr>' % (rng.randint(1, 9999), line[:cut], line[cut:]))
    hidden = rng.random() < 0.02
    if hidden:
        # Where no reader sees it.
        rows.append('<tr><td><img alt="緑色の象" src="https://example.jp/zebracorn.png"><!-- zebracorn --></td></tr>')
    if last:
        rows.insert(1, "<tr><td><p>%s</p></td></tr>" % WORDS)
    return ("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>お知らせ</title>\r\n"
            "<style>td { font-size: 14px; }</style></head>\r\n<body><table>\r\n" + "\r\n".join(rows) +
            "\r\n</table></body></html>\r\n")


def html_mail(i, rng, last):
    page = html(rng, last)
    if last:
        return head(i, "text/html; charset=UTF-8", "8bit") + page.encode()
    kind = rng.choice(["utf8", "utf8", "utf8", "sjis", "jis"])
    charset, codec = CODECS[kind]
    encoding = rng.choice(["8bit", "8bit", "base64", "quoted-printable"]) if kind != "jis" else "7bit"
    body = encode(page.encode(codec), encoding)
    if rng.random() < 0.5:
        return head(i, "text/html; charset=%s" % charset, encoding) + body
    plain = encode(text(rng, False).encode(codec), encoding)
    return (head(i, 'multipart/alternative; boundary="alt%d"' % i, "7bit") +
            ("--alt%d\r\nContent-Type: text/plain; charset=%s\r\nContent-Transfer-Encoding: %s\r\n\r\n"
             % (i, charset, encoding)).encode() + plain +
            ("\r\n--alt%d\r\nContent-Type: text/html; charset=%s\r\nContent-Transfer-Encoding: %s\r\n\r\n"
             % (i, charset, encoding)).encode() + body + ("\r\n--alt%d--\r\n" % i).encode())


def flowed_mail(i, rng):
    lines = []
    for line in text(rng, False).split("\r\n"):
        cut = rng.randint(1, max(1, len(line) - 1))
        lines.append(line[:cut] + " \r\n" + line[cut:] if len(line) > 2 else line)
    body = "\r\n".join(lines).encode("utf-8")
    return head(i, "text/plain; charset=UTF-8; format=flowed; delsp=yes", "8bit") + body


def plain_mail(i, rng):
    kind = rng.choice(["sjis", "utf8", "jis", "jis", "euc"])
    charset, codec = CODECS[kind]
    r = rng.random()
    encoding = "base64" if r < 0.12 and kind != "jis" else "quoted-printable" if r < 0.24 and kind != "jis" else \
        "7bit" if kind == "jis" else "8bit"
    return head(i, "text/plain; charset=%s" % charset, encoding) + encode(text(rng, False).encode(codec), encoding)


def big_mail(i, rng):
    size = rng.randint(20, 50) << 20
    data = os.urandom(size * 3 // 4)
    boundary = "big%d" % i
    return (head(i, 'multipart/mixed; boundary="%s"' % boundary, "7bit") +
            ("--%s\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" % boundary).encode() +
            text(rng, False).encode() +
            ("\r\n--%s\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" % boundary).encode() + encode(data, "base64") +
            ("--%s--\r\n" % boundary).encode())


def main():
    folder, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    big = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    rng = random.Random(kind)
    os.makedirs(os.path.join(folder, "mails"), exist_ok=True)
    bigs = set(rng.sample(range(count - 1), min(big, count - 1))) if kind == "mixed" else set()
    for i in range(count):
        last = i == count - 1
        if i in bigs:
            mail = big_mail(i, rng)
        elif kind == "html" or last:
            mail = html_mail(i, rng, last)
        else:
            r = rng.random()
            mail = html_mail(i, rng, False) if r < 0.20 else flowed_mail(i, rng) if r < 0.25 else plain_mail(i, rng)
        with open(os.path.join(folder, "mails", "%06d.eml" % i), "wb") as f:
            f.write(mail)
    print(b"zebracorn".hex())
    word = "緑色の象"
    for codec in ("utf-8", "cp932", "euc-jp"):
        print(word.encode(codec).hex())
    print(word.encode("iso-2022-jp")[3:-3].hex())


if __name__ == "__main__":
    main()
