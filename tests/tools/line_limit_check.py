#!/usr/bin/python3
"""Reads mail files as a receiver does and says how long their lines are on the wire.

  line_limit_check.py FILE...
Prints one JSON object per file and line (UTF-8):
  {"longest": the most bytes of a line before its CR LF (a CR or LF of its own ends a line too),
   "subject", "to", "cc": decoded header values ("" when absent),
   "subjects": [the decoded Subject of the mail and of every mail held in it, in order],
   "texts": [the decoded text of every text/* part, in order, line ends as LF],
   "encodings": [the Content-Transfer-Encoding of each of those parts],
   "charsets": [the charset of each of those parts],
   "payloads": [the Base64 of each part's bytes once its transfer encoding is undone]}
Texts are decoded by Python's email package (get_content) and its codecs.
"""
import base64
import email
import email.policy
import json
import re
import sys


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        longest = max((len(line) for line in re.split(rb"\r\n|\r|\n", data)), default=0)
        msg = email.message_from_bytes(data, policy=email.policy.default)
        texts, encodings, charsets, payloads = [], [], [], []
        subjects = [str(part["Subject"]) for part in msg.walk() if part["Subject"] is not None]
        for part in msg.walk():
            if part.get_content_maintype() != "text":
                continue
            texts.append(part.get_content().replace("\r\n", "\n"))
            encodings.append(str(part.get("Content-Transfer-Encoding", "")).lower())
            charsets.append((part.get_param("charset") or "").lower())
            payloads.append(base64.b64encode(part.get_payload(decode=True)).decode("ascii"))
        print(json.dumps({"longest": longest, "subject": str(msg["Subject"] or ""), "to": str(msg["To"] or ""),
                          "cc": str(msg["Cc"] or ""), "subjects": subjects, "texts": texts, "encodings": encodings,
                          "charsets": charsets, "payloads": payloads},
                         ensure_ascii=False))


if __name__ == "__main__":
    main()
