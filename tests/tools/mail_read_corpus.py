#!/usr/bin/python3
"""Writes the read-*.eml mails of tests/data/mail/corpus: real-world and hostile shapes that the
stored-mail parser must read whole (tests/mail/mail_corpus_test.cpp holds what each must give;
the fuzz target starts from the same folder).  Run again after a change here:
    /usr/bin/python3 tests/tools/mail_read_corpus.py tests/data/mail/corpus
"""
import base64
import email.policy
import os
import subprocess
import sys
from email.message import EmailMessage


def pattern(size, seed):
    """The bytes the test rebuilds: (i * 7 + seed) % 251 for each position i."""
    return bytes((i * 7 + seed) % 251 for i in range(size))


def b64_lines(data):
    text = base64.b64encode(data).decode()
    return "".join(text[i:i + 76] + "\r\n" for i in range(0, len(text), 76))


def header(subject, content_type, extra=""):
    return ("From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <yamada@example.jp>\r\n"
            "To: staff@example.jp\r\n"
            "Subject: " + subject + "\r\n"
            "Date: Mon, 07 Dec 2026 10:00:00 +0900\r\n"
            "MIME-Version: 1.0\r\n" + extra +
            "Content-Type: " + content_type + "\r\n\r\n")


def jis_word(text):
    return "=?ISO-2022-JP?B?" + base64.b64encode(text.encode("iso-2022-jp")).decode() + "?="


def pct(data):
    return "".join("%%%02X" % b for b in data)


def mails():
    out = {}

    # A Base64 line that begins with the boundary word in another case.
    payload = pattern(45000, 3)
    lines = b64_lines(payload)
    assert "\r\nbB7bb" not in lines
    lines += b64_lines(base64.b64decode("bB7bbAAA"))
    out["read-base64-line-like-boundary.eml"] = (
        header("Base64 data", 'multipart/mixed; boundary="BB"') +
        "--BB\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee the file\r\n"
        "--BB\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=data.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" + lines + "--BB--\r\n")

    # A text line that begins with the boundary word; a boundary of 76 characters.
    text = "売上報告です。\r\nPart 1: 売上は前年比120%でした。\r\npart 2: 以上\r\n"
    out["read-text-line-like-boundary.eml"] = (
        header(jis_word("売上報告"), "multipart/mixed; boundary=part") +
        "--part\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        text + "--part--\r\n")
    long_boundary = "----=_Part_" + "0123456789" * 6 + "_abcde"
    assert len(long_boundary) == 77
    out["read-long-boundary.eml"] = (
        header("Long boundary", 'multipart/alternative;\r\n boundary="' + long_boundary + '"') +
        "--" + long_boundary + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nlong boundary text\r\n"
        "--" + long_boundary[:40] + "\r\nstill text\r\n"
        "--" + long_boundary + "--\r\n")

    # A last part without its closing boundary keeps all its bytes.
    out["read-missing-closing-boundary.eml"] = (
        header("Cut short", "multipart/mixed; boundary=CUT") +
        "--CUT\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
        "--CUT\r\nContent-Type: text/plain; name=notes.txt\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\n"
        "line one\r\nline two\r\n")

    # 7bit text and an attached mail: saved with every line break but the boundary's.
    attachment = "Attachment text, seventy-one bytes long.\r\n" + "x" * 29
    assert len(attachment) == 71
    inner = ("From: sato@example.jp\r\nTo: yamada@example.jp\r\nSubject: inner mail\r\n"
             "Date: Sun, 06 Dec 2026 09:00:00 +0900\r\nMessage-ID: <inner-1@example.jp>\r\n"
             "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n")
    inner += ("The attached mail. " * 40)[:478 - len(inner) - 2] + "\r\n"
    assert len(inner) == 478
    out["read-7bit-and-attached-mail.eml"] = (
        header("Forwarded", "multipart/mixed; boundary=\"=_fw\"") +
        "--=_fw\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nsee below\r\n"
        "--=_fw\r\nContent-Type: text/plain; name=note.txt\r\nContent-Disposition: attachment; filename=note.txt\r\n"
        "Content-Transfer-Encoding: 7bit\r\n\r\n" + attachment + "\r\n"
        "--=_fw\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=inner.eml\r\n\r\n" +
        inner + "\r\n--=_fw--\r\n")

    # RFC 2231 names: UTF-8 and ISO-2022-JP pieces split inside a character, pieces out of
    # order, a name of 100 characters in many pieces, a name past 255 bytes.
    utf8 = "年度計画.xlsx".encode()
    jis = "見積書_２０２６年度.pdf".encode("iso-2022-jp")
    long_name = ("長" * 100 + ".txt").encode()
    pieces = [long_name[i:i + 21] for i in range(0, len(long_name), 21)]
    parts = [
        ("application/vnd.ms-excel", "attachment;\r\n filename*0*=UTF-8''" + pct(utf8[:4]) + ";\r\n filename*1*=" +
         pct(utf8[4:])),
        ("application/pdf", "attachment;\r\n filename*0*=ISO-2022-JP'ja'" + pct(jis[:6]) + ";\r\n filename*1*=" +
         pct(jis[6:])),
        ("text/plain", "attachment; filename*1*=%E3%81%84.txt; filename*0*=utf-8''%E3%81%82"),
        ("text/plain", "attachment;" + "".join(
            "\r\n filename*%d*=%s%s;" % (i, "UTF-8''" if i == 0 else "", pct(p)) for i, p in enumerate(pieces))[:-1]),
        ("text/plain", 'attachment; filename="' + "a" * 300 + '.txt"'),
    ]
    body = header("Names", "multipart/mixed; boundary=N") + "--N\r\nContent-Type: text/plain\r\n\r\nnames\r\n"
    for i, (ctype, disposition) in enumerate(parts):
        body += ("--N\r\nContent-Type: " + ctype + "\r\nContent-Disposition: " + disposition +
                 "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64_lines(pattern(100 + i, i)))
    out["read-rfc2231-names.eml"] = body + "--N--\r\n"

    # A subject split inside a character between two encoded words, as older mailers write.
    subject = "定例会議のお知らせ".encode("iso-2022-jp")
    out["read-split-encoded-subject.eml"] = (
        header("=?ISO-2022-JP?B?" + base64.b64encode(subject[:8]).decode() + "?=\r\n =?ISO-2022-JP?B?" +
               base64.b64encode(subject[8:]).decode() + "?=", "text/plain; charset=iso-2022-jp") +
        "\x1b$B$*CN$i$;\x1b(B \x0e\x36\x40\x0f\r\n")

    # Every charset iconv knows, in headers and bodies.
    out["read-charsets.eml"] = (
        header("=?EUC-JP?B?" + base64.b64encode("日本語の件名".encode("euc-jp")).decode() + "?=",
               "multipart/mixed; boundary=C") +
        "--C\r\nContent-Type: text/plain; charset=EUC-JP\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        "EUC本文\r\n".encode("euc-jp").decode("latin-1") +
        "--C\r\nContent-Type: text/plain; charset=\"Windows-1252\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "caf=E9 =80 10\r\n"
        "--C\r\nContent-Type: text/plain; charset=gb2312\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        b64_lines("中文正文\r\n".encode("gb2312")) +
        "--C\r\nContent-Type: text/plain; charset=x-unknown-set\r\n\r\nunknown set text\r\n"
        "--C--\r\n")

    # Preamble and epilogue, nested.
    out["read-preamble-epilogue.eml"] = (
        header("Structure", 'multipart/mixed; boundary="outer"') +
        "This is a multi-part message in MIME format.\r\n\r\nPREAMBLE-TEXT\r\n"
        "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\nINNER-PREAMBLE\r\n"
        "--inner\r\nContent-Type: text/plain\r\n\r\nplain alternative\r\n"
        "--inner\r\nContent-Type: text/html\r\n\r\n<p>html alternative</p>\r\n"
        "--inner--\r\nINNER-EPILOGUE\r\n\r\nmore\r\n"
        "--outer--\r\n\r\nEPILOGUE-TEXT\r\n")

    # A bounce: the status as text, the returned mail kept.
    returned = ("From: yamada@example.jp\r\nTo: gone@example.jp\r\nSubject: hello\r\n"
                "Message-ID: <sent-1@example.jp>\r\n\r\nhello\r\n")
    out["read-bounce.eml"] = (
        "From: MAILER-DAEMON@mx.example.jp\r\nTo: yamada@example.jp\r\nSubject: Undelivered Mail Returned to Sender\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/report; report-type=delivery-status; boundary=\"R\"\r\n\r\n"
        "--R\r\nContent-Type: text/plain\r\n\r\nThe mail could not be delivered.\r\n"
        "--R\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.jp\r\n\r\n"
        "Final-Recipient: rfc822; gone@example.jp\r\nAction: failed\r\nStatus: 5.1.1\r\n\r\n"
        "--R\r\nContent-Type: message/rfc822\r\n\r\n" + returned + "\r\n--R--\r\n")

    # The text form of an HTML-only mail.
    out["read-html-title-entities.eml"] = (
        header("HTML only", "text/html; charset=utf-8") +
        "<html><head><title>TITLE-TEXT</title></head><body><p>A &amp; B &lt;tag&gt; &nbsp;x &#12354;&#x3042;</p>"
        "</body></html>\r\n")
    out.update(round_two())
    out.update(round_three())
    return out


def iconv(text, charset):
    """The bytes iconv writes for the text, as latin-1 characters of the mail."""
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=text.encode(), check=True,
                          capture_output=True).stdout.decode("latin-1")


def fixed_boundaries(msg, prefix="=_b"):
    """Python picks random boundaries: the corpus keeps the same bytes from run to run."""
    for i, part in enumerate(p for p in msg.walk() if p.is_multipart()):
        part.set_boundary("%s%d" % (prefix, i))
    return msg


def flat(msg, policy=email.policy.SMTP):
    return msg.as_bytes(policy=policy).decode("latin-1")


def python_mail(subject, policy=email.policy.SMTP):
    msg = EmailMessage(policy=policy)
    msg["From"] = "yamada@example.jp"
    msg["To"] = "staff@example.jp"
    msg["Subject"] = subject
    msg["Date"] = "Mon, 07 Dec 2026 10:00:00 +0900"
    return msg


def round_two():
    out = {}

    # Multipart without its boundary parameter: one text, the fault named.
    out["read-multipart-without-boundary.eml"] = (
        header("No boundary", "multipart/mixed") + "The text of a mail that names no boundary.\r\n")

    # Base64 damaged in transport: foreign characters and blanks inside the lines, the last
    # "=" lost.
    lines = b64_lines(pattern(599, 5)).split("\r\n")
    lines[1] = lines[1][:20] + "!*" + lines[1][20:]
    lines[2] = lines[2][:30] + " \t" + lines[2][30:]
    assert lines[-2].endswith("=") and not lines[-2].endswith("==")
    lines[-2] = lines[-2][:-1]
    out["read-base64-damaged.eml"] = (
        header("Damaged Base64", "multipart/mixed; boundary=D") +
        "--D\r\nContent-Type: text/plain\r\n\r\nthe file is damaged\r\n"
        "--D\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=data.bin\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" + "\r\n".join(lines) + "--D--\r\n")

    # A quoted-printable escape that is none.
    out["read-qp-broken-escape.eml"] = (
        header("Broken escape", "text/plain; charset=utf-8", "Content-Transfer-Encoding: quoted-printable\r\n") +
        "bad =XZ escape, caf=C3=A9 =\r\nend\r\n")

    # A UTF-8 body with characters CP932 lacks.
    msg = python_mail("UTF-8 body")
    msg.set_content("森鷗外の本 \u2603 end\n", charset="utf-8", cte="base64")
    out["read-utf8-unmapped.eml"] = flat(msg)

    # Text that only looks like an encoded word, next to a real one.
    out["read-fake-encoded-word.eml"] = header(jis_word("お見積りの件") + " =??B?YWJj?= end", "text/plain") + "body\r\n"

    # Raw UTF-8 in the header (RFC 6532).
    msg = python_mail("生のUTF-8件名です", email.policy.SMTPUTF8)
    del msg["From"]
    msg["From"] = "山田 太郎 <yamada@example.jp>"
    msg.set_content("UTF-8の本文です。\n", cte="8bit")
    out["read-raw-utf8-header.eml"] = flat(msg, email.policy.SMTPUTF8)

    # Numeric references out of range in the text form of an HTML mail.
    msg = python_mail("Numeric references")
    msg.set_content("<html><body><p>a&#0;b&#xFFFFFF;c&#xD800;d&#99999999999;e&#x41;</p></body></html>\n",
                    subtype="html")
    out["read-html-numeric-references.eml"] = flat(msg)

    # Attachment names that differ only in case; a long name in a three-byte script.
    msg = python_mail("Names apart")
    msg.set_content("three reports\n")
    for i, name in enumerate(["report.txt", "REPORT.TXT", "Report.txt"]):
        msg.add_attachment(pattern(50 + i, 10 + i), maintype="text", subtype="plain", filename=name)
    msg.add_attachment(pattern(30, 20), maintype="application", subtype="octet-stream",
                       filename="長" * 1000 + ".exe")
    msg.add_attachment(pattern(31, 21), maintype="application", subtype="octet-stream", filename="short.exe")
    text = flat(fixed_boundaries(msg))
    # Older mailers write the whole RFC 2231 name as one piece of 9,000 characters.
    text = text.replace('filename="short.exe"', "filename*=UTF-8''" + pct(("短" * 1000 + ".exe").encode()))
    out["read-names-case-and-length.eml"] = text

    # The EUC-JP family: NEC row 13 and the IBM extensions as iconv's eucJP-ms writes them, the
    # NEC-selected IBM extensions in the rows CP51932 gives them, a JIS X 0212 character CP932
    # lacks.
    euc_ms = iconv("①番の件、ⅰ項と纊の字、丂の字。よろしくお願いします。\r\n", "EUC-JP-MS")
    assert b"\xed\x40\xed\x41".decode("cp932") == "纊褜"
    rows = "\xf9\xa1\xf9\xa2"   # row 89: NEC-selected IBM 纊褜 (CP932 0xED40, 0xED41)
    out["read-euc-jp-extensions.eml"] = (
        header("EUC-JP", "multipart/mixed; boundary=E") +
        "--E\r\nContent-Type: text/plain; charset=EUC-JP\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + euc_ms +
        "--E\r\nContent-Type: text/plain; charset=CP51932\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        "CP51932 " + rows + iconv("です。\r\n", "EUC-JP") +
        "--E\r\nContent-Type: text/plain; charset=eucJP-ms\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        iconv("eucJP-ms ⅰ①\r\n", "EUC-JP-MS") + "--E--\r\n")

    # ISO-2022-JP-2 with JIS X 0212, in the body and raw in the subject.
    subject = iconv("補助漢字纊の件", "ISO-2022-JP-2")
    out["read-iso2022jp2.eml"] = (
        header(subject, "text/plain; charset=ISO-2022-JP-2") + iconv("纊と鍈と丂です。次の行\r\n", "ISO-2022-JP-2"))

    # An HTML alternative with its picture related by Content-ID and saved under a Japanese
    # file name (Python's add_related with filename= gives it the disposition attachment, and
    # the name comes as RFC 2231 pieces), nested in a mail with an attachment.
    msg = python_mail("Related picture")
    msg.set_content("picture\n")
    msg.add_alternative('<html><body><p>logo:</p><img src="cid:logo.1@example.jp"></body></html>\n',
                        subtype="html")
    msg.get_payload()[1].add_related(pattern(64, 30), "image", "png", cid="<logo.1@example.jp>",
                                     filename="ロゴ.png")
    msg.add_attachment(b"%PDF-1.4 test", maintype="application", subtype="pdf", filename="見積書.pdf")
    out["read-related-picture-attachment.eml"] = flat(fixed_boundaries(msg))

    # Markup that hides tags inside attribute values and raw text.
    msg = python_mail("Hidden markup")
    msg.set_content('<html><body><p>shown</p><noscript><p title="</noscript><img src=x onerror=alert(1)>">'
                    '</p></noscript><title><img title="</title><img src=y onerror=alert(2)>"></title>'
                    '<style><a title="</style><img src=z onerror=alert(3)>"></style>'
                    '<!-- <title> --><img title="</title>--><img src=w onerror=alert(4)>">'
                    '<p title="<style>">x</p><p title="</style><img src=v onerror=alert(5)>">y</p>'
                    '</ title="><img src=u onerror=alert(6)>">end</body></html>\n', subtype="html")
    out["read-html-hidden-markup.eml"] = flat(msg)

    # Dates in named zones, one of them folded.
    out["read-date-named-zone.eml"] = (
        header("Named zone", "text/plain; charset=us-ascii").replace(
            "Mon, 07 Dec 2026 10:00:00 +0900", "Tue, 06 Feb 2001 14:41:27 GMT") + "zone text\r\n")
    out["read-date-folded.eml"] = (
        header("Folded date", "text/plain; charset=us-ascii").replace(
            "Mon, 07 Dec 2026 10:00:00 +0900", "Tue, 06 Feb 2001\r\n 14:41:27 PST") + "folded text\r\n")

    # Flowed text: a soft break keeps its blank (DelSp=no); the signature line, quotes of
    # another depth and a fixed line are never joined; space-stuffing is undone. A part of a
    # multipart says DelSp=yes for itself: the blank goes with the break.
    out["read-flowed.eml"] = (
        header("Flowed", "text/plain; charset=us-ascii; format=flowed") +
        "First line \r\ncontinued here.\r\n> quoted \r\n>> deeper\r\n>> one \r\n>> two\r\n"
        " From the stuffed line\r\nBye \r\n-- \r\nSato\r\n")
    out["read-flowed-delsp-part.eml"] = (
        header("Flowed part", "multipart/mixed; boundary=F") +
        "--F\r\nContent-Type: text/plain; charset=utf-8; format=flowed; delsp=yes\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\n日本語の \r\n続きです。\r\n--F--\r\n")

    # Pictures that no HTML shows: one without a name (listed under a made name with its
    # type's extension), one with its own name; the picture the HTML shows stays out of the list.
    out["read-unshown-pictures.eml"] = (
        header("Photos", 'multipart/related; boundary="R"') +
        "--R\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
        '<html><body><p>logo <img src="CID:logo@example.jp"></p></body></html>\r\n'
        "--R\r\nContent-Type: image/gif\r\nContent-ID: <logo@example.jp>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        b64_lines(pattern(40, 40)) +
        "--R\r\nContent-Type: image/jpeg\r\nContent-ID: <photo1@example.jp>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        b64_lines(pattern(90, 41)) +
        "--R\r\nContent-Type: image/png; name=\"beach.png\"\r\nContent-ID: <photo2@example.jp>\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" + b64_lines(pattern(70, 42)) + "--R--\r\n")

    # Lone CRs: a mail whose every line ends in CR alone, and a CR inside a text line.
    out["read-lone-cr.eml"] = (
        header("Lone CR", "text/plain; charset=us-ascii") + "line one\r\nline two\r\n").replace("\r\n", "\r")
    out["read-lone-cr-in-line.eml"] = (
        header("CR inside", 'multipart/mixed; boundary="C"') +
        "--C\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nfirst half\rsecond half\r\n"
        "--C\r\nContent-Type: text/plain; charset=us-ascii; format=flowed\r\n\r\nthird \rfourth\r\n--C--\r\n")

    # A file that is only a header, its last field folded: with and without a line break after it.
    out["read-header-only-folded.eml"] = "From: yamada@example.jp\r\nSubject: hello\r\n world"
    out["read-header-only-folded-date.eml"] = (
        "Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=\r\n tail\r\nDate: Tue, 06 Feb 2001\r\n 14:41:27 EST\r\n")

    # LF line ends: a binary part and an 8bit part are saved with the bytes the file holds.
    binary = "ab\ncd\r\nef\rgh\n"
    assert len(binary) == 13
    out["read-binary-lf.eml"] = (
        header("Bytes", "multipart/mixed; boundary=L") +
        "--L\r\nContent-Type: text/plain\r\n\r\nsee the files\r\n"
        "--L\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=raw.bin\r\n"
        "Content-Transfer-Encoding: binary\r\n\r\nBINARY\r\n"
        "--L\r\nContent-Type: text/csv; charset=utf-8\r\nContent-Disposition: attachment; filename=list.csv\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\nname,mail\r\n山田,yamada@example.jp\r\n--L--\r\n"
    ).replace("\r\n", "\n").replace("BINARY", binary)

    # Two To fields and two Cc fields; a sender whose encoded name stands before a bare address.
    gb = "=?gb2312?B?" + base64.b64encode("王小明".encode("gb2312")).decode() + "?="
    out["read-two-to-fields.eml"] = (
        "From: " + gb + " wang@example.com.tw\r\nTo: first@example.jp\r\nCc: c1@example.jp\r\n"
        "To: second@example.jp,\r\n third@example.jp\r\nCc: c2@example.jp\r\nSubject: Two To\r\n"
        "Date: Mon, 07 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n\r\nto both\r\n")
    return out


def round_three():
    out = {}

    # Raw UTF-8 in the header whose characters all take two bytes: read as CP932 they would be
    # half-width katakana and kanji.
    msg = python_mail("Ωμεγα ± Iñaki", email.policy.SMTPUTF8)
    del msg["From"]
    msg["From"] = "Иван Петров <ivan@example.ru>"
    msg.set_content("two-byte header\n", cte="8bit")
    out["read-raw-utf8-two-byte-header.eml"] = flat(msg, email.policy.SMTPUTF8)

    # Character sets named by the aliases other readers accept.
    out["read-charset-aliases.eml"] = (
        header("=?latin-1?Q?Bas=ECc_10=B0C?=", "multipart/mixed; boundary=A") +
        "--A\r\nContent-Type: text/plain; charset=latin-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Bas=ECc 10=B0C =B1 2\r\n"
        "--A\r\nContent-Type: text/plain; charset=latin_1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "\xa7 \xb6 \xd7\r\n"
        "--A\r\nContent-Type: text/plain; charset=koi8_r\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        "Иван".encode("koi8_r").decode("latin-1") + "\r\n--A--\r\n")

    # Zones written the POSIX way after a name, and Korea's name.
    for name, zone in (("read-date-posix-zone.eml", "JST-9"), ("read-date-korea-zone.eml", "KST")):
        out[name] = (header("Zone " + zone, "text/plain; charset=us-ascii").replace(
            "Mon, 07 Dec 2026 10:00:00 +0900", "Mon, 03 Mar 2025 10:00:00 " + zone) + "zone text\r\n")

    # A multipart/related whose start names its second part.
    out["read-related-start.eml"] = (
        header("Related start", 'multipart/related; boundary="R"; start="<root@example.jp>"') +
        "--R\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-ID: <beside@example.jp>\r\n\r\nbeside text\r\n"
        "--R\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-ID: <root@example.jp>\r\n\r\nroot text\r\n"
        "--R--\r\n")
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tests/data/mail/corpus"
    for name, text in mails().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("utf-8") if any(ord(c) > 255 for c in text) else text.encode("latin-1"))


if __name__ == "__main__":
    main()
