// Files the user did not change, saved from the real main window: every kind of body file
// overwritten without an edit, and the signature files after 設定 → OK, keep their bytes and
// are not written at all; an edited file keeps its line ends.
#include "app/ui/main_window_send.h"

#include "addrlist/address_list_model.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_body_commands.h"
#include "app/ui/main_window_lists.h"
#include "app/ui/send_command.h"
#include "app/ui/settings_dialog.h"
#include "compose/ui/body_area.h"
#include "compose/ui/edit_edit.h"
#include "core/signature_files.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/app/app_test_util.h"
#include "tests/app/main_window_test_util.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brl {
namespace {

using test::WaitFor;

// Inode number of the file at a CP932 path, or 0 when stat fails. The path goes to UTF-8 first, as
// the file system calls here take it. The tests compare the number before and after a save: a new
// file renamed over the old one has another inode even when its bytes are the same.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return stat(Cp932ToUtf8(path).c_str(), &st) == 0 ? st.st_ino : 0;
}

class UnchangedFilesTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The first slot's list must be idle and hold rows before a test sends commands; idle
        // alone would also accept a list that has no rows yet.
        StartShown();
        AddressListModel& list = window->State().m_slotLists[0];
        ASSERT_TRUE(WaitFor([&] { return list.LoadState.load() == kLoadIdle && list.GetItemCount() > 0; }));
        commands = BodyCommandsOf(*window);
        ASSERT_NE(commands, nullptr);
        // Stands in for the file dialog. It reads chosen at the time of the call, so a test sets
        // chosen first and then dispatches the load command.
        commands->Dialogs().chooseFile = [this](const std::string&, const std::string&, const std::string&) {
            return chosen;
        };
    }

    bool Dispatch(int id) { return window->Router().DispatchCommand(id); }
    BodyArea& Area() { return window->Body()->Area(); }

    MainWindowBodyCommands* commands = nullptr;
    // CP932 path the chooser returns; it is converted with Cp932ToUtf8 wherever the test itself
    // touches the file.
    std::string chosen;
};

const char kDoctype[] = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";

TEST_F(UnchangedFilesTest, BodiesOverwrittenWithoutAnEditKeepTheirBytes)
{
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes;
    };
    // A std::string, so that + can join it to the literals below.
    const std::string doctype = kDoctype;
    // Literals with _sj are CP932 bytes, plain ones UTF-8. The suffix covers a whole run of
    // adjacent literals, and the doctype is ASCII, so it fits in front of either encoding.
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
        // Each case gets its own file, from kept0.txt to kept9.html, so no case sees the inode or
        // bytes of another.
        chosen = JoinPath(test::DataFolder(), "Text", "kept" + std::to_string(n++) + c.extension);
        test::WriteFileBytes(Cp932ToUtf8(chosen), c.bytes);
        ASSERT_TRUE(Dispatch(kCmdLoadBodyFile)) << c.name;
        ASSERT_EQ(Area().CurrentPath(), chosen) << c.name;
        const ino_t before = InodeOf(chosen);
        // Drops whatever the load reported, so that messages[0] below is the question of the
        // overwrite.
        capture.messages.clear();
        ASSERT_TRUE(Dispatch(kCmdOverwriteBody)) << c.name;
        ASSERT_FALSE(capture.messages.empty()) << c.name;
        EXPECT_EQ(capture.messages[0].text, "上書き保存しますか？"_sj) << c.name;
        // The question is the only message: the save adds no notice about the encoding or
        // characters.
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
    // The editor is given CP932 text with CR LF, while the file on disk is UTF-8 with LF.
    Area().TextEditor()->SetText("拝啓\r\n田中様\r\n"_sj);
    // The text was set by the program and not typed, so the test marks the body as edited itself.
    Area().TextEditor()->SetModify(true);
    ASSERT_TRUE(Dispatch(kCmdOverwriteBody));
    // Both the file's encoding and its line ends come back: 田中様 is expected in UTF-8, and each CR
    // LF of the editor as a single LF.
    EXPECT_EQ(test::ReadFileBytes(Cp932ToUtf8(chosen)), "拝啓\n田中様\n");
}

TEST_F(UnchangedFilesTest, SettingsOkLeavesUnchangedSignatureFilesAlone)
{
    const std::string mailRoot = window->State().m_paths.m_mailRoot;
    // Each round fills the three signature files with a different mix of encodings, line ends and
    // a missing last line end; the column is the file's number.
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
        // Proves that the dialog was opened and confirmed. Without it, a settings command that did
        // nothing would pass, since the files would be unchanged then too.
        bool ran = false;
        // Set again in each round, because the runner holds a reference to that round's ran.
        window->Send()->SetSettingsDialogRunner([&](CSetupDlg& dlg) {
            ran = true;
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

} // namespace
} // namespace brl
