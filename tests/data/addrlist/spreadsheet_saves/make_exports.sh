#!/bin/bash
# Writes the list exports of tests/data/addrlist/spreadsheet_saves with LibreOffice Calc
# (soffice) from two sheets made here: a member list as a shop keeps it, with member numbers
# and telephone numbers kept as text (leading zeros), names and notes holding quotes at their
# start and end, a cell of one quote, commas, a tab, line breaks and an empty line; "ordered"
# has the name and the address first, "members" the member number first. The tests keep a few
# of the exports; run it by hand after `apt-get install libreoffice-calc-nogui`.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

cat >"$work/members.csv" <<'SHEET'
会員番号,氏名,メールアドレス,電話,備考
00123,"佐藤 ""サトー"" 一郎",sato@example.jp,090-1234-5678,"2行目あり
二行目, カンマ"
00456,表 ソ太郎,so-taro@example.jp,0312345678,"""引用で始まる"
007,ポール・スミス,paul@example.jp,,"末尾が引用"""
0008,"山田, 花子",hanako@example.jp,080-0000-0000,"タブ	入り"
09,鈴木,suzuki@example.jp,,"転送先:
tanaka@example.jp,田中
以上"
010,"""",quote-only@example.jp,,
011,高橋 "タカ",taka@example.jp,,セミコロン; 入り
0012,伊藤,ito@example.jp,,"=1+2"
013,渡辺,watanabe@example.jp,,"複数
改行

空行あり"
SHEET
python3 - "$work" <<'PY'
import csv, io, sys
rows = list(csv.reader(open(sys.argv[1] + '/members.csv', encoding='utf8')))
out = io.StringIO()
csv.writer(out, lineterminator='\n').writerows([r[1], r[2], r[0], r[3], r[4]] for r in rows)
open(sys.argv[1] + '/ordered.csv', 'w', encoding='utf8').write(out.getvalue())
PY
# The number and telephone columns are imported as text (column type 2), then saved by
# LibreOffice as .xlsx and .ods: the exports below are made from those workbooks.
soffice --headless --infilter='CSV:44,34,76,1,1/2/2/1/3/1/4/2/5/1' --convert-to xlsx --outdir "$work" "$work/members.csv" >/dev/null
soffice --headless --infilter='CSV:44,34,76,1,1/2/2/1/3/1/4/2/5/1' --convert-to ods --outdir "$work" "$work/members.csv" >/dev/null
soffice --headless --infilter='CSV:44,34,76,1,1/1/2/1/3/2/4/2/5/1' --convert-to xlsx --outdir "$work" "$work/ordered.csv" >/dev/null
soffice --headless --infilter='CSV:44,34,76,1,1/1/2/1/3/2/4/2/5/1' --convert-to ods --outdir "$work" "$work/ordered.csv" >/dev/null

# Separator (44 comma, 9 TAB), text quoted when needed or always (token 7), charset (76 UTF-8,
# 60 Windows-932); LibreOffice 7.4 writes no byte-order mark, so the ".bom" exports get the one
# spreadsheets that offer "UTF-8 with BOM" write.
export_one() { # sheet workbook separator quote charset bom
    local name="$1.$2.$3.$4.$5${6:+.bom}.csv" sep quote cs
    case $3 in comma) sep=44 ;; tab) sep=9 ;; esac
    case $4 in needed) quote=false ;; always) quote=true ;; esac
    case $5 in utf8) cs=76 ;; cp932) cs=60 ;; esac
    soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):$sep,34,$cs,1,,0,$quote" \
        --outdir "$work/lo" "$work/$1.$2" >/dev/null
    { [ -n "${6:-}" ] && printf '\xEF\xBB\xBF'; cat "$work/lo/$1.csv"; } >"$out/$name"
}
export_one ordered xlsx comma needed cp932
export_one ordered xlsx comma always utf8 bom
export_one ordered ods comma needed utf8
export_one ordered xlsx tab needed utf8 bom
export_one ordered ods tab always cp932
export_one ordered ods tab needed utf8
export_one members xlsx comma needed cp932
export_one members ods tab always utf8 bom
