#!/usr/bin/python3
# Writes address-book exports in the public column layouts of Google Contacts, Outlook
# (Japanese), Thunderbird and pandas' default DataFrame.to_csv, 14 contacts each, with the
# csv module as those programs write them. Run from this folder: /usr/bin/python3 make_books.py
import csv
import io

PEOPLE = [("山田", "太郎", "yamada.taro"), ("佐藤", "花子", "sato.hanako"), ("鈴木", "一郎", "suzuki.ichiro"),
          ("高橋", "次郎", "takahashi.jiro"), ("田中", "三郎", "tanaka.saburo"), ("伊藤", "美咲", "ito.misaki"),
          ("渡辺", "健", "watanabe.ken"), ("中村", "愛", "nakamura.ai"), ("小林", "誠", "kobayashi.makoto"),
          ("加藤", "恵", "kato.megumi"), ("吉田", "翔", "yoshida.sho"), ("山本", "陽子", "yamamoto.yoko"),
          ("松本", "大輔", "matsumoto.daisuke"), ("井上", "真由", "inoue.mayu")]


def address(person, domain="example.jp"):
    return person[2] + "@" + domain


def note(i):
    # Every third contact carries a note over lines, without an address.
    return "取引先\n第%d営業部 担当" % i if i % 3 == 0 else ""


def write(name, header, rows, encoding, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL):
    out = io.StringIO(newline="")
    w = csv.writer(out, lineterminator=lineterminator, quoting=quoting)
    w.writerow(header)
    w.writerows(rows)
    with open(name, "wb") as f:
        f.write(out.getvalue().encode(encoding))


# Google Contacts ("Google CSV"): UTF-8, the address in column 31, "E-mail 1 - Value".
google = ["Name", "Given Name", "Additional Name", "Family Name", "Yomi Name", "Given Name Yomi",
          "Additional Name Yomi", "Family Name Yomi", "Name Prefix", "Name Suffix", "Initials", "Nickname",
          "Short Name", "Maiden Name", "Birthday", "Gender", "Location", "Billing Information",
          "Directory Server", "Mileage", "Occupation", "Hobby", "Sensitivity", "Priority", "Subject", "Notes",
          "Language", "Photo", "Group Membership", "E-mail 1 - Type", "E-mail 1 - Value", "Phone 1 - Type",
          "Phone 1 - Value"]
rows = []
for i, p in enumerate(PEOPLE):
    r = [""] * len(google)
    r[0], r[1], r[3] = p[0] + " " + p[1], p[1], p[0]
    r[25] = note(i)
    r[28] = "* myContacts"
    r[29], r[30] = "* Home", address(p)
    r[31], r[32] = "Mobile", "090-0000-%04d" % i
    rows.append(r)
write("google_contacts.csv", google, rows, "utf-8")

# Outlook, Japanese: Shift-JIS, every field quoted, the address in column 17.
outlook = ["タイトル", "名", "ミドル ネーム", "姓", "敬称", "会社名", "部署名", "役職", "勤務先住所 番地",
           "勤務先住所 市区町村", "勤務先住所 都道府県", "勤務先住所 郵便番号", "勤務先住所 国", "会社電話",
           "携帯電話", "メモ", "電子メール アドレス", "電子メール 表示名"]
rows = []
for i, p in enumerate(PEOPLE):
    rows.append(["", p[1], "", p[0], "", "株式会社%d" % i, "", "", "1-2-3", "千代田区", "東京都", "100-0001", "日本",
                 "03-0000-%04d" % i, "", note(i), address(p), "%s %s (%s)" % (p[0], p[1], address(p))])
write("outlook_ja.csv", outlook, rows, "cp932", quoting=csv.QUOTE_ALL)

# Thunderbird: UTF-8, the address in column 5, "Primary Email", a comma after the last field.
thunderbird = ["First Name", "Last Name", "Display Name", "Nickname", "Primary Email", "Secondary Email",
               "Screen Name", "Work Phone", "Home Phone", "Fax Number", "Pager Number", "Mobile Number",
               "Home Address", "Home Address 2", "Home City", "Home State", "Home ZipCode", "Home Country",
               "Work Address", "Work Address 2", "Work City", "Work State", "Work ZipCode", "Work Country",
               "Job Title", "Department", "Organization", "Web Page 1", "Web Page 2", "Birth Year",
               "Birth Month", "Birth Day", "Custom 1", "Custom 2", "Custom 3", "Custom 4", "Notes", ""]
rows = []
for i, p in enumerate(PEOPLE):
    r = [""] * len(thunderbird)
    r[0], r[1], r[2], r[4] = p[1], p[0], p[0] + " " + p[1], address(p)
    r[36] = note(i)
    rows.append(r)
write("thunderbird.csv", thunderbird, rows, "utf-8")

# pandas' DataFrame.to_csv with its defaults: UTF-8, LF, the index first under an empty caption.
rows = [[i, p[0] + " " + p[1], address(p), note(i)] for i, p in enumerate(PEOPLE)]
write("pandas_to_csv.csv", ["", "名前", "メール", "備考"], rows, "utf-8", lineterminator="\n")
