// What the user is told when a save fails on a read-only file system or a full disk: the
// program's own text with the file and the system's reason in the locale's language, and the
// old file as it was. One table over the saves of the settings, the project settings, the
// signatures, a held item's body, the memo pad, the conditional extraction, file copies, the
// list's working copy, the CSV tool, the project wizard, and the writers whose windows word the message from what
// they report (domain lists, web search choices, reservations, folder-list items, registry).
#include "addrlist/cond_file.h"
#include "addrlist/csv_loader.h"
#include "addrlist/csv_tool.h"
#include "addrlist/folder_item_files.h"
#include "core/file_helpers.h"
#include "core/settings.h"
#include "core/signature_files.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "project/memo_pad.h"
#include "project/project_file.h"
#include "project/project_wizard.h"
#include "readmail/reg_import.h"
#include "send/reservations.h"
#include "store/mail_item_file.h"
#include "webdir/web_keywords.h"
#include "tests/addrlist/addrlist_test_util.h"
#include "tests/support/failing_folders.h"
#include "tests/support/locale_env.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace brl {
namespace {

// The list id that WriteHeldItem passes on when it writes the item.
constexpr int kHeldList = 1038;

// For one case the order is prepare, save, kept. The last two run in one probe callback, so kept
// sees the folder just as the failed save left it. The test calls file afterwards with the folder
// the probe reports.
struct SaveCase {
    const char* name;
    // The files a failed save must leave as they are, written while the folder takes files.
    std::function<void(const std::string& folder)> prepare;
    // Runs the save and gives back every message it showed or returned.
    std::function<std::string(const std::string& folder)> save;
    // The file the message must name.
    std::function<std::string(const std::string& folder)> file;
    // Whether what `prepare` wrote is still there, whole.
    std::function<bool(const std::string& folder)> kept;
    // An empty new file needs no room: a full disk takes it.
    bool fitsOnAFullDisk = false;
};

std::string Shown(const test::MessageCapture& capture)
{
    // Messages are joined with 0x1e, while the test sets off its verdict with 0x1f, so the two
    // levels can't be confused. Order matters: the test wants the joined text to end with the
    // system's reason, so the failure must be the last message. No message gives an empty string,
    // which fails the checks.
    std::string all;
    for (const test::CapturedMessage& m : capture.messages)
        all += (all.empty() ? "" : "\x1e") + m.text;
    return all;
}

std::string Bytes(const std::string& path)
{
    std::string bytes;
    // The marker makes an unreadable file differ from an empty one, so a comparison with the old
    // bytes fails instead of passing by chance.
    return ReadWholeFile(path, bytes) ? bytes : "<missing>";
}

// The item header of the held item lies beside the failing folder, which is its item folder.
std::string HeldItem(const std::string& folder)
{
    // Only Mail.txt lies inside the failing folder. A failed body save can therefore be told apart
    // from a header that no longer leads to the old body.
    return folder + ".txt";
}

// The text a window shows from a reported failure: the file and the reason under a headline.
std::string Reported(const FileFailure& failure)
{
    // The headline is a bare dash because the checks look only for the file name and for the
    // reason at the end.
    return SaveFailureText("-", failure);
}

DataFolderPaths TimerIn(const std::string& folder)
{
    // Only the timer folder is filled in. That is enough here because the reservation calls are
    // made with kTimerFolder.
    DataFolderPaths paths;
    paths.m_timerFolder = folder;
    return paths;
}

bool WriteHeldItem(const std::string& folder, const std::string& body)
{
    // Used both to lay down the old body and to attempt the new one. The cases ignore the returned
    // flag and judge by the captured messages and by what is on disk.
    CMailItem item;
    item.m_subject = "held";
    item.m_body = body;
    ItemWriteEnv env;
    env.mailRoot = "/no-mail-root";   // paths are written whole
    return WriteMailItemFile(HeldItem(folder), HeldItem(folder), item, kHeldList, env);
}

// Each table entry is run in failing folders, and the outcome comes back as one string: the
// messages, 0x1f, then "kept" or "lost". The test takes it apart and checks three things: the file
// is named, the text ends with the reason, and the old content is whole.
TEST(SaveFailures, EverySaveNamesTheFileAndTheSystemsReasonAndKeepsTheOldFile)
{
    test::TempHome home;
    std::filesystem::permissions(home.Root(), std::filesystem::perms(0755));
    // The source list and the registry text lie directly in the home root, outside the folder made
    // for a case, so these inputs are not among the files a failing save touches.
    const std::string source = home.Root() + "/source.csv";
    test::WriteFileBytes(source, "a@example.jp,A\r\n");
    const std::string regFile = home.Root() + "/import.reg";
    test::WriteFileBytes(regFile, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n\"Name\"=\"v\"\r\n");
    // The lambdas in the table hold this string and the two input paths by reference, so all three
    // must be declared before the table and outlive it.
    const std::string oldText = "old\r\n";
    // memo000.txt titled and holding "old".
    const auto oldMemo = [](const std::string& f) {
        // An empty file name asks SaveMemo for a new memo, and in an empty folder that becomes
        // memo000.txt.
        std::string file;
        SaveMemo(f, "old", file, true);
    };
    const auto memoKept = [](const std::string& f) {
        std::string text;
        // Title and text are both compared, because the rename case could damage the one and the
        // rewrite cases the other.
        return ReadMemoRow(f + "/memo000.txt", 0).title == "old" && ReadMemoText(f + "/memo000.txt", text) && text == "old";
    };

    const std::vector<SaveCase> cases = {
        {"settings",
         [&](const std::string& f) { WriteFileAtomic(f + "/Ini.txt", oldText); },
         [](const std::string& f) {
             // The capture has to exist before the save runs, since it collects what the save
             // shows. The other cases that use one follow the same order.
             test::MessageCapture capture;
             MainSettings settings;
             ServerTable servers{};
             SaveSettings(f, settings, servers);
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/Ini.txt"; },
         [&](const std::string& f) { return Bytes(f + "/Ini.txt") == oldText; }},
        {"project settings",
         [&](const std::string& f) {
             WriteFileAtomic(f + "/Inifile.txt", oldText);
             // The project's own folder is made beforehand, so a per-project settings file exists
             // that must survive too. The message has to name the main Inifile.txt, but kept
             // demands the old bytes in both files.
             CreateDirectories(f + "/Project/P");
             WriteFileAtomic(f + "/Project/P/Inifile.txt", oldText);
         },
         [](const std::string& f) {
             test::MessageCapture capture;
             auto projects = std::make_unique<ProjectTable>();
             // The name in slot 0 matches the prepared folder Project/P, which ties the table to
             // the second old file.
             projects->m_projects[0].m_name = "P";
             projects->m_lastProj = "P";
             SaveProjects(f, *projects);
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/Inifile.txt"; },
         [&](const std::string& f) {
             return Bytes(f + "/Inifile.txt") == oldText && Bytes(f + "/Project/P/Inifile.txt") == oldText;
         }},
        {"signatures",
         [&](const std::string& f) { WriteFileAtomic(SignatureFilePath(f, 0), oldText); },
         [](const std::string& f) {
             test::MessageCapture capture;
             CSignatureSet set;
             set.m_signs[0].m_name = "name";
             set.m_signs[0].m_text = "text";
             // The first argument 1 selects writing. Slot 0 of the set goes to the file that
             // SignatureFilePath gives for index 0, the one prepared above.
             ReadWriteSignatures(1, set, f);
             return Shown(capture);
         },
         [](const std::string& f) { return SignatureFilePath(f, 0); },
         [&](const std::string& f) { return Bytes(SignatureFilePath(f, 0)) == oldText; }},
        {"held item body",
         [](const std::string& f) { WriteHeldItem(f, "old body"); },
         [](const std::string& f) {
             test::MessageCapture capture(IDNO);   // no retry
             WriteHeldItem(f, "new body");
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/Mail.txt"; },
         [](const std::string& f) {
             // The item keeps its body: the header still leads to it.
             CMailItem item;
             ReadMailItemFile(HeldItem(f), item);
             // Two views of the same body: the bytes on disk, and the item read through its
             // header. A header changed to point elsewhere would pass the first check and fail the
             // second.
             return Bytes(f + "/Mail.txt") == "old body" && item.m_body == "old body";
         }},
        {"new memo",
         oldMemo,
         [](const std::string& f) {
             test::MessageCapture capture;
             // The name is left empty for a new memo. memo000.txt is already taken, so the message
             // must speak of memo001.txt.
             std::string file;
             SaveMemo(f, "new", file, false);
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/memo001.txt"; },
         memoKept},
        {"memo rewritten",
         oldMemo,
         [](const std::string& f) {
             test::MessageCapture capture;
             // A filled-in name makes SaveMemo rewrite that memo, so the failure must name
             // memo000.txt and not a new number.
             std::string file = f + "/memo000.txt";
             SaveMemo(f, "changed", file, false);
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/memo000.txt"; },
         memoKept},
        {"memo title",
         oldMemo,
         [](const std::string& f) {
             test::MessageCapture capture;
             RenameMemo(f + "/memo000.txt", "title");
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/memo000.txt"; },
         memoKept},
        {"cond.txt",
         [&](const std::string& f) { WriteFileAtomic(f + "/cond.txt", oldText); },
         [](const std::string& f) {
             test::MessageCapture capture;
             ListConditionFile cond;
             cond.path = f + "/cond.txt";
             // The path was set on the object before this call, and cond.txt there already holds
             // the old text.
             cond.WriteCondFile(1, {}, true);
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/cond.txt"; },
         [&](const std::string& f) { return Bytes(f + "/cond.txt") == oldText; }},
        {"copy over a file",
         [&](const std::string& f) { WriteFileAtomic(f + "/copy.csv", oldText); },
         [&](const std::string& f) {
             test::MessageCapture capture;   // OK to the overwrite question
             CopyFileWithConfirm(source, f + "/copy.csv");
             return Shown(capture);
         },
         [](const std::string& f) { return f + "/copy.csv"; },
         [&](const std::string& f) { return Bytes(f + "/copy.csv") == oldText; }},
        {"list's working copy",
         [&](const std::string& f) { WriteFileAtomic(f + "/list.csv", "b@example.jp,B\r\n"); },
         [](const std::string& f) {
             AddressListModel list;
             test::InitCsvSlot(list);
             list.ListFolder = f;
             CProject project = test::FreshProject(f + "/list.csv");
             std::string shown;
             // Loading the list is itself the save under test, because it writes the working copy
             // back.csv. The failure comes back in the warnings rather than as a shown message, so
             // they are joined with the same separator. The list itself, list.csv, must stay as it
             // was.
             for (const std::string& w : LoadAddressList(project.m_file, list, ',', project, kReadBaseList).warnings)
                 shown += (shown.empty() ? "" : "\x1e") + w;
             return shown;
         },
         [](const std::string& f) { return f + "/back.csv"; },
         [](const std::string& f) { return Bytes(f + "/list.csv") == "b@example.jp,B\r\n"; }},
        {"CSV tool output",
         [&](const std::string& f) { WriteFileAtomic(f + "/out.csv", oldText); },
         [&](const std::string& f) {
             std::string shown;
             CsvToolOptions options;
             options.outputFile = f + "/out.csv";
             CsvToolReport report;
             // Yes to whatever the tool asks, so a question about the existing out.csv doesn't end
             // the run before the write is tried.
             report.ask = [](const std::string&, unsigned) { return true; };
             // The callback stores the texts in the order they arrive. It holds shown by
             // reference, which works because the run ends before the string is returned.
             report.message = [&](const std::string& text, unsigned, bool) {
                 shown += (shown.empty() ? "" : "\x1e") + text;
             };
             std::atomic<int> stop{kCsvToolNoStop};
             RunCsvTool({source}, options, stop, report);
             // The run ends with its closing word: only the failure counts here.
             const std::size_t last = shown.rfind('\x1e');
             // Cuts off the last message: "failure", 0x1e, "closing word" becomes "failure".
             // Otherwise the text would not end with the system's reason. A single message has no
             // separator and is returned whole.
             return last == std::string::npos ? shown : shown.substr(0, last);
         },
         [](const std::string& f) { return f + "/out.csv"; },
         [&](const std::string& f) { return Bytes(f + "/out.csv") == oldText; }},
        {"domain list",
         [&](const std::string& f) { WriteFileAtomic(f + "/CDdomain1.txt", oldText); },
         [](const std::string& f) {
             // This writer shows nothing itself. It fills in the failure, and Reported turns that
             // into the text a window would show.
             FileFailure failure;
             SaveCsvDomainFilter(f, {false, {"example.jp"}}, &failure);
             return Reported(failure);
         },
         [](const std::string& f) { return f + "/CDdomain1.txt"; },
         [&](const std::string& f) { return Bytes(f + "/CDdomain1.txt") == oldText; }},
        {"web search choices",
         [&](const std::string& f) { WriteFileAtomic(f + "/itownhist.txt", oldText); },
         [](const std::string& f) {
             FileFailure failure;
             WebSearchChoices choices;
             // One history word gives the save something to put into itownhist.txt, the file the
             // message must name.
             choices.history = {"word"};
             SaveWebSearchChoices(f, choices, &failure);
             return Reported(failure);
         },
         [](const std::string& f) { return f + "/itownhist.txt"; },
         [&](const std::string& f) { return Bytes(f + "/itownhist.txt") == oldText; }},
        {"reservations",
         [](const std::string& f) {
             CReservationTable table;
             table.Project[0] = "P";
             // One reservation is written with its count left alone; kept later expects that count
             // to be 0.
             table.Num = 1;
             WriteReservationFiles(TimerIn(f), kTimerFolder, table);
         },
         [](const std::string& f) {
             CReservationTable table;
             // The table is read back first, so the count is the only thing that differs from the
             // files. Had the write gone through, kept would read 9 instead of 0 and report a
             // loss.
             ReadReservationFiles(TimerIn(f), kTimerFolder, table);
             table.Count[0] = 9;
             FileFailure failure;
             WriteReservationFiles(TimerIn(f), kTimerFolder, table, &failure);
             return Reported(failure);
         },
         [](const std::string& f) { return f + "/Timer0000.txt"; },
         [](const std::string& f) {
             CReservationTable table;
             ReadReservationFiles(TimerIn(f), kTimerFolder, table);
             // Judged through the reader and not by bytes, so the old files must still parse as
             // one reservation.
             return table.Num == 1 && table.Count[0] == 0;
         }},
        {"folder list's mail item",
         [&](const std::string& f) { WriteFileAtomic(f + "/1.eml", "From: a@example.jp\r\nSubject: old\r\n\r\nbody\r\n"); },
         [](const std::string& f) {
             FileFailure failure;
             // Name, address and subject would all change. The whole file is compared afterwards,
             // so a half-rewritten header or a lost body shows up.
             RewriteMailItemFile(f + "/1.eml", "B", "b@example.jp", "new", &failure);
             return Reported(failure);
         },
         [](const std::string& f) { return f + "/1.eml"; },
         [](const std::string& f) { return Bytes(f + "/1.eml") == "From: a@example.jp\r\nSubject: old\r\n\r\nbody\r\n"; }},
        {"hand-made item",
         {},
         [](const std::string& f) {
             FileFailure failure;
             // There is no old file here, so nothing can be lost and kept is simply true. The
             // message is expected to name the folder and not a file in it.
             CreateHandMadeMailItem(f, "A", "a@example.jp", "s", 1, 0, &failure);
             return Reported(failure);
         },
         [](const std::string& f) { return f; },
         [](const std::string&) { return true; }},
        {"registry import",
         [&](const std::string& f) {
             // The registry file lies in the failing folder: <config>/Mardolin is a link to it.
             std::filesystem::create_directories(f + "-config");
             // This overload throws if the link already exists, so prepare must run only once for
             // a given folder name.
             std::filesystem::create_directory_symlink(f, f + "-config/Mardolin");
             // Written through the folder itself. The import reaches the same file through the
             // link, so its message names the path under -config while kept reads the direct one.
             WriteFileAtomic(f + "/registry.ini", oldText);
         },
         [&](const std::string& f) {
             ::setenv("XDG_CONFIG_HOME", (f + "-config").c_str(), 1);   // in the probe's process only
             // ImportRegFile hands its text back through this argument, so no capture is needed.
             std::string message;
             ImportRegFile(regFile, message);
             return message;
         },
         [](const std::string& f) { return f + "-config/Mardolin/registry.ini"; },
         [&](const std::string& f) { return Bytes(f + "/registry.ini") == oldText; }},
        {"wizard's new list",
         {},
         [](const std::string& f) { return CheckWizardListPage(false, kWizardListNew, f + "/new.csv"); },
         [](const std::string& f) { return f + "/new.csv"; },
         [](const std::string&) { return true; },
         true},
    };

    // Keyed by the cause names the probe reports. The texts are the Japanese system messages for a
    // read-only file system and a full device, held as UTF-8 and converted before comparing.
    const std::map<std::string, std::string> reasons = {{"read-only", "読み込み専用ファイルシステムです"},
                                                        {"full", "デバイスに空き領域がありません"}};
    test::ScopedLocale locale("ja_JP.UTF-8");
    // Without this locale on the machine the system would word its reasons in another language and
    // the reason checks would fail one by one, so the test stops here.
    ASSERT_TRUE(locale.Active());
    for (const SaveCase& c : cases) {
        const std::string base = home.Root() + "/" + c.name;
        std::filesystem::create_directories(base);
        std::string error;
        const std::vector<test::FolderFailure> results = test::ProbeFailingFolders(
            base,
            [&](const std::string& folder) {
                // The save gets a statement of its own because C++ doesn't fix the order in which
                // the operands of + are evaluated. In a single expression, kept could look at the
                // folder before the save had run.
                const std::string shown = c.save(folder);
                return shown + "\x1f" + (c.kept(folder) ? "kept" : "lost");
            },
            error, [&](const std::string& folder) {
                // Two cases have nothing to prepare and leave this function empty. Calling an
                // empty std::function throws.
                if (c.prepare)
                    c.prepare(folder);
            });
        // Fewer than four results means the probe could not set up its folders, and its error text
        // is then the useful part of the output.
        ASSERT_EQ(results.size(), 4u) << c.name << ": " << error;
        for (const test::FolderFailure& r : results) {
            // Causes without an expected text are left out, so two of the four results are judged
            // at most. The wizard's case also skips the full disk, where creating its empty list
            // succeeds.
            if (!reasons.count(r.cause) || (r.cause == "full" && c.fitsOnAFullDisk))
                continue;
            // Split at the last 0x1f, which is the one the callback added, so everything before it
            // counts as message text.
            const std::size_t split = r.result.rfind('\x1f');
            const std::string shown = r.result.substr(0, split);
            const std::string reason = Utf8ToCp932(reasons.at(r.cause));
            // Built from the folder the probe really used, which is not assumed to be the base
            // folder passed in.
            const std::string file = c.file(r.folder);
            EXPECT_NE(shown.find(file), std::string::npos)
                << c.name << " (" << r.cause << ") does not name " << file << ": " << Cp932ToUtf8(shown);
            // The reason must stand on a line of its own at the very end, with text before it; the
            // bare reason alone is not enough. Where several messages were joined, the file may be
            // named in any of them, but the last one must carry the reason.
            EXPECT_TRUE(shown.size() > reason.size() && shown.ends_with("\n" + reason))
                << c.name << " (" << r.cause << ") does not end with the reason: " << Cp932ToUtf8(shown);
            // This is the verdict from the callback. It is checked even when the message is wrong,
            // because EXPECT lets the loop go on and one run reports the failures of the whole
            // table.
            EXPECT_EQ(r.result.substr(split + 1), "kept") << c.name << " (" << r.cause << ")";
        }
    }
}

} // namespace
} // namespace brl
