#!/usr/bin/env bash
# 10,000 stored mails (60 % ISO-2022-JP text, 20 % multipart with a 100 KB attachment, 15 %
# HTML with an inline image, 5 % UTF-8 quoted-printable) read by the header pass of a mail list
# (0x60), by the text pass with the attachments saved (0x20) and by the display pass the
# preview runs (0x880), beside Python's email package doing the same work on the same files.
# Paired rounds (bench_common.bash) per pass, each run a process of its own. Run as root, the
# page cache is dropped before each run of either side (cold, as after a restart); otherwise
# the line says "warm". Then one mail of 90 MB, time and peak memory of both.
# Usage: bash bench/stored_mail.sh <builddir>.
set -euo pipefail
build=${1:-build}
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.bash"
bin="$build/bench/bench_stored_mail"
if [ ! -x "$bin" ]; then
  echo "stored_mail.sh: $bin not built" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --write-data "$dir"
echo "mails: $(ls "$dir/mails" | wc -l), $(du -sm "$dir/mails" | cut -f1) MB, page cache $cache, 1 thread each"

ours() {
  local out
  rm -rf "$dir/Attf"
  out=$("$bin" --pass "$pass" "$dir")
  echo "$out" | awk '/^seconds/ { printf "%.1f\n", $2 * 1000 }'
}
theirs() {
  rm -rf "$dir/PyAttf" "$dir/PyShow"
  /usr/bin/python3 - "$dir" "$pass" <<'PY'
import email
import email.header
import html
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


def display_pass():
    # What the preview shows: the preferred body as HTML (text escaped), the header lines
    # decoded, the attachments and inline images written for their links.
    out = os.path.join(folder, "PyShow")
    os.makedirs(out, exist_ok=True)
    parser = email.parser.BytesParser(policy=email.policy.default)
    for path in files:
        with open(path, "rb") as f:
            msg = parser.parse(f)
        page = "".join("<tr><td>%s</td><td>%s</td></tr>" % (k, html.escape(str(msg[k] or "")))
                       for k in ("From", "To", "Subject", "Date"))
        body = msg.get_body(preferencelist=("html", "plain"))
        if body is not None:
            text = body.get_content()
            page += text if body.get_content_subtype() == "html" else "<pre>%s</pre>" % html.escape(text)
        for part in msg.iter_attachments():
            name = part.get_filename() or "dummy.gif"
            with open(os.path.join(out, os.path.basename(name)), "wb") as f:
                content = part.get_content()
                f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


run = {"0x60": header_pass, "0x20": text_pass, "0x880": display_pass}[sys.argv[2]]
t0 = time.perf_counter()
run()
print("%.1f" % ((time.perf_counter() - t0) * 1000))
PY
}
pass=0x60
bench_pair --cold "stored_mail pass 0x60, $(ls "$dir/mails" | wc -l) files" ours "Python BytesHeaderParser (Subject and From)" theirs
pass=0x20
bench_pair --cold "stored_mail pass 0x20, $(ls "$dir/mails" | wc -l) files" ours \
  "Python BytesParser (get_content of every part, attachments written)" theirs
pass=0x880
bench_pair --cold "stored_mail pass 0x880, $(ls "$dir/mails" | wc -l) files" ours \
  "Python BytesParser (preferred body as HTML, header lines, attachments written)" theirs

# One mail of 90 MB, each reader in a process of its own for its peak memory.
"$bin" --write-large "$dir/large.eml"
size_mb=$(awk -v b="$(stat -c %s "$dir/large.eml")" 'BEGIN { printf "%.1f", b / 1048576 }')
large_ours() {
  local out
  rm -rf "$dir/Attf"
  out=$("$bin" --large "$dir/large.eml" "$dir")
  echo "$(bench_value peak_rss_kb "$out") $(bench_value attachment_bytes "$out")" > "$dir/large_ours"
  echo "$out" | awk '/^seconds/ { printf "%.1f\n", $2 * 1000 }'
}
large_theirs() {
  rm -rf "$dir/PyLarge"
  /usr/bin/python3 - "$dir/large.eml" "$dir/PyLarge" "$dir/large_python" <<'PY'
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
with open(sys.argv[3], "w") as f:
    f.write("%d\n" % resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
print("%.1f" % (t * 1000))
PY
}
bench_pair --cold "stored_mail: a mail of $size_mb MiB as the preview reads it" large_ours \
  "Python BytesParser (get_content of every part, attachment written)" large_theirs
read -r peak attachment < "$dir/large_ours"
echo "stored_mail: the mail of $size_mb MiB, last round: ours peak $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB," \
     "attachment $attachment bytes; Python peak $(awk '{ printf "%.1f", $1 / 1024 }' "$dir/large_python") MiB"
