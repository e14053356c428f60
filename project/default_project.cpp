// The default project and its sample files.
#include "project/default_project.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"

#include <initializer_list>

namespace {

std::string WriteLines(const std::string& folder, const char* name, std::initializer_list<std::string_view> lines)
{
    brl::CrLfWriter out;
    for (std::string_view line : lines)
        out.Line(line);
    const std::string path = brl::JoinPath(folder, name);
    out.SaveAtomic(path);
    return path;
}

std::string SampleAddress(int n)
{
    return brl::Format("sender%d@%s", n, brl::kSampleAddressDomain);
}

} // namespace

std::string WriteSampleCsv(const std::string& folder)
{
    // Built once and listed twice below, so the list holds an exact duplicate of sender2.
    const std::string customer2 = "お客様名２,"_sj + SampleAddress(2) + ",CDEスポーツ,男,45,,,,"_sj;
    // The rows give both outcomes of the body's conditions. Customer 1 has no company and is 35;
    // customer 3 has a company and is 22; the sender4 row has no name. A changed value or column
    // order has to be checked against WriteSampleBody and WriteSampleCond.
    const std::string lines[] = {
        "名前,メールアドレス,会社名,性別,年齢,,,,"_sj,
        "お客様名１,"_sj + SampleAddress(1) + ",,男,35,,,,"_sj,
        customer2,
        customer2,
        "お客様名３,"_sj + SampleAddress(3) + ",スーパーEFG,女,22,,,,"_sj,
        "," + SampleAddress(4) + ",LMN大学,男,22,,,,"_sj,
        "お客様名５,"_sj + SampleAddress(5) + ",XYZ短大,女,20,,,,"_sj,
    };
    brl::CrLfWriter out;
    for (const std::string& line : lines)
        out.Line(line);
    const std::string path = brl::JoinPath(folder, "Sample.csv");
    out.SaveAtomic(path);
    return path;
}

std::string WriteSampleBody(const std::string& folder)
{
    // COMMENT1 is the company and COMMENT3 the age from the CSV, so for customer 1 the second
    // block gives the text for no company and the third the one for 30 and over. The lines under
    // the error heading hold a machine-dependent character and half-width kana on purpose;
    // replacing them would empty that sample.
    return WriteLines(folder, "Sample.txt", {
        "メール本文サンプルです。"_sjv,
        "",
        "////差し込みを使用するサンプルです。////"_sjv,
        "<TIME1>に<MYNAME>から<NAME>へのメールを送信します。"_sjv,
        "用件は<KEY1>についてです。"_sjv,
        "新しいバージョンは<KEY2>です。"_sjv,
        "プレビュー画面では差し込み情報は色分けされます。"_sjv,
        "共通定差し込みは黄色、プロジェクト情報の差し込みは緑、名簿情報の差し込みは青です。"_sjv,
        "その他に署名などの差し込みなどができます。"_sjv,
        "",
        "",
        "////本文の条件文を使用するサンプルです。////"_sjv,
        "#IF <NAME> != \"\"",
        "<NAME>　様へ"_sjv,
        "宛先名が設定されているときにはこの文は選択されます。"_sjv,
        "#ELSE",
        "各位"_sjv,
        "宛先名が設定されていないときにはこの文は選択されます。"_sjv,
        "#END",
        "",
        "#IF <COMMENT1> == \"\"",
        "所属なし"_sjv,
        "#ELSE",
        "所属:<COMMENT1>"_sjv,
        "#END",
        "",
        "#IF <COMMENT3> >= 30",
        "あなたの年齢は<COMMENT3>です。年齢は30才以上ですね。"_sjv,
        "#ELSE",
        "あなたの年齢は<COMMENT3>です。年齢は30才以下ですね。"_sjv,
        "#END",
        "",
        "",
        "////エラーサンプルです。////"_sjv,
        "㈱のような機種依存コードはエラー扱いになります。"_sjv,
        "ｱｲｳｴｵのような半角カタカナはエラー扱いになります。"_sjv,
        "",
        "サンプルの終了"_sjv,
        "",
        "",
        "●●●その他●●●"_sjv,
        "条件抽出のサンプルが設定されています。"_sjv,
        "左側のツールビューを名簿タブにして、「条件抽出を有効にする」をチェックします。"_sjv,
        "メインタブを送信名簿に変更して、上部のメインボタンの「再読込」ボタンで条件抽出ができます。"_sjv,
        "左側のツールビューの条件抽出ボタンで設定内容を確認できます。"_sjv,
        "",
        "",
    });
}

std::string WriteSampleCond(const std::string& folder)
{
    brl::CrLfWriter out;
    out.Line("Name=");
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column) {
            // The grid is written row by row as 25 lines, and only the first cell is filled. Row
            // 1, column 2 gives "1 2 0 0 0 ", where the space at the end stands before an empty
            // text.
            if (row == 0 && column == 0)
                out.Line("0 0 1 3 0 男"_sjv);
            else
                out.Line(brl::Format("%d %d 0 0 0 ", row, column));
        }
    // Ends the grid; the same condition follows as script. Both parts name 男, so a change to one
    // needs the other. In the sample list four of the six data rows match, the duplicate included.
    out.Line("----------");
    out.Line("#IF <COMMENT2> == \"男\""_sjv);
    out.Line("\t#Select");
    out.Line("#END");
    const std::string path = brl::JoinPath(folder, "cond.txt");
    out.SaveAtomic(path);
    return path;
}

std::string WriteSampleInfo(const std::string& folder)
{
    return WriteLines(folder, "info.txt", {
        "このフォルダはサンプルプロジェクトフォルダです。"_sjv,
        "　メール本文へのの条件付加"_sjv,
        "　メール本文の差し込み機能"_sjv,
        "　名簿の条件抽出などがサンプルになっています。"_sjv,
    });
}

namespace brl {

// Writes files as well as filling the record, and the record's fields not named here keep what the
// caller put in them.
void FillDefaultProject(CProject& record, const std::string& projectFolder, const std::string& textFolder,
                        const std::function<void(const SampleBodyControl&)>& writeBodyControl)
{
    record.m_file = WriteSampleCsv(projectFolder);
    // A CSV list: its three comment columns (company, sex, age) reach the merge.
    record.m_csv = 1;
    record.m_csvCol = 3;
    record.m_tIndx = 1;
    record.m_csvItem = 1;
    record.m_textCond = 1;

    record.m_prjText = WriteSampleBody(textFolder);
    // An empty callback is allowed: the body file is still written, but its subject is then passed
    // to nobody.
    if (writeBodyControl) {
        SampleBodyControl control;
        control.m_bodyPath = record.m_prjText;
        control.m_subject = "メール本文のサンプル"_sj;
        writeBodyControl(control);
    }

    record.m_senderName = "ブレルベーンメーラー"_sj;
    record.m_mail = kMakerContactAddress;
    record.m_key[0] = "ブレルベーンメーラーのバージョンアップについて"_sj;
    record.m_key[1] = "1.00";
    record.m_respFlag = 1;

    // The paths returned by these two are not kept: nothing set in the record here names cond.txt
    // or info.txt.
    WriteSampleCond(projectFolder);
    WriteSampleInfo(projectFolder);
}

} // namespace brl
