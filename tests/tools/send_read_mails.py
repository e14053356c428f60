#!/usr/bin/python3
"""Reads back the mails an SMTP test server stored (<n>.eml and <n>.json in a folder) with
Python's email package, as a receiver decodes them.

  send_read_mails.py FOLDER
Prints one line per mail, UTF-8, fields separated by TAB:
  envelope recipients (joined by ",")  decoded Subject  decoded To  text body
CR LF and LF in the body become the two characters "\\n"; a TAB becomes "\\t".

  send_read_mails.py --parts FOLDER
Prints one JSON object per mail and line (UTF-8), with every text/* part:
  {"to": envelope recipients, "subject": decoded Subject,
   "parts": [{"type": "text/html", "charset": MIME charset, "text": decoded text,
              "meta": [charsets the part's own <meta> tags declare]}]}
"""
import email
import email.policy
import json
import os
import re
import sys

META = re.compile(r"<meta\b[^>]*?charset\s*=\s*[\"']?([A-Za-z0-9_.:-]+)", re.IGNORECASE)


def text_of(msg):
    part = msg.get_body(preferencelist=("plain", "html"))
    if part is None:
        return ""
    return part.get_content()


def clean(s):
    return s.replace("\r\n", "\n").replace("\n", "\\n").replace("\t", "\\t")


def as_line(meta, msg):
    return "\t".join([",".join(meta["rcpt_tos"]), clean(str(msg["Subject"] or "")),
                      clean(str(msg["To"] or "")), clean(text_of(msg))])


def as_parts(meta, msg):
    parts = []
    for part in msg.walk():
        if part.get_content_maintype() != "text":
            continue
        text = part.get_content()
        parts.append({"type": part.get_content_type(), "charset": part.get_param("charset") or "", "text": text,
                      "meta": META.findall(text) if part.get_content_subtype() == "html" else []})
    return json.dumps({"to": ",".join(meta["rcpt_tos"]), "subject": str(msg["Subject"] or ""), "parts": parts},
                      ensure_ascii=False)


def main():
    show = as_parts if sys.argv[1] == "--parts" else as_line
    folder = sys.argv[-1]
    names = sorted((n for n in os.listdir(folder) if n.endswith(".eml")), key=lambda n: int(n[:-4]))
    out = []
    for name in names:
        base = os.path.join(folder, name[:-4])
        with open(base + ".json") as f:
            meta = json.load(f)
        with open(base + ".eml", "rb") as f:
            msg = email.message_from_binary_file(f, policy=email.policy.default)
        out.append(show(meta, msg))
    sys.stdout.buffer.write(("\n".join(out) + ("\n" if out else "")).encode("utf-8"))


if __name__ == "__main__":
    main()
