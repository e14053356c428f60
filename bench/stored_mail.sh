#!/usr/bin/env bash
# 10,000 stored mails (60 % ISO-2022-JP text, 20 % multipart with a 100 KB attachment, 15 %
# HTML with an inline image, 5 % UTF-8 quoted-printable) read cold by the header pass of a
# mail list (0x60), by the text pass with the attachments saved (0x20) and as the preview
# reads them (0x880: display pages, page written, attachments saved), beside Python's email
# package (policy.default, every body and attachment decoded, attachments written) on the
# same files in the same run; then one mail of 90 MB, time and peak memory of both.
# Usage: bash bench/stored_mail.sh <builddir>.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_stored_mail"
if [ ! -x "$bin" ]; then
  echo "stored_mail.sh: $bin not built" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --write-data "$dir"
echo "mails: 10000, $(du -sm "$dir/mails" | cut -f1) MB"

# Caches are not dropped (no root needed): the first run of each reads the files warm from
# the writing; every run is a fresh process.
for pass in 0x60 0x20 0x880; do
  rm -rf "$dir/Attf"
  out=$("$bin" --pass "$pass" "$dir")
  echo "ours pass $pass: $(echo "$out" | awk '/^mails_per_s/ { print $2 }') mails/s," \
       "$(echo "$out" | awk '/^seconds/ { print $2 }') s, peak $(echo "$out" | awk '/^peak_rss_kb/ { printf "%.1f", $2 / 1024 }') MiB"
done

/usr/bin/python3 - "$dir" <<'PY'
import email
import email.header
import email.parser
import email.policy
import os
import sys
import time

folder = sys.argv[1]
files = sorted(os.path.join(folder, "mails", n) for n in os.listdir(os.path.join(folder, "mails")))


def header_pass():
    parser = email.parser.BytesHeaderParser(policy=email.policy.default)
    for path in files:
        with open(path, "rb") as f:
            msg = parser.parse(f)
        str(msg["Subject"])
        str(msg["From"])


def text_pass():
    out = os.path.join(folder, "PyAttf")
    os.makedirs(out, exist_ok=True)
    parser = email.parser.BytesParser(policy=email.policy.default)
    for path in files:
        with open(path, "rb") as f:
            msg = parser.parse(f)
        for part in msg.walk():
            if part.is_multipart():
                continue
            content = part.get_content()
            name = part.get_filename() or ("dummy.gif" + (part.get("Content-ID") or "").strip("<>")
                                           if part.get_content_maintype() == "image" else None)
            if name:
                with open(os.path.join(out, os.path.basename(name)), "wb") as f:
                    f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


for label, run in (("0x60 (BytesHeaderParser, Subject and From)", header_pass),
                   ("0x20 (BytesParser, get_content of every part, attachments written)", text_pass)):
    t0 = time.perf_counter()
    run()
    t = time.perf_counter() - t0
    print("python pass %s: %.0f mails/s, %.3f s" % (label, len(files) / t, t))
PY

# One mail of 90 MB, each reader in a process of its own for its peak memory.
"$bin" --write-large "$dir/large.eml"
size_mb=$(awk -v b="$(stat -c %s "$dir/large.eml")" 'BEGIN { printf "%.1f", b / 1048576 }')
rm -rf "$dir/Attf"
out=$("$bin" --large "$dir/large.eml" "$dir")
echo "ours 90 MB mail ($size_mb MiB) as the preview reads it: $(echo "$out" | awk '/^seconds/ { print $2 }') s," \
     "peak $(echo "$out" | awk '/^peak_rss_kb/ { printf "%.1f", $2 / 1024 }') MiB," \
     "attachment $(echo "$out" | awk '/^attachment_bytes/ { print $2 }') bytes"
/usr/bin/python3 - "$dir/large.eml" "$dir/PyLarge" <<'PY'
import email.parser
import email.policy
import os
import resource
import sys
import time

os.makedirs(sys.argv[2], exist_ok=True)
t0 = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    msg = email.parser.BytesParser(policy=email.policy.default).parse(f)
for part in msg.walk():
    if part.is_multipart():
        continue
    content = part.get_content()
    if part.get_filename():
        with open(os.path.join(sys.argv[2], part.get_filename()), "wb") as out:
            out.write(content)
t = time.perf_counter() - t0
print("python 90 MB mail (BytesParser, get_content of every part, attachment written): %.3f s, peak %.1f MiB"
      % (t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
PY
