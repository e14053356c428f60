#!/usr/bin/env python3
"""Writes DIR/mails/NNNNNN.eml: COUNT single-part text mails of one kind, Japanese business
prose of about 1.5 KB each with an encoded subject, the last alone holding the words
"zebracorn" and 緑色の象. Prints the bytes of each word as the kind's own set holds them
(hex, one a line: the ASCII word, then the Japanese one), for a byte search of the files.

Usage: list_find_mails.py DIR COUNT KIND, KIND one of sjis, utf8, jis, base64, qp.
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
    "ご不明な点がございましたらお知らせください。",
    "見積書を送付いたしますので、ご査収のほどお願いいたします。",
    "納期については改めてご相談させてください。",
    "担当者が不在のため、折り返しご連絡いたします。",
    "今後ともよろしくお願い申し上げます。",
    "株式会社サンプル 営業部 山田太郎",
    "〒100-0001 東京都千代田区千代田1-1",
    "電話 03-1234-5678 / FAX 03-1234-5679",
    "お忙しいところ恐れ入りますが、よろしくお願いいたします。",
    "昨年度の実績は前年比で一割ほど伸びました。",
    "次回の訪問は月末を予定しております。",
    "価格改定のお知らせを同封いたしました。",
    "セミナーの参加申込は今週金曜日までです。",
    "システムの保守作業のため、土曜日は停止いたします。",
    "ご注文ありがとうございます。発送は明日になります。",
    "検討の結果、今回は見送らせていただくことになりました。",
]
SUBJECTS = ["会議のご案内", "見積書送付の件", "納品予定について", "ご挨拶", "定例報告"]
LAST = "zebracorn の件です。\r\n緑色の象を見ました。\r\n"

CODECS = {"sjis": ("Shift_JIS", "cp932"), "utf8": ("UTF-8", "utf-8"), "jis": ("ISO-2022-JP", "iso-2022-jp"),
          "base64": ("UTF-8", "utf-8"), "qp": ("UTF-8", "utf-8")}


def mail(i, kind, body):
    charset, codec = CODECS[kind]
    subject = "=?UTF-8?B?%s?=" % base64.b64encode(("%s %d" % (random.choice(SUBJECTS), i)).encode()).decode()
    raw = body.encode(codec)
    if kind == "base64":
        encoding = "base64"
        b64 = base64.b64encode(raw).decode()
        raw = "".join(b64[k:k + 76] + "\r\n" for k in range(0, len(b64), 76)).encode()
    elif kind == "qp":
        encoding = "quoted-printable"
        raw = quopri.encodestring(raw.replace(b"\r\n", b"\n")).replace(b"\n", b"\r\n")
    elif kind == "jis":
        encoding = "7bit"
    else:
        encoding = "8bit"
    head = ("From: sender%d@example.jp\r\nTo: staff@example.co.jp\r\nSubject: %s\r\n"
            "Date: Mon, 1 Jun 2026 09:00:00 +0900\r\nMessage-ID: <%d@example.jp>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=%s\r\nContent-Transfer-Encoding: %s\r\n\r\n"
            % (i % 97, subject, i, charset, encoding))
    return head.encode("ascii") + raw


def main():
    folder, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    random.seed(kind)
    os.makedirs(os.path.join(folder, "mails"), exist_ok=True)
    for i in range(count):
        lines = [random.choice(LINES) for _ in range(random.randint(12, 30))]
        body = "\r\n".join(lines) + "\r\n"
        if i == count - 1:
            body = lines[0] + "\r\n" + LAST + body
        with open(os.path.join(folder, "mails", "%06d.eml" % i), "wb") as f:
            f.write(mail(i, kind, body))
    codec = CODECS[kind][1]
    print(b"zebracorn".hex())
    word = "緑色の象".encode(codec)
    print((word[3:-3] if kind == "jis" else word).hex())


if __name__ == "__main__":
    main()
