#!/usr/bin/python3
"""Reads back the mails an SMTP test server stored (<n>.eml and <n>.json in a folder) with
Python's email package, as a receiver decodes them.

Prints one line per mail, UTF-8, fields separated by TAB:
  envelope recipients (joined by ",")  decoded Subject  decoded To  text body
CR LF and LF in the body become the two characters "\\n"; a TAB becomes "\\t".
"""
import email
import email.policy
import json
import os
import sys


def text_of(msg):
    part = msg.get_body(preferencelist=("plain", "html"))
    if part is None:
        return ""
    return part.get_content()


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
            msg = email.message_from_binary_file(f, policy=email.policy.default)
        out.append("\t".join([",".join(meta["rcpt_tos"]), clean(str(msg["Subject"] or "")),
                              clean(str(msg["To"] or "")), clean(text_of(msg))]))
    sys.stdout.buffer.write(("\n".join(out) + ("\n" if out else "")).encode("utf-8"))


if __name__ == "__main__":
    main()
