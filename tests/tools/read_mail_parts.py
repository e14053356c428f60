#!/usr/bin/python3
"""Reads back the mails an SMTP test server stored (<n>.eml and <n>.json in a folder) with
Python's email package, part by part, as a receiver decodes them.

Prints one JSON object per mail and line (UTF-8):
  {"to": envelope recipients, "subject": decoded Subject,
   "parts": [{"type": "text/plain", "charset": MIME charset, "text": decoded text,
              "meta": [charsets the part's own <meta> tags declare]}]}
Only the text/* parts are listed.
"""
import email
import email.policy
import json
import os
import re
import sys

META = re.compile(r"<meta\b[^>]*?charset\s*=\s*[\"']?([A-Za-z0-9_.:-]+)", re.IGNORECASE)


def main():
    folder = sys.argv[1]
    names = sorted((n for n in os.listdir(folder) if n.endswith(".eml")), key=lambda n: int(n[:-4]))
    out = []
    for name in names:
        base = os.path.join(folder, name[:-4])
        with open(base + ".json") as f:
            meta = json.load(f)
        with open(base + ".eml", "rb") as f:
            msg = email.message_from_binary_file(f, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.get_content_maintype() != "text":
                continue
            text = part.get_content()
            parts.append({"type": part.get_content_type(), "charset": part.get_param("charset") or "",
                          "text": text,
                          "meta": META.findall(text) if part.get_content_subtype() == "html" else []})
        out.append(json.dumps({"to": ",".join(meta["rcpt_tos"]), "subject": str(msg["Subject"] or ""),
                               "parts": parts}, ensure_ascii=False))
    sys.stdout.buffer.write(("\n".join(out) + ("\n" if out else "")).encode("utf-8"))


if __name__ == "__main__":
    main()
