// Body and signature files through the real main window, offscreen. HTML bodies sent to
// aiosmtpd on 127.0.0.1 and read back with Python's email package: the text part carries
// characters, never markup; the characters it cannot hold are named before anything goes out;
// an HTML part's own charset declaration is the charset its MIME header names. Files the user
// did not change (every kind of body overwritten without an edit, the signature files after
// 設定 → OK) keep their bytes and are not written at all; an edited file keeps its line ends.
#include "app/ui/main_window_body_commands.h"

#include "addrlist/address_list_model.h"
#include "app/ui/command_router.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/main_window_send.h"
#include "app/ui/send_command.h"
#include "app/ui/server_page.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/settings_pages.h"
#include "compose/body_files.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "core/project_record.h"
#include "core/signature_files.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"
#include "tests/app/server_setup_util.h"
#include "tests/support/on_screen.h"
#include "tests/support/peer_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string_view>

#include <sys/stat.h>

namespace brl {
namespace {

using test::WaitFor;

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return stat(Cp932ToUtf8(path).c_str(), &st) == 0 ? st.st_ino : 0;
}

class BodyFilesWindowTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        StartShown();
        AddressListModel& list = window->State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
        commands = BodyCommandsOf(*window);
        ASSERT_NE(commands, nullptr);
        commands->Dialogs().chooseFile = [this](const std::string&, const std::string&, const std::string&) {
            return chosen;
        };
    }

    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
    BodyArea& Area() { return window->Body()->Area(); }

    // aiosmtpd started and added as the server through the settings dialog, and the sample
    // project's five recipients given one address per charset an HTML part goes out in.
    void StartServer()
    {
        ASSERT_TRUE(peer.Start("aiosmtpd_server.py", {"--out", mailsOut.Path()}));
        window->Send()->SetSettingsDialogRunner(
            test::AddServerAndOk(QStringLiteral("local"), QStringLiteral("sender@example.jp"), peer.Port()));
        ASSERT_TRUE(Dispatch(kCmdSettings));
        GiveTheRecipients();
    }

    // The sample project's five recipients, once its list has loaded, given the addresses of
    // kRecipients.
    void GiveTheRecipients()
    {
        AddressListModel& list = window->State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() == 5; }));
        for (int row = 0; row < 5; ++row)
            list.SetItemText(row, 3, kRecipients[row]);
        CProject* project = window->Lists().CurrentProjectLive();
        ASSERT_NE(project, nullptr);
        project->m_time = 0;
        window->Lists().ExchangeProjectControls(*project, 2, 1);
    }

    // Every mail the server took so far, read back part by part.
    std::vector<QJsonObject> Mails()
    {
        const QByteArray out = QByteArray::fromStdString(test::CaptureProgram(
            {test::kSystemPython, test::TestToolsDir() + "/send_read_mails.py", "--parts", mailsOut.Path()}));
        std::vector<QJsonObject> mails;
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty())
                mails.push_back(QJsonDocument::fromJson(line).object());
        return mails;
    }

    // The body file `name` in the Text folder, written with `bytes`, loaded and sent with the
    // subject typed as `subject` to the five recipients: the five mails in `mails`.
    void SendBody(const std::string& name, const std::string& bytes, const QString& subject,
                  std::vector<QJsonObject>& mails)
    {
        chosen = JoinPath(test::DataFolder(), "Text", name);
        test::WriteFileBytes(Cp932ToUtf8(chosen), bytes);
        ASSERT_TRUE(Dispatch(kCmdLoadBodyFile)) << name;
        ASSERT_EQ(Area().CurrentPath(), chosen) << name;
        SendLoaded(name, subject, mails);
    }

    // Sends the body open now under `subject` to the five, as SendBody does.
    void SendLoaded(const std::string& name, const QString& subject, std::vector<QJsonObject>& mails)
    {
        Area().SubjectField()->setText(subject);
        ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox)) << name;
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdSendStart));
        window->Send()->Command().WaitForSend();
        ASSERT_FALSE(capture.messages.empty()) << name;
        EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj) << name;
        sentSoFar += 5;
        mails = Mails();
        ASSERT_EQ(mails.size(), sentSoFar) << name;
        mails.erase(mails.begin(), mails.end() - 5);
    }

    // StartServer, the project's signature file (<SIGNP>) "project-sign.txt" in the data folder:
    // its path.
    std::string StartServerWithProjectSignFile()
    {
        StartServer();
        const std::string path = JoinPath(test::DataFolder(), "project-sign.txt");
        CProject* project = window->Lists().CurrentProjectLive();
        EXPECT_NE(project, nullptr);
        if (project) {
            project->m_sign = path;
            window->Lists().ExchangeProjectControls(*project, 3, 1);
        }
        return path;
    }

    // Each mail has `subject` and, in order, `pieces` in its text part (an HTML mail: its HTML
    // part): as they are for SoftBank (UTF-8), as test::JisReading reads them for the others.
    static void ExpectForms(const std::string& name, const std::vector<QJsonObject>& mails, const std::string& subject,
                            const std::vector<std::string>& pieces, bool html)
    {
        for (const QJsonObject& mail : mails) {
            const QString to = mail[u"to"].toString();
            const std::string where = name + " to " + to.toStdString();
            const bool utf8 = to.endsWith(u"softbank.ne.jp");
            EXPECT_EQ(mail[u"subject"].toString().toStdString(), utf8 ? subject : test::JisReading(subject)) << where;
            std::string text;
            for (const QJsonValue& part : mail[u"parts"].toArray())
                if (!html || part.toObject()[u"type"].toString() == u"text/html")
                    text = part.toObject()[u"text"].toString().remove(u'\r').toStdString();
            std::size_t at = 0;
            for (const std::string& piece : pieces) {
                const std::string expected = utf8 ? piece : test::JisReading(piece);
                at = text.find(expected, at);
                EXPECT_NE(at, std::string::npos) << where << ": " << expected << " not in " << text;
            }
        }
    }

    // The lines of a mail's text part, its empty lines with `keepEmpty` (but for one after the
    // last line).
    static std::vector<std::string> TextPartLines(const QJsonObject& mail, bool keepEmpty)
    {
        std::vector<std::string> lines;
        for (const QJsonValue& part : mail[u"parts"].toArray()) {
            if (part.toObject()[u"type"].toString() != u"text/plain")
                continue;
            QString text = part.toObject()[u"text"].toString().remove(u'\r');
            if (text.endsWith(u'\n'))
                text.chop(1);
            for (const QString& line : text.split(u'\n'))
                if (keepEmpty || !line.isEmpty())
                    lines.push_back(line.toStdString());
        }
        return lines;
    }

    static constexpr const char* kRecipients[5] = {"r1@docomo.ne.jp", "r2@softbank.ne.jp", "r3@example.jp",
                                                   "r4@ezweb.ne.jp", "r5@example.jp"};
    std::size_t sentSoFar = 0;   // mails SendBody had the server take
    test::ScratchDir mailsOut;
    test::PeerProcess peer;
    MainWindowBodyCommands* commands = nullptr;
    std::string chosen;
};

const char kDoctype[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";

// The charset of the HTML part for each recipient above (DoCoMo reads Shift_JIS, SoftBank UTF-8).
std::string HtmlCharsetOf(const QString& to)
{
    if (to.endsWith(u"docomo.ne.jp"))
        return "shift_jis";
    if (to.endsWith(u"softbank.ne.jp"))
        return "utf-8";
    return "iso-2022-jp";
}

TEST_F(BodyFilesWindowTest, TextPartsCarryCharactersAndHtmlPartsDeclareTheirOwnCharset)
{
    struct Meta {
        const char* name;
        const char* line;
    };
    const Meta metas[] = {
        {"<meta charset>", "<meta charset=UTF-8>\n"},
        {"<meta http-equiv>", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"},
        {"no declaration", ""},
    };
    struct Kind {
        const char* name;
        const char* extension;
        const char* decoration;
        bool html;   // goes out with an HTML part (a mobile body without decoration goes as text)
    };
    const Kind kinds[] = {
        {"PC", ".htm", "", true},
        {"mobile", ".html", "", false},
        {"decorated mobile", ".html", "<div><FONT color=#ff0000>赤</FONT></div>\n", true},
    };
    StartServer();
    const QRegularExpression markup(QStringLiteral("&#|&[A-Za-z][A-Za-z0-9]*;"));
    std::size_t sent = 0;
    int n = 0;
    for (const Meta& meta : metas) {
        for (const Kind& kind : kinds) {
            const std::string name = std::string(kind.name) + ", " + meta.name;
            chosen = JoinPath(test::DataFolder(), "Text", "page" + std::to_string(n) + kind.extension);
            test::WriteFileBytes(Cp932ToUtf8(chosen),
                                 std::string(kDoctype) + "\n<HTML><HEAD>\n" +
                                     meta.line + "</HEAD>\n<BODY>\n<div>森鷗外と☃ &amp; &hellip;</div>\n" +
                                     kind.decoration + "</BODY></HTML>\n");
            // The subject of the body before does not stay with a file that keeps none (it has
            // no control file): the field is emptied, and the body tab says so.
            Area().SubjectField()->setText(QStringLiteral(u"前の本文の件名"));
            ASSERT_TRUE(Dispatch(kCmdLoadBodyFile)) << name;
            ASSERT_EQ(Area().CurrentPath(), chosen) << name;
            EXPECT_TRUE(Area().SubjectField()->text().isEmpty()) << name;
            // Named above the body as soon as the body is read, and seen there.
            window->Layout().SelectMainTab(kTabBody);
            QCoreApplication::processEvents();
            const QString notice = Area().Notice()->text();
            EXPECT_TRUE(notice.contains(u"「〓」になります") && notice.contains(u"件名を入れてから送信してください"))
                << name << ": " << notice.toStdString();
            EXPECT_EQ(test::WhyNotSeen(Area().Notice()), "") << name;
            const QString subject = QStringLiteral(u"雪だるまのお知らせ %1").arg(n);
            Area().SubjectField()->setText(subject);
            ASSERT_TRUE(Dispatch(kCmdCopyAllToSendBox)) << name;

            // The characters the text part cannot hold are named, and Cancel sends nothing.
            capture.messages.clear();
            capture.answers = {IDCANCEL};
            ASSERT_TRUE(Dispatch(kCmdSendStart));
            EXPECT_FALSE(window->Send()->Command().IsRunning()) << name;
            ASSERT_EQ(capture.messages.size(), 1u) << name;
            EXPECT_NE(capture.messages[0].text.find("U+9DD7 U+2603"), std::string::npos)
                << name << ": " << Cp932ToUtf8(capture.messages[0].text);
            EXPECT_NE(capture.messages[0].text.find(kind.html ? "文字参照のまま入ります"_sj
                                                              : "テキストの本文だけで送られます"_sj),
                      std::string::npos)
                << name << ": " << Cp932ToUtf8(capture.messages[0].text);
            ASSERT_EQ(Mails().size(), sent) << name;

            capture.messages.clear();
            capture.answers.clear();
            ASSERT_TRUE(Dispatch(kCmdSendStart));
            window->Send()->Command().WaitForSend();
            ASSERT_FALSE(capture.messages.empty()) << name;
            EXPECT_EQ(capture.messages.back().text, "送信が完了しました。\n成功件数: 5件\n失敗件数: 0件"_sj) << name;
            sent += 5;

            const std::vector<QJsonObject> mails = Mails();
            ASSERT_EQ(mails.size(), sent) << name;
            for (std::size_t k = sent - 5; k < sent; ++k) {
                const QJsonObject& mail = mails[k];
                const QString to = mail[u"to"].toString();
                const std::string where = name + " to " + to.toStdString();
                EXPECT_EQ(mail[u"subject"].toString(), subject) << where;
                bool text = false, html = false;
                for (const QJsonValue& value : mail[u"parts"].toArray()) {
                    const QJsonObject part = value.toObject();
                    const QString body = part[u"text"].toString();
                    const QString charset = part[u"charset"].toString().toLower();
                    if (part[u"type"].toString() == u"text/plain") {
                        text = true;
                        EXPECT_FALSE(body.contains(markup)) << where << ": " << body.toStdString();
                        EXPECT_TRUE(body.contains(u"森〓外と〓") && body.contains(u"&") && body.contains(u"…"))
                            << where << ": " << body.toStdString();
                        EXPECT_EQ(charset.toStdString(),
                                  kind.html || !to.endsWith(u"softbank.ne.jp") ? "iso-2022-jp" : "utf-8")
                            << where;
                    } else {
                        html = true;
                        EXPECT_EQ(charset.toStdString(), HtmlCharsetOf(to)) << where;
                        const QJsonArray declared = part[u"meta"].toArray();
                        EXPECT_EQ(declared.size(), *meta.line ? 1 : 0) << where << ": " << body.toStdString();
                        for (const QJsonValue& d : declared)
                            EXPECT_EQ(d.toString().toLower().toStdString(), charset.toStdString()) << where;
                    }
                }
                EXPECT_TRUE(text) << where;
                EXPECT_EQ(html, kind.html) << where;
            }
            ++n;
        }
    }
}

// A page pasted from the web (a title, a style sheet, a hidden preheader, indentation, line
// breaks inside Japanese text, a template and a form's text box), a page of this program's HTML editor (plain blanks
// typed between words, empty lines) and a newsletter (a button's table inside a row of the
// layout's, a line made invisible) reach every recipient with a text part that reads as the
// page shows: each blank and each empty line the page shows is there, the text the page does
// not show is not; a link the style shows as a block (the other button) stands on its line.
TEST_F(BodyFilesWindowTest, TheTextPartReadsAsThePageShows)
{
    const std::vector<std::string> shown = {
        "株式会社サンプル営業部の田中です。",
        "詳細は https://seminar.example/2026/winter をご覧ください。",
        "お支払期限は 2027年 1月 31日 です。",
        "人事部 採用担当 佐藤 花子 recruit@example.jp",
        "振込先 みずほ銀行 丸の内支店 普通 1234567",
    };
    const std::string pasted =
        std::string(kDoctype) + "\n<html lang=\"ja\">\n<head>\n  <meta charset=\"UTF-8\">\n  <title>ご案内</title>\n"
        "  <style>\n    p { margin: 0 }\n  </style>\n</head>\n<body>\n  <!-- 本文 -->\n"
        "  <div style=\"display:none; max-height:0; overflow:hidden\">年末のご案内です</div>\n"
        "  <p>\n    株式会社サンプル\n    営業部の田中です。\n  </p>\n"
        "  <p>詳細は https://seminar.example/2026/winter\n    をご覧ください。</p>\n"
        "  <p>お支払期限は 2027年 1月 31日 です。</p>\n  <p>人事部 採用担当 佐藤 花子\n    recruit@example.jp</p>\n"
        "  <template><p>テンプレート</p></template>\n"
        "  <table><tr><td>振込先</td><td>みずほ銀行 丸の内支店 普通 1234567</td></tr></table>\n"
        "  <form><textarea name=\"q\">ご質問</textarea></form>\n</body>\n</html>\n";
    const std::string edited =
        std::string(kDoctype) + "\n<HTML><HEAD><meta charset=UTF-8></HEAD>\n<BODY>\n"
        "<div>株式会社サンプル営業部の田中です。</div><div><br></div>"
        "<div>詳細は https://seminar.example/2026/winter をご覧ください。</div>"
        "<div>お支払期限は 2027年 1月 31日 です。</div><div>人事部 採用担当 佐藤 花子 recruit@example.jp</div>"
        "<div><br></div><div><br></div><div>振込先 みずほ銀行 丸の内支店 普通 1234567<br></div>\n</BODY></HTML>\n";
    // The editor's page as its lines show: the empty lines typed, no more.
    std::vector<std::string> editedLines = shown;
    editedLines.insert(editedLines.begin() + 1, "");
    editedLines.insert(editedLines.end() - 1, 2, "");
    const std::string newsletter =
        std::string(kDoctype) + "\n<html><head><meta charset=UTF-8></head><body>\n<table width=\"600\">\n"
        "<tr><td>本日限り 最大 50%OFF！</td></tr>\n"
        "<tr><td><table><tr><td bgcolor=\"#c00\"><a href=\"https://shop.test/\">セール会場へ</a></td></tr></table></td></tr>\n"
        "<tr><td>ご購入はこちら<a href=\"https://shop.test/buy\" style=\"display:block; background:#c00\">今すぐ購入</a>お早めに</td></tr>\n"
        "<tr><td><p style=\"visibility: hidden\">表示されない行</p>※ このメールは送信専用です。</td></tr>\n</table>\n</body></html>\n";
    const std::vector<std::string> newsletterLines = {"本日限り 最大 50%OFF！", "", "セール会場へ", "", "ご購入はこちら",
                                                      "今すぐ購入", "お早めに", "※ このメールは送信専用です。"};
    StartServer();
    const struct {
        const char* name;
        std::string bytes;
        const std::vector<std::string>& lines;
        bool keepEmpty;
    } pages[] = {{"pasted.htm", pasted, shown, false},
                 {"edited.htm", edited, editedLines, true},
                 {"news.htm", newsletter, newsletterLines, true}};
    for (const auto& page : pages) {
        std::vector<QJsonObject> mails;
        SendBody(page.name, page.bytes, QStringLiteral(u"ご案内"), mails);
        for (const QJsonObject& mail : mails) {
            const std::string where = std::string(page.name) + " to " + mail[u"to"].toString().toStdString();
            EXPECT_EQ(TextPartLines(mail, page.keepEmpty), page.lines) << where;
        }
    }
}

// A body file written with CR LF line breaks inside sentences and indented source: loading it
// changes no text the page shows. A break between a full-width character and an address is a
// blank there, one between two full-width words none, however far the next line is indented,
// and beside a link as between its letters; the text part holds the page's lines, and the HTML
// part the same words.
TEST_F(BodyFilesWindowTest, ABodyFilesLineBreaksAreTheWhiteSpaceThePageShows)
{
    const std::vector<std::string> shown = {
        "お手数ですが recruit@peers.test までご連絡ください。",
        "株式会社サンプル営業部の田中です。",
        "Please reply by Friday.",
        "詳しくはこちらをご覧ください。See the page for details.",
        "期限 2027年 1月 31日",
    };
    const std::string page =
        std::string(kDoctype) + "\r\n<html>\r\n<head><meta charset=\"UTF-8\"></head>\r\n<body>\r\n"
        "<p>お手数ですが\r\nrecruit@peers.test\r\nまでご連絡ください。</p>\r\n"
        "<div>\r\n    株式会社サンプル\r\n        営業部の田中です。\r\n</div>\r\n"
        "<p>Please reply\r\n  by Friday.</p>\r\n"
        "<p>詳しくは<a href=\"https://peers.test/\">こちら</a>\r\nをご覧ください。See <a href=\"https://peers.test/\">the\r\npage</a>\r\n"
        "for details.</p>\r\n<table><tr><td>期限</td>\r\n<td>2027年\r\n1月 31日</td></tr></table>\r\n"
        "</body>\r\n</html>\r\n";
    StartServer();
    std::vector<QJsonObject> mails;
    SendBody("lines.htm", page, QStringLiteral(u"ご連絡"), mails);
    for (const QJsonObject& mail : mails) {
        EXPECT_EQ(TextPartLines(mail, false), shown) << "to " << mail[u"to"].toString().toStdString();
    }
    ExpectForms("lines.htm", mails, "ご連絡", {"お手数ですが recruit@peers.test までご連絡ください。",
                                           "株式会社サンプル営業部の田中です。"}, true);
}

// A yen sign and an overline written as themselves in a UTF-8 body file (HTML or text) and in
// the subject reach every recipient as those signs: the full-width ￥ and ￣ of ISO-2022-JP and
// Shift_JIS, never ASCII's backslash and tilde, which CP932's own codes for them read as; the
// characters themselves in a UTF-8 part (SoftBank's). A backslash a Shift-JIS body holds stays one.
TEST_F(BodyFilesWindowTest, AYenSignAndOverlineReachEveryRecipientAsTheSignsWritten)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool html;
        std::vector<std::string> utf8Lines;   // what the SoftBank recipient reads, in order
        std::vector<std::string> jisLines;    // what the others read
    };
    const std::vector<std::string> written = {"合計（税込）¥66,000", "上線‾です"};
    const std::vector<std::string> japanese = {"合計（税込）￥66,000", "上線￣です"};
    const Case cases[] = {
        {"price.htm",
         std::string(kDoctype) + "\r\n<html><head><meta charset=\"UTF-8\"></head><body>\r\n"
                                 "<p>合計（税込）¥66,000</p>\r\n<p>上線‾です</p>\r\n</body></html>\r\n",
         true, written, japanese},
        {"price.txt", "合計（税込）¥66,000\r\n上線‾です\r\n", false, written, japanese},
        {"path.txt", "保存先 C:\\表\\data ~\r\n"_sj, false, {"保存先 C:\\表\\data ~"}, {"保存先 C:\\表\\data ~"}},
    };
    StartServer();
    for (const Case& c : cases) {
        std::vector<QJsonObject> mails;
        SendBody(c.name, c.bytes, QStringLiteral(u"¥セール‾"), mails);
        if (HasFatalFailure())
            return;
        for (const QJsonObject& mail : mails) {
            const QString to = mail[u"to"].toString();
            const std::string where = std::string(c.name) + " to " + to.toStdString();
            const bool utf8 = to.endsWith(u"softbank.ne.jp");
            EXPECT_EQ(mail[u"subject"].toString().toStdString(), utf8 ? "¥セール‾" : "￥セール￣") << where;
            const QJsonArray parts = mail[u"parts"].toArray();
            ASSERT_EQ(parts.size(), c.html ? 2 : 1) << where;
            // A part in UTF-8 holds the signs as written, one in a Japanese set (every text part
            // of an HTML mail is ISO-2022-JP) the full-width ones.
            for (const QJsonValue& part : parts) {
                const std::string text = part.toObject()[u"text"].toString().toStdString();
                const bool utf8Part = part.toObject()[u"charset"].toString().toLower() == u"utf-8";
                std::size_t at = 0;
                for (const std::string& line : utf8Part ? c.utf8Lines : c.jisLines) {
                    at = text.find(line, at);
                    EXPECT_NE(at, std::string::npos) << where << ": " << line << " not in " << text;
                }
                if (c.html)
                    EXPECT_EQ(text.find('\\'), std::string::npos) << where << ": " << text;
            }
        }
    }
}

TEST_F(BodyFilesWindowTest, BodiesOverwrittenWithoutAnEditKeepTheirBytes)
{
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes;
    };
    const std::string doctype = kDoctype;
    const Case cases[] = {
        {"text, CP932, LF", ".txt", "拝啓\n山田様\n"_sj},
        {"text, CP932, CR LF, no last line end", ".txt", "拝啓\r\n山田様"_sj},
        {"text, UTF-8, LF", ".txt", "拝啓 山田様\nお元気ですか。\n"},
        {"text, UTF-8 with a mark, CR LF", ".txt", "\xEF\xBB\xBF◎のお知らせ\r\n"},
        {"text, UTF-8 with what Shift-JIS lacks, LF", ".txt", "森鷗外と☃😀\n"},
        {"text, EUC-JP, LF", ".txt", "\xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF\n\xA4\xB3\xA4\xF3\n"},
        {"text with the old control header", ".txt", "Brelvane-Mailer Control\r\nSubject: x\r\n本文\r\n"_sj},
        {"HTML, UTF-8, LF", ".htm",
         doctype + "\n<HTML><HEAD><meta charset=UTF-8></HEAD>\n<BODY>\n<div>森鷗外</div>\n</BODY></HTML>\n"},
        {"HTML, CP932, CR LF", ".htm",
         doctype + "\r\n<HTML><HEAD>\r\n<META http-equiv=Content-Type content=\"text/html; charset=Shift_JIS\">\r\n"
                   "</HEAD>\r\n<BODY bgColor=#ffffff><div>本文</div><div>二行目</div></BODY></HTML>\r\n"_sj},
        {"mobile HTML, UTF-8 with a mark, LF", ".html", "\xEF\xBB\xBF" + doctype + "\n<HTML><BODY>\n<div>携帯</div>\n</BODY></HTML>"},
    };
    int n = 0;
    for (const Case& c : cases) {
        chosen = JoinPath(test::DataFolder(), "Text", "kept" + std::to_string(n++) + c.extension);
        test::WriteFileBytes(Cp932ToUtf8(chosen), c.bytes);
        ASSERT_TRUE(Dispatch(kCmdLoadBodyFile)) << c.name;
        ASSERT_EQ(Area().CurrentPath(), chosen) << c.name;
        const ino_t before = InodeOf(chosen);
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody)) << c.name;
        ASSERT_FALSE(capture.messages.empty()) << c.name;
        EXPECT_EQ(capture.messages[0].text, "上書き保存しますか？"_sj) << c.name;
        EXPECT_EQ(capture.messages.size(), 1u) << c.name;
        EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(chosen)), c.bytes) << c.name;
        EXPECT_EQ(InodeOf(chosen), before) << c.name << ": the file was written";
        // Still unchanged after the save, the next save leaves it alone as well.
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody)) << c.name;
        EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(chosen)), c.bytes) << c.name;
    }

    // Edited, a body of LF lines is written with LF lines.
    chosen = JoinPath(test::DataFolder(), "Text", "edited.txt");
    test::WriteFileBytes(Cp932ToUtf8(chosen), "拝啓\n山田様\n");
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    Area().TextEditor()->SetText("拝啓\r\n田中様\r\n"_sj);
    Area().TextEditor()->SetModify(true);
    ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(chosen)), "拝啓\n田中様\n");
}

// 〜 − ‖ — ¢ £ ¬ are one Shift-JIS code each, which Windows reads as ～ － ∥ ― ￠ ￡ ￢. A body
// read from a file that writes them in their own forms (UTF-8, EUC-JP) reaches a UTF-8
// (SoftBank) recipient as written and is written back so after an edit; one that writes them
// as Windows does keeps Windows' forms; ISO-2022-JP recipients get JIS X 0208's characters.
TEST_F(BodyFilesWindowTest, TheTildeDashesAndSignsComeBackAsTheFileWroteThem)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* utf8Receives;   // the text SoftBank reads, and the file's text
        std::string added;              // the line an edit adds, as the file writes it
    };
    const char16_t* const jis = u"お知らせ〜−‖―¢£¬です";
    const Case cases[] = {
        {"UTF-8 in JIS X 0208's forms", "お知らせ\u301C\u2212\u2016\u2014\u00A2\u00A3\u00ACです\r\n",
         u"お知らせ\u301C\u2212\u2016\u2014\u00A2\u00A3\u00ACです", "追記\r\n"},
        {"UTF-8 in Windows' forms", "お知らせ\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2です\r\n",
         u"お知らせ\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2です", "追記\r\n"},
        {"EUC-JP", "\xA4\xAA\xC3\xCE\xA4\xE9\xA4\xBB\xA1\xC1\xA1\xDD\xA1\xC2\xA1\xBD\xA1\xF1\xA1\xF2\xA2\xCC\xA4\xC7\xA4\xB9\r\n",
         jis, "\xC4\xC9\xB5\xAD\r\n"},
        {"Shift-JIS", "お知らせ〜−‖―¢£¬です\r\n"_sj, u"お知らせ\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2です", "追記\r\n"_sj},
    };
    StartServer();
    int n = 0;
    for (const Case& c : cases) {
        std::vector<QJsonObject> mails;
        SendBody("forms" + std::to_string(n++) + ".txt", c.bytes, QStringLiteral(u"記号のお知らせ"), mails);
        if (HasFatalFailure())
            return;
        for (std::size_t k = 0; k < mails.size(); ++k) {
            const QString to = mails[k][u"to"].toString();
            const QJsonArray parts = mails[k][u"parts"].toArray();
            ASSERT_EQ(parts.size(), 1) << c.name << " to " << to.toStdString();
            const QString text = parts[0].toObject()[u"text"].toString().trimmed();
            const bool utf8 = to.endsWith(u"softbank.ne.jp");
            EXPECT_EQ(parts[0].toObject()[u"charset"].toString().toLower().toStdString(), utf8 ? "utf-8" : "iso-2022-jp")
                << c.name << " to " << to.toStdString();
            EXPECT_EQ(text.toStdString(), QString::fromUtf16(utf8 ? c.utf8Receives : jis).toStdString())
                << c.name << " to " << to.toStdString();
        }

        // Edited and saved, the file keeps its forms.
        Area().TextEditor()->SetText(Area().TextEditor()->GetText() + "追記\r\n"_sj);
        Area().TextEditor()->SetModify(true);
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody)) << c.name;
        EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(chosen)), c.bytes + c.added) << c.name;
    }
}

// A mail is put together from texts that each write 〜 − ‖ — ¢ £ ¬ in their own forms: the
// body file, the signatures, the project's signature file and the subject as typed. A UTF-8
// (SoftBank) recipient gets each in the forms of the text it came from, in text and HTML
// mails; ISO-2022-JP recipients get JIS X 0208's characters throughout, as before.
TEST_F(BodyFilesWindowTest, EachTextKeepsItsOwnFormsOfTheTildeDashesAndSigns)
{
    const std::string jisUtf8 = "\u301C\u2212\u2016\u2014\u00A2\u00A3\u00AC";
    const std::string windowsUtf8 = "\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2";
    const std::string cp932 = "〜−‖―¢£¬"_sj;
    struct Case {
        const char* name;
        const char* extension;
        std::string body;                          // the body file, its signatures in keywords
        QString subject;                           // as typed
        std::string sign1, sign2, signFile;        // sign0.txt, sign1.txt, the project's file
        QString utf8Subject;                       // what SoftBank reads
        std::vector<std::string> utf8Pieces;       // in SoftBank's text part or HTML part, in order
    };
    const Case cases[] = {
        {"JIS body, signatures of both forms, JIS subject", ".txt",
         "本文" + jisUtf8 + "\r\n<SIGN1><SIGN2><SIGNP>\r\n", QString::fromStdString("件名" + jisUtf8),
         "一\r\n一"_sj + cp932 + "\r\n", "二\r\n二" + jisUtf8 + "\r\n", "三" + windowsUtf8 + "\r\n",
         QString::fromStdString("件名" + jisUtf8),
         {"本文" + jisUtf8 + "\n一" + windowsUtf8 + "\n二" + jisUtf8 + "\n三" + windowsUtf8}},
        {"a body holding 〜 alone, JIS signatures, Windows' subject", ".txt",
         "本文\u301C\r\n<SIGN2><SIGNP>\r\n", QString::fromStdString("件名" + windowsUtf8),
         "一\r\n一"_sj + cp932 + "\r\n", "二\r\n二" + jisUtf8 + "\r\n", "三" + jisUtf8 + "\r\n",
         QString::fromStdString("件名" + windowsUtf8),
         {"本文\u301C\n二" + jisUtf8 + "\n三" + jisUtf8}},
        {"Shift-JIS body, JIS subject", ".txt", "本文"_sj + cp932 + "\r\n<SIGN2>\r\n",
         QString::fromStdString("件名\u301C"), "", "二\r\n二" + jisUtf8 + "\r\n", "",
         QString::fromStdString("件名\u301C"), {"本文" + windowsUtf8 + "\n二" + jisUtf8}},
        {"HTML body in JIS forms, a Windows signature", ".htm",
         std::string(kDoctype) + "\n<HTML><BODY>\n<div>本文" + jisUtf8 + "</div>\n<div>&lt;SIGN1&gt;</div>\n</BODY></HTML>\n",
         QString::fromStdString("件名" + jisUtf8), "一\r\n一"_sj + cp932 + "\r\n", "", "",
         QString::fromStdString("件名" + jisUtf8), {"本文" + jisUtf8, "一" + windowsUtf8}},
    };
    const std::string signFile = StartServerWithProjectSignFile();
    const std::string mailRoot = window->State().m_paths.m_mailRoot;
    int n = 0;
    for (const Case& c : cases) {
        test::WriteFileBytes(Cp932ToUtf8(SignatureFilePath(mailRoot, 0)), c.sign1);
        test::WriteFileBytes(Cp932ToUtf8(SignatureFilePath(mailRoot, 1)), c.sign2);
        test::WriteFileBytes(Cp932ToUtf8(signFile), c.signFile);
        std::vector<QJsonObject> mails;
        SendBody("own-forms" + std::to_string(n++) + c.extension, c.body, c.subject, mails);
        if (HasFatalFailure())
            return;
        // The part the pieces are in: the HTML part of an HTML mail, else the text.
        ExpectForms(c.name, mails, c.utf8Subject.toStdString(), c.utf8Pieces, c.extension != std::string(".txt"));
    }

    // The subject stays with its body as it was typed, each character in its own form: saved,
    // another body opened, and this one again.
    const std::string typed = "件名\u301C\uFF0D";
    const std::string first = JoinPath(test::DataFolder(), "Text", "own-forms0.txt");
    chosen = first;
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    Area().SubjectField()->setText(QString::fromStdString(typed));
    Area().SubjectField()->setModified(true);
    ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
    chosen = JoinPath(test::DataFolder(), "Text", "own-forms1.txt");
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    Area().SubjectField()->setText(QStringLiteral(u"別の件名"));
    chosen = first;
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    ASSERT_EQ(Area().CurrentPath(), first);
    EXPECT_EQ(Area().SubjectField()->text().toStdString(), typed);
}

// One piece holding both forms of one of 〜 − ‖ — ¢ £ ¬ (the body file, a signature, the
// project's signature file, the subject as typed) reaches a UTF-8 (SoftBank) recipient with each
// occurrence in its own form, also after an edit of the body saved and sent again; ISO-2022-JP
// recipients get JIS X 0208's characters as before.
TEST_F(BodyFilesWindowTest, EachOccurrenceKeepsItsFormWithinOnePiece)
{
    const std::string line = "〜～−－‖∥¢￠";
    const std::string other = "￢¬￡£―—";
    struct Case {
        const char* name;
        const char* extension;
        std::string body, sign1, signFile;
        std::string subject;
        std::vector<std::string> utf8Pieces;   // in SoftBank's text part or HTML part, in order
    };
    const Case cases[] = {
        {"the issue's line in every piece", ".txt", "本文" + line + "\r\n<SIGN1><SIGNP>\r\n", "一\r\n一" + line + "\r\n",
         "三" + line + "\r\n", "件名" + line, {"本文" + line + "\n一" + line + "\n三" + line}},
        {"the other three, Windows' forms first, LF lines", ".txt", "本文" + other + "\n<SIGN1>\n<SIGNP>\n",
         "一\n一" + other + line + "\n", "三" + line + other + "\n", "件名" + other + line,
         {"本文" + other + "\n一" + other + line + "\n\n三" + line + other}},
        {"an HTML body", ".htm",
         std::string(kDoctype) + "\n<HTML><BODY>\n<div>本文" + line + "</div>\n<div>&lt;SIGN1&gt;" + other +
             "</div>\n</BODY></HTML>\n",
         "一\r\n一" + other + "\r\n", "", "件名" + line, {"本文" + line, "一" + other, other}},
    };
    const std::string signFile = StartServerWithProjectSignFile();
    const std::string mailRoot = window->State().m_paths.m_mailRoot;
    int n = 0;
    for (const Case& c : cases) {
        test::WriteFileBytes(Cp932ToUtf8(SignatureFilePath(mailRoot, 0)), c.sign1);
        test::WriteFileBytes(Cp932ToUtf8(signFile), c.signFile);
        std::vector<QJsonObject> mails;
        SendBody("each-form" + std::to_string(n++) + c.extension, c.body, QString::fromStdString(c.subject), mails);
        if (HasFatalFailure())
            return;
        ExpectForms(c.name, mails, c.subject, c.utf8Pieces, c.extension != std::string(".txt"));
    }

    // Typed into the first body: what the body held keeps its forms, in the file saved and in
    // the mail; the typed 〜 takes Windows' form, as the file holds 〜 in both.
    chosen = JoinPath(test::DataFolder(), "Text", "each-form0.txt");
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    CEditEdit* editor = Area().TextEditor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(2);   // after 本文
    editor->setTextCursor(cursor);
    editor->insertPlainText(QStringLiteral(u"です〜"));
    ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(chosen)), "本文です～" + line + "\r\n<SIGN1><SIGNP>\r\n");
    test::WriteFileBytes(Cp932ToUtf8(SignatureFilePath(mailRoot, 0)), cases[0].sign1);
    test::WriteFileBytes(Cp932ToUtf8(signFile), cases[0].signFile);
    std::vector<QJsonObject> mails;
    SendLoaded("after an edit", QString::fromStdString(cases[0].subject), mails);
    ASSERT_FALSE(HasFatalFailure());
    ExpectForms("after an edit", mails, cases[0].subject, {"本文です～" + line + "\n一" + line + "\n三" + line}, false);

    // The subject saved with its body and opened again is as it was typed.
    ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
    chosen = JoinPath(test::DataFolder(), "Text", "each-form1.txt");
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    chosen = JoinPath(test::DataFolder(), "Text", "each-form0.txt");
    ASSERT_TRUE(Dispatch(kCmdLoadBodyFile));
    EXPECT_EQ(Area().SubjectField()->text().toStdString(), cases[0].subject);
}

TEST_F(BodyFilesWindowTest, SettingsOkLeavesUnchangedSignatureFilesAlone)
{
    const std::string mailRoot = window->State().m_paths.m_mailRoot;
    const std::string rounds[2][3] = {
        {"名前\n本文\n二行目"_sj, "雪\n☃の署名\n", "\xEF\xBB\xBF名前\r\n本文\r\n"},
        {"EUC\xA4\xCE\xBD\xF0\xCC\xBE\n--\n\xB9\xE2\xB6\xB6 \xB2\xD6\xBB\xD2\n", "Name\r\n", "署名\r\n本文\r\n"_sj},
    };
    for (const auto& files : rounds) {
        ino_t before[3];
        for (int n = 0; n < 3; ++n) {
            test::WriteFileBytes(Cp932ToUtf8(SignatureFilePath(mailRoot, n)), files[n]);
            before[n] = InodeOf(SignatureFilePath(mailRoot, n));
        }
        bool ran = false;
        window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
            ran = true;
            // The signature page only looked at, as a user checks the signatures.
            EXPECT_TRUE(dlg.SelectPage(kPageSignature));
            dlg.ControlAs<QPushButton>(CSetupDlg::kIdOk)->click();
            return dlg.result();
        });
        ASSERT_TRUE(Dispatch(kCmdSettings));
        ASSERT_TRUE(ran);
        for (int n = 0; n < 3; ++n) {
            const std::string path = SignatureFilePath(mailRoot, n);
            EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(path)), files[n]) << "sign" << n << ".txt";
            EXPECT_EQ(InodeOf(path), before[n]) << "sign" << n << ".txt was written";
        }
    }
}

// A signature of half-width katakana and ASCII alone, typed in 設定 → 署名: its file is Shift-JIS
// whose bytes the rule alone takes for EUC-JP kanji. After a restart of the program the
// broadcast's five recipients, ISO-2022-JP and UTF-8 alike, read it as it was typed.
TEST_F(BodyFilesWindowTest, ASignatureTypedInTheSettingsReachesEveryRecipientAsTypedAfterARestart)
{
    StartServer();
    const std::string mailRoot = window->State().m_paths.m_mailRoot;
    window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
        EXPECT_TRUE(dlg.SelectPage(kPageSignature));
        CSettingsPage* page = dlg.Page(kPageSignature);
        page->ControlAs<QLineEdit>(CFormat::kIdName[0])->setText(QStringLiteral(u"Sign"));
        page->ControlAs<QPlainTextEdit>(CFormat::kIdText[0])
            ->setPlainText(QStringLiteral(u"N:ﾎﾁｷｽ ｴｱﾎﾟｰﾄ\nTEL 045-4212-1843"));
        dlg.ControlAs<QPushButton>(CSetupDlg::kIdOk)->click();
        return dlg.result();
    });
    ASSERT_TRUE(Dispatch(kCmdSettings));
    ASSERT_EQ(test::ReadFileBytes(Cp932ToUtf8(SignatureFilePath(mailRoot, 0))),
              "Sign\r\nN:ﾎﾁｷｽ ｴｱﾎﾟｰﾄ\r\nTEL 045-4212-1843"_sj);

    // The program started again, over the same data folder.
    window.reset();
    window = std::make_unique<CMain>();
    StartShown();
    GiveTheRecipients();
    commands = BodyCommandsOf(*window);
    ASSERT_NE(commands, nullptr);
    commands->Dialogs().chooseFile = [this](const std::string&, const std::string&, const std::string&) {
        return chosen;
    };

    std::vector<QJsonObject> mails;
    SendBody("signed.txt", "お知らせです。\r\n<SIGN1>"_sj, QStringLiteral(u"お知らせ"), mails);
    ASSERT_EQ(mails.size(), 5u);
    for (const QJsonObject& mail : mails) {
        const QString to = mail[u"to"].toString();
        QString text = mail[u"parts"].toArray()[0].toObject()[u"text"].toString().remove(u'\r');
        while (text.endsWith(u'\n'))
            text.chop(1);
        // Half-width katakana go out in their full-width forms, to ISO-2022-JP and UTF-8 alike.
        const QString expected = QStringLiteral(u"お知らせです。\nN:ホチキス エアポート\nTEL 045-4212-1843");
        EXPECT_EQ(text.toStdString(), expected.toStdString()) << to.toStdString();
    }
}

} // namespace
} // namespace brl
