#!/usr/bin/python3
"""Reads mail files with Python's email package (policy.default) and prints one JSON object
that maps each path to what a reader of that mail is given: the subject, the sender, the date
in the program's display form (Japan time), the text shown (whitespace runs made one blank)
and the files the mail holds (name, size, SHA-256).  tests/mail/public_mail_test.cpp compares
the program's reading of the same files with it.
    /usr/bin/python3 tests/tools/public_mail_read.py FILE...

What counts as shown text: every leaf part of type text/* other than text/html (a part without
a Content-Type is text/plain) that is not an attachment and holds more than blanks; when there
is none, the text of the HTML parts that are not attachments (tags, styles, scripts and titles
left out), and the body of a multipart whose boundary was not found.  Every other leaf is a
file, message/rfc822 parts whole (the mail itself when it is one).  The bytes of files have
CR LF made LF (the test does the same to the program's files), since a stored mail's line end
is CR LF whatever the file on disk uses.
"""
import datetime
import email
import email.policy
import hashlib
import html.parser
import json
import re
import sys
from email import generator
from io import BytesIO

JAPAN = datetime.timezone(datetime.timedelta(hours=9))


def collapse(text):
    return re.sub(r"\s+", " ", text).strip()


class HtmlText(html.parser.HTMLParser):
    """The visible text of an HTML part."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("style", "script", "title"):
            self.skip += 1
        elif tag in ("br", "p", "div", "tr"):
            self.out.append(" ")

    def handle_endtag(self, tag):
        if tag in ("style", "script", "title"):
            self.skip = max(0, self.skip - 1)
        elif tag in ("p", "div", "tr"):
            self.out.append(" ")

    def handle_data(self, data):
        if not self.skip:
            self.out.append(data)


def part_text(part):
    try:
        return part.get_content()
    except Exception:  # an unknown charset or a payload the package cannot decode
        data = part.get_payload(decode=True) or b""
        return data.decode("ascii", "replace")


def part_bytes(part):
    if part.get_content_type() == "message/rfc822":
        buf = BytesIO()
        inner = part.get_payload(0)
        generator.BytesGenerator(buf, mangle_from_=False, maxheaderlen=0, policy=email.policy.compat32).flatten(inner)
        data = buf.getvalue()
    else:
        data = part.get_payload(decode=True) or b""
    return data.replace(b"\r\n", b"\n")


def leaves(part):
    if part.get_content_type() == "message/rfc822":
        yield part
    elif part.is_multipart():
        for sub in part.iter_parts():
            yield from leaves(sub)
    else:
        yield part


def display_date(msg):
    try:
        header = msg["date"]
        when = header.datetime if header is not None else None
    except Exception:
        when = None
    if when is None:
        return ""
    if when.tzinfo is not None:
        when = when.astimezone(JAPAN)
    return when.strftime("%H:%M %m/%d/%Y")


def sender(msg):
    try:
        header = msg["from"]
        if header is None or not header.addresses:
            return "", ""
        first = header.addresses[0]
        return first.addr_spec, first.display_name
    except Exception:
        return "", ""


def read(path):
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    try:
        subject = str(msg["subject"] or "")
    except Exception:
        subject = ""
    address, name = sender(msg)
    texts, htmls, files = [], [], []
    for part in leaves(msg):
        ctype = part.get_content_type()
        if part.get_content_maintype() == "multipart":
            # A multipart whose boundary was not found: the package keeps its body as text.
            text = part.get_payload() if isinstance(part.get_payload(), str) else ""
            if text.strip():
                texts.append(text)
            continue
        if part.get_content_maintype() == "text" and not part.is_attachment():
            if ctype == "text/html":
                htmls.append(part_text(part))
            else:
                text = part_text(part)
                if text.strip():
                    texts.append(text)
            continue
        data = part_bytes(part)
        files.append({"name": part.get_filename() or "", "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest()})
    if not texts:
        for h in htmls:
            parser = HtmlText()
            parser.feed(h)
            parser.close()
            texts.append("".join(parser.out))
    return {"subject": collapse(subject), "fromAddress": address, "fromName": name, "date": display_date(msg),
            "text": collapse(" ".join(texts)), "files": files,
            "defects": sorted({type(d).__name__ for p in msg.walk() for d in p.defects})}


def main():
    print(json.dumps({path: read(path) for path in sys.argv[1:]}, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
