#!/usr/bin/env bash
# Mail building beside Python's email package building the same mails, in paired rounds
# (bench_common.bash): 10,000 merged text mails (ISO-2022-JP) and 1,000 HTML mails with two
# inline images. Each side measures both kinds in one run; a line per kind gives its time.
set -euo pipefail
build=${1:-build}
bin="$build/bench/bench_mime_build"
[ -x "$bin" ] || { echo "mime_build: $bin not built"; exit 0; }
source "$(dirname "$0")/bench_common.bash"

ours_rates() {
  "$bin" --benchmark_min_time=0.5 --benchmark_format=json 2>/dev/null |
  /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
r = {b["name"]: b["items_per_second"] for b in d["benchmarks"]}
print(r["BM_TextMails"], r["BM_HtmlMailsWithTwoImages"])'
}

theirs_rates() {
  /usr/bin/python3 - <<'PY'
import os, tempfile, time
from email.header import Header
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

para = "このたび新しいサービスの提供を開始いたしました。詳しくは下記をご覧ください。\r\n"
body = ("<NAME>様\r\n\r\nいつも格別のお引き立てを賜り、誠にありがとうございます。\r\n" + para * 8 +
        "\r\nご不明な点がございましたら、お気軽にお問い合わせください。\r\n<NAME>様のご利用をお待ちしております。\r\n")
names = ["山田太郎%d" % i for i in range(10000)]

def text_mail(i, name):
    msg = MIMEText(body.replace("<NAME>", name), "plain", "iso-2022-jp")
    msg["Subject"] = Header("新サービスのご案内 " + name, "iso-2022-jp")
    msg["From"] = "info@example.jp"
    msg["To"] = "user%d@example.jp" % i
    return msg.as_bytes()

folder = tempfile.mkdtemp(prefix="brl_bench_py_")
with open(os.path.join(folder, "logo.gif"), "wb") as f:
    f.write(bytes((i * 7) & 0xFF for i in range(12000)))
with open(os.path.join(folder, "photo.jpg"), "wb") as f:
    f.write(bytes((i * 11 + 3) & 0xFF for i in range(24000)))
hpara = "<div>このたび新しいサービスの提供を開始いたしました。詳しくは下記をご覧ください。</div>"
html = ('<html><body><div><img src="cid:logo"></div><div>NAME様</div>' + hpara * 8 +
        '<div><img src="cid:photo"></div><div>NAME様のご利用をお待ちしております。</div></body></html>')
text = "NAME様\r\n\r\n" + "このたび新しいサービスの提供を開始いたしました。詳しくは下記をご覧ください。\r\n" * 8

def html_mail(i, name):
    root = MIMEMultipart("related")
    alt = MIMEMultipart("alternative")
    alt.attach(MIMEText(text.replace("NAME", name), "plain", "iso-2022-jp"))
    alt.attach(MIMEText(html.replace("NAME", name), "html", "iso-2022-jp"))
    root.attach(alt)
    for cid, fname, sub in (("logo", "logo.gif", "gif"), ("photo", "photo.jpg", "jpeg")):
        with open(os.path.join(folder, fname), "rb") as f:
            img = MIMEImage(f.read(), sub)
        img["Content-ID"] = "<%s>" % cid
        root.attach(img)
    root["Subject"] = Header("新サービスのご案内 " + name, "iso-2022-jp")
    root["From"] = "info@example.jp"
    root["To"] = "user%d@example.jp" % i
    return root.as_bytes()

t = time.perf_counter()
for i, n in enumerate(names):
    text_mail(i, n)
text_rate = len(names) / (time.perf_counter() - t)
t = time.perf_counter()
for i, n in enumerate(names[:1000]):
    html_mail(i, n)
html_rate = 1000 / (time.perf_counter() - t)
for f in os.listdir(folder):
    os.remove(os.path.join(folder, f))
os.rmdir(folder)
print(text_rate, html_rate)
PY
}
textOurs="" textTheirs="" htmlOurs="" htmlTheirs=""
for ((round = 1; round <= bench_rounds; round++)); do
  if bench_ours_first "$round"; then
    o=$(ours_rates); t=$(theirs_rates)
  else
    t=$(theirs_rates); o=$(ours_rates)
  fi
  read -r our_text our_html <<<"$o"
  read -r py_text py_html <<<"$t"
  textOurs+="$(bench_ms_of_rate 10000 "$our_text") " textTheirs+="$(bench_ms_of_rate 10000 "$py_text") "
  htmlOurs+="$(bench_ms_of_rate 1000 "$our_html") " htmlTheirs+="$(bench_ms_of_rate 1000 "$py_html") "
done
bench_report "mime_build: 10000 merged text mails" "Python email" "$textOurs" "$textTheirs" warm
bench_report "mime_build: 1000 HTML mails with two images" "Python email" "$htmlOurs" "$htmlTheirs" warm
