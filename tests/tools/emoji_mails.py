#!/usr/bin/python3
"""Reads back stored mails (<n>.eml and <n>.json in a folder) with Python's email package and
prints, per mail, what carries its emoji: one UTF-8 line of TAB-separated fields

  envelope recipients, Subject bytes (hex, transfer encoding undone), decoded Subject,
  HTML part charset, HTML part bytes (hex, transfer encoding undone), decoded HTML part

Decoded texts use the declared charset with replacement characters for what it lacks.
"""
import email
import email.header
import email.policy
import json
import os
import sys


def html_part(msg):
    for part in msg.walk():
        if part.get_content_type() == "text/html":
            return part
    return None


def clean(s):
    return s.replace("\r\n", "\n").replace("\n", "\\n").replace("\t", "\\t")


def main():
    folder = sys.argv[1]
    names = sorted((n for n in os.listdir(folder) if n.endswith(".eml")), key=lambda n: int(n[:-4]))
    out = []
    for name in names:
        base = os.path.join(folder, name[:-4])
        with open(base + ".json") as f:
            meta = json.load(f)
        with open(base + ".eml", "rb") as f:
            raw = f.read()
        msg = email.message_from_bytes(raw, policy=email.policy.compat32)
        subject_bytes = b""
        for chunk, _charset in email.header.decode_header(msg["Subject"] or ""):
            subject_bytes += chunk if isinstance(chunk, bytes) else chunk.encode("ascii")
        decoded = email.message_from_bytes(raw, policy=email.policy.default)
        part = html_part(msg)
        payload = part.get_payload(decode=True) if part is not None else b""
        charset = (part.get_content_charset() or "") if part is not None else ""
        html_text = payload.decode(charset or "ascii", errors="replace") if part is not None else ""
        out.append("\t".join([",".join(meta["rcpt_tos"]), subject_bytes.hex(), clean(str(decoded["Subject"] or "")),
                              charset, payload.hex(), clean(html_text)]))
    sys.stdout.buffer.write(("\n".join(out) + ("\n" if out else "")).encode("utf-8"))


if __name__ == "__main__":
    main()
