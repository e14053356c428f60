// Every kind of line file the program writes reads back whole, however long a line it wrote.
#include "addrlist/cond_file.h"
#include "app/search_history.h"
#include "compose/body_files.h"
#include "compose/send_job.h"
#include "core/settings.h"
#include "core/signature_files.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "project/list_custom.h"
#include "send/reservations.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// About 100 kB of a path-like text whose double-byte characters end in '\' and '|' (表, ポ),
// so that a reader which cut it anywhere, or at such a second byte, shows.
std::string LongValue()
{
    // No CR or LF is in the start or the repeated piece, so a line-based reader can take the whole
    // value as one line.
    std::string value = "/home/user";
    // The size is tested before each append, so the result ends on a whole piece and never inside
    // a double-byte character. The start is 10 bytes and a piece 13 in Shift-JIS, so 7877 rounds
    // give 102411 bytes, just over the 102400 asked for.
    while (value.size() < 100 * 1024)
        value += "/表ポ資料 a|b"_sj;
    return value;
}

struct Kind {
    // Also the name of the kind's folder under the temporary home, so it must be unique and usable
    // as a file name.
    const char* name;
    // Writes `value` through the program's writer of that file, reads the file back and
    // returns the value as read; checks itself that what the file holds after the line reads too.
    std::function<std::string(const std::string& value, const std::string& folder)> roundTrip;
};

} // namespace

// One long value goes through each kind's roundTrip in turn. Mismatches are noted with EXPECT, so
// a kind that fails does not keep the later ones from running.
TEST(WrittenLines, ALineOfAHundredKilobytesReadsBackWholeInEveryFileKind)
{
    const std::vector<Kind> kinds = {
        {"reservation file",
         [](const std::string& value, const std::string&) {
             // Format and parse work on text in memory here, so the folder goes unused.
             CReservationTable table;
             table.Project[0] = "p";
             table.Textf[0] = value;
             table.Infof[0] = "/d/Timer/I0000.txt";
             CReservationTable back;
             ParseReservationSlot(FormatReservationSlot(table, 0), back, 0);
             EXPECT_EQ(back.Infof[0], table.Infof[0]);
             return back.Textf[0];
         }},
        {"body control file",
         [](const std::string& value, const std::string& folder) {
             // The attachments come first in this file and an unknown line ends its reading. If
             // the long line were cut, its remainder would hide the subject and priority checked
             // below.
             CSendJob job;
             job.m_attf = value;
             job.m_subject = "件名"_sj;
             job.m_priority = 2;
             // EXPECT, not ASSERT: a failed ASSERT returns without a value, which does not compile
             // in a lambda that returns a string.
             EXPECT_TRUE(WriteBodyControlFile(folder + "/ctl", job));
             CSendJob back;
             EXPECT_TRUE(ReadBodyControlFile(folder + "/ctl", back));
             EXPECT_EQ(back.m_subject, job.m_subject);
             EXPECT_EQ(back.m_priority, 2);
             return back.m_attf;
         }},
        {"body history",
         [](const std::string& value, const std::string& folder) {
             EXPECT_TRUE(brl::WriteBodyHistory(folder, {value, "/d/Text/b.txt"}));
             std::vector<std::string> back;
             EXPECT_TRUE(brl::ReadBodyHistory(folder, back));
             EXPECT_TRUE(back == (std::vector<std::string>{value, "/d/Text/b.txt"}));
             // front() on an empty vector is undefined, so a failed read gives an empty string,
             // which the size check in the loop then reports.
             return back.empty() ? std::string() : back.front();
         }},
        {"settings",
         [](const std::string& value, const std::string&) {
             brl::MainSettings settings;
             brl::ServerTable servers;
             settings.m_goDir = value;
             settings.m_interval = 42;
             brl::MainSettings back;
             brl::ServerTable backServers;
             int runState = 0;
             brl::ParseIniText(brl::FormatIniText(settings, servers, true), back, backServers, runState);
             EXPECT_EQ(back.m_interval, 42);
             return back.m_goDir;
         }},
        {"signature",
         [](const std::string& value, const std::string& folder) {
             CSignatureSet set;
             set.m_signs[1].m_name = "署名"_sj;
             // The long value is only the first line of the signature; the second shows that
             // reading goes on in the right place after it.
             set.m_signs[1].m_text = value + "\r\n" + "二行目\r\n"_sj;
             EXPECT_TRUE(ReadWriteSignatures(1, set, folder));
             CSignatureSet back;
             EXPECT_TRUE(ReadWriteSignatures(0, back, folder));
             EXPECT_TRUE(back.m_signs[1].m_text == set.m_signs[1].m_text);
             const std::string& text = back.m_signs[1].m_text;
             // The value holds no line break, so the first one found ends it. If none came back,
             // find gives npos and substr returns the whole text.
             return text.substr(0, text.find("\r\n"));
         }},
        {"list folder settings",
         [](const std::string& value, const std::string&) {
             brl::CListCustom custom;
             custom.m_server = value;
             custom.m_viewMode = 3;
             brl::CListCustom back;
             brl::ParseListCustomisation(brl::FormatListCustomisation(custom), back);
             EXPECT_EQ(back.m_viewMode, 3);
             return back.m_server;
         }},
        {"condition file",
         [](const std::string& value, const std::string& folder) {
             brl::ListConditionFile file;
             file.path = folder + "/cond.txt";
             file.Cell(0, 0) = {1, 0, 0, value};
             // A second cell, well away from the long one, must survive as well.
             file.Cell(4, 4) = {1, 1, 1, "a@example.jp"};
             EXPECT_EQ(file.WriteCondFile(1, {}, false), 1);
             brl::ListConditionFile back;
             back.path = file.path;
             EXPECT_EQ(back.ReadCondFile(false), brl::ListConditionFile::ReadStatus::Ok);
             EXPECT_EQ(back.Cell(4, 4).value, "a@example.jp");
             return back.Cell(0, 0).value;
         }},
        {"search history",
         [](const std::string& value, const std::string& folder) {
             brl::SearchHistory history;
             history.words = {value, "次"_sj};
             EXPECT_TRUE(brl::WriteSearchHistory(folder + "/hist.txt", history));
             const brl::SearchHistory back = brl::ReadSearchHistory(folder + "/hist.txt");
             // Comparing the whole list also catches a long word split into two entries.
             EXPECT_TRUE(back.words == history.words);
             return back.words.empty() ? std::string() : back.words.front();
         }},
    };
    brl::test::TempHome home;
    const std::string value = LongValue();
    for (const Kind& kind : kinds) {
        // Adds the kind's name to failures raised inside its lambda too.
        SCOPED_TRACE(kind.name);
        const std::string folder = home.Root() + "/" + kind.name;
        ASSERT_TRUE(brl::CreateDirectories(folder));
        const std::string back = kind.roundTrip(value, folder);
        EXPECT_EQ(back.size(), value.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 100 kB; the
        // sizes above tell a cut value from an altered one.
        EXPECT_TRUE(back == value);
    }
}
