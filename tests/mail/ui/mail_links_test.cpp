// What a followed link of a shown mail may do: web and mail addresses leave the program only
// after the user saw them and agreed; a file link opens a saved attachment the way the
// attachment dialog does and nothing else; other schemes are refused.
#include "mail/ui/mail_web_view.h"

#include "controls/ui/desktop_open.h"
#include "core/file_helpers.h"
#include "mail/view_folders.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace brl {
namespace {

// Runs OpenMailLink on links of several kinds and checks two results: which URLs reach the opener
// and what message text is shown. SetUp points the data folder into a temporary home and creates
// Mail/Attf below it, so the attachments of a test are real files. The opener set there only
// records URLs in a list, and the message capture supplies the user's answer. Both tests walk a
// table and clear the two records before each case, so that a case sees only its own effects.
class MailLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: the next line builds the attachment folder from GetDataFolderPath().
        SetDataFolderPath(JoinPath(home.DataHome(), "Mardolin", "Brelvane"));
        attf = JoinPath(GetDataFolderPath(), "Mail", "Attf");
        ASSERT_TRUE(CreateDirectories(attf));
        SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        });
    }
    void TearDown() override
    {
        // The opener from SetUp holds a pointer to this fixture, so it must be dropped before the
        // fixture is destroyed.
        SetUrlOpener({});
        SetDataFolderPath("");
    }

    QUrl Attachment(const std::string& name, const std::string& bytes)
    {
        const std::string path = JoinPath(attf, name);
        test::WriteFileBytes(path, bytes);
        return QUrl::fromLocalFile(QString::fromStdString(path));
    }

    // Gives an empty text when nothing was shown, which is what the second test expects of a link
    // that opens.
    std::string LastMessage() const { return capture.messages.empty() ? "" : capture.messages.back().text; }

    test::TempHome home;
    test::MessageCapture capture;
    std::string attf;
    std::vector<std::string> opened;
};

TEST_F(MailLinksTest, WebAndMailAddressesLeaveOnlyOnceTheUserAgreed)
{
    struct Case {
        const char* url;
        int answer;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.jp/a?b=1", IDOK, true},
        {"http://example.jp/", IDCANCEL, false},
        {"mailto:taro@example.jp", IDOK, true},
    };
    for (const Case& c : cases) {
        opened.clear();
        capture.messages.clear();
        capture.answer = c.answer;
        OpenMailLink(QUrl(QString::fromLatin1(c.url)));
        // Stops the test on failure, because back() below needs a message to be there.
        ASSERT_EQ(capture.messages.size(), 1u) << c.url;
        EXPECT_NE(LastMessage().find(c.url), std::string::npos) << LastMessage();
        EXPECT_EQ(capture.messages.back().flags, MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    }
}

TEST_F(MailLinksTest, FileLinksOpenOnlySavedAttachmentsThatTheDesktopWouldNotRun)
{
    const QUrl photo = Attachment("photo.txt", "a photo");
    const QUrl entry = Attachment("invoice.desktop", "[Desktop Entry]\nExec=xterm\n");
    // The same content as the entry above but no extension, so a check of the name alone would
    // miss it.
    const QUrl hidden = Attachment("invoice", "[Desktop Entry]\nExec=xterm\n");
    const QUrl blanks = Attachment("run.desktop ", "text");
    // A link inside the folder that leads out of it counts where it leads.
    ASSERT_EQ(::symlink("/usr/bin/env", JoinPath(attf, "env.txt").c_str()), 0);
    // The name lies in Attf but resolves to /usr/bin/env, so the link is refused; the message
    // still gives the path in Attf, not the target.
    const QUrl outside = QUrl::fromLocalFile(QString::fromStdString(JoinPath(attf, "env.txt")));
    // A viewer's files are in a folder of its own inside Attf; a folder below that is no
    // view's.
    const std::string view = ReserveViewFolder();
    ASSERT_TRUE(MakeReservedViewFolder(view));
    test::WriteFileBytes(JoinPath(view, "report.txt"), "a report");
    const QUrl viewFile = QUrl::fromLocalFile(ToQString(JoinPath(view, "report.txt")));
    // Same file name and content as the accepted view file, so only the extra folder level can
    // cause the refusal.
    const std::string deeper = JoinPath(view, "inner", "report.txt");
    ASSERT_TRUE(CreateDirectories(JoinPath(view, "inner")));
    test::WriteFileBytes(deeper, "a report");

    struct Case {
        QUrl url;
        bool opens;
        std::string message;
    };
    // The last part of a refusal depends on its reason: the bare file name for a file that could
    // be run, the full path for one that is no attachment, the whole URL for another scheme.
    const Case cases[] = {
        {photo, true, ""},
        {viewFile, true, ""},
        {QUrl::fromLocalFile(ToQString(deeper)), false, "添付ファイル以外のファイルへのリンクは開きません。\n\n"_sj + deeper},
        {entry, false, "このファイルは実行できるファイルのため開きません。保存してから確認してください。\n\ninvoice.desktop"_sj},
        {hidden, false, "このファイルは実行できるファイルのため開きません。保存してから確認してください。\n\ninvoice"_sj},
        {blanks, false, "このファイルは実行できるファイルのため開きません。保存してから確認してください。\n\nrun.desktop "_sj},
        {QUrl(QStringLiteral("file:///usr/bin/xterm")), false, "添付ファイル以外のファイルへのリンクは開きません。\n\n/usr/bin/xterm"_sj},
        {outside, false, "添付ファイル以外のファイルへのリンクは開きません。\n\n"_sj + JoinPath(attf, "env.txt")},
        {QUrl::fromLocalFile(QString::fromStdString(attf)), false, "添付ファイル以外のファイルへのリンクは開きません。\n\n"_sj + attf},
        {QUrl(QStringLiteral("javascript:alert(1)")), false, "このリンクは開けません。\n\njavascript:alert(1)"_sj},
        {QUrl(QStringLiteral("smb://host/share/x.exe")), false, "このリンクは開けません。\n\nsmb://host/share/x.exe"_sj},
    };
    for (const Case& c : cases) {
        opened.clear();
        capture.messages.clear();
        OpenMailLink(c.url);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url.toString().toStdString();
        EXPECT_EQ(LastMessage(), c.message) << c.url.toString().toStdString();
    }
}

} // namespace
} // namespace brl
