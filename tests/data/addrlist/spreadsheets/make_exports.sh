#!/bin/bash
# Writes the list exports of tests/data/addrlist/spreadsheets with the spreadsheet programs
# themselves: LibreOffice Calc (soffice) and Gnumeric (ssconvert), from two sheets made here.
# notes.*: names, addresses and notes with line breaks and commas, as users keep them; plain.*:
# a list without such notes, which must load as it always did. Not run by the tests (the
# programs are large); run it by hand after `apt-get install libreoffice-calc gnumeric`.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# The sheets, typed as a CSV that both programs import, then saved by LibreOffice as .xlsx:
# the exports below are made from that workbook, not from this text.
cat >"$work/notes.csv" <<'SHEET'
氏名,メールアドレス,備考
佐藤 一郎,sato-ichiro@example.jp,"担当が変わりました
転送先,sato@example.jp,営業"
suzuki,suzuki@a.jp,"forward to:
yamada,yamada@b.jp,agent
until March"
田中 花子,tanaka@example.jp,通常
"山田 ""ヤマダ, タロウ""",tyamada@example.jp,"a, b"
高橋,takahashi@example.jp,メモ; セミコロン入り
伊藤,ito@example.jp,
渡辺,watanabe@example.jp,"32"" テレビ"
SHEET
{
    echo '氏名,メールアドレス,会社,備考'
    for i in $(seq 1 20); do
        echo "会員${i},member${i}@example.jp,\"株式会社${i}, 本社\",\"メモ ${i}; \"\"至急\"\"\""
    done
} >"$work/plain.csv"
for sheet in notes plain; do
    soffice --headless --infilter='CSV:44,34,76,1' --convert-to xlsx --outdir "$work" "$work/$sheet.csv" >/dev/null
done

rm -f "$out"/*.csv
# LibreOffice: separator (44 comma, 9 TAB, 59 semicolon), text quoted when needed or always
# (token 7), charset (76 UTF-8, 60 Windows-932, 69 EUC-JP); its lines end in LF.
for sheet in notes plain; do
    for sep in 44:comma 9:tab 59:semicolon; do
        for quote in false:needed true:always; do
            for cs in 76:utf8 60:cp932 69:eucjp; do
                name="$sheet.lo.${sep#*:}.${quote#*:}.${cs#*:}.csv"
                soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):${sep%%:*},34,${cs%%:*},1,,0,${quote%%:*}" \
                    --outdir "$work/lo" "$work/$sheet.xlsx" >/dev/null
                mv "$work/lo/$sheet.csv" "$out/$name"
            done
        done
    done
done
# Gnumeric: separator, quoting (auto, always), charset (UTF-8, CP932, EUC-JP), line ends
# (windows CR LF, unix LF).
for sheet in notes plain; do
    for sep in ',:comma' $'\t:tab' ';:semicolon'; do
        for quote in auto always; do
            for cs in UTF-8:utf8 CP932:cp932 EUC-JP:eucjp; do
                for eol in windows:crlf unix:lf; do
                    name="$sheet.gnumeric.${sep#*:}.$quote.${cs#*:}.${eol#*:}.csv"
                    ssconvert --export-type=Gnumeric_stf:stf_assistant \
                        -O "separator='${sep%%:*}' quoting-mode=$quote charset=${cs%%:*} eol=${eol%%:*}" \
                        "$work/$sheet.xlsx" "$out/$name" 2>/dev/null
                done
            done
        done
    done
done
# Neither program here writes a byte-order mark (LibreOffice 7.4 has no such option): the
# UTF-8 exports get one as the spreadsheets that offer "UTF-8 with BOM" write it.
for f in "$out"/*.utf8*.csv; do
    case "$f" in *.lf.csv | *.lo.*)
        printf '\xEF\xBB\xBF' | cat - "$f" >"${f%.csv}.bom.csv" ;;
    esac
done
ls "$out"/*.csv | wc -l
