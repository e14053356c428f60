// Preparation of reservations, the return of their rows, and the texts of their lists.
#include "send/reservation_prep.h"

#include "addrlist/list_files.h"
#include "compose/body_files.h"
#include "compose/send_box_fill.h"
#include "core/plain_name.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

namespace brl {

namespace {

// Moves a project's waiting recipients into files owned by a reservation, and back.
// PrepareTimedSend records a copy's path, renames the send box to it and adds copies of settings,
// text and attachment information. After an interrupted run RecoverInterruptedReservation sets the
// rows in doubt aside in a held copy, and ResolveHeldReservationRows later resends or drops them
// as the user answers. ReturnReservationRows appends what is left to the project's send box. Where
// rows are copied from file to file, the source is removed after the target is written. The
// remaining functions compute start times and list texts.
std::mutex g_hookMutex;
PrepareStepHook g_stepHook;

void Step(PrepareStep step)
{
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // SetPrepareStepHook without a deadlock.
    PrepareStepHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_stepHook;
    }
    if (hook)
        hook(step);
}

std::tm LocalTm(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// A new "S" copy's path: the lowest number whose file does not exist and that no slot holds
// for a copy not yet moved there.
std::string NextSendBoxCopyPath(const DataFolderPaths& paths, int folder, const CReservationTable& table)
{
    const std::string dir = GetReservationFolder(paths, folder);
    for (int number = 0;; ++number) {
        std::string path = JoinPath(dir, Format("S%04d.txt", number));
        if (PathExists(path))
            continue;
        bool held = false;
        // A recorded path counts as taken even without a file: with S0000.txt on the disk and
        // S0001.txt merely named by a slot, the result is S0002.txt.
        for (int s = 0; s < kReservationSlots && !held; ++s)
            held = !table.Project[s].empty() && table.SBoxf[s] == path;
        if (!held)
            return path;
    }
}

// The bytes of a send box file ending in CR LF (empty stays empty).
std::string WithLineEnd(std::string bytes)
{
    if (!bytes.empty() && bytes.back() != '\n')
        bytes += "\r\n";
    return bytes;
}

// The rows of a send box file as they stand in it, with their cells.
struct RawRows {
    std::string bytes;
    // Views into `bytes`: they are valid as long as that string is neither changed nor destroyed.
    std::vector<std::string_view> raw;
    std::vector<InFlightRecipient> recipients;
};

void ReadRawRows(const std::string& path, RawRows& rows)
{
    // Clears earlier content first, so a file that cannot be read gives no rows.
    rows = RawRows{};
    if (!ReadWholeFile(path, rows.bytes))
        return;
    std::vector<std::string> cells;
    std::string_view raw;
    std::size_t pos = 0;
    while (NextListFileRow(rows.bytes, pos, cells, &raw)) {
        // The row number is the index its text is about to get in `raw`, so this has to come
        // before the push to `raw`.
        rows.recipients.push_back({static_cast<int>(rows.raw.size()), cells.empty() ? std::string() : cells[0],
                                   cells.size() > 1 ? cells[1] : std::string()});
        rows.raw.push_back(raw);
    }
}

// Adds the rows to the file `path` unless it holds them already (a step interrupted before
// its bookkeeping is done again without doubling a row).
bool AppendRowsOnce(const std::string& path, const std::vector<std::string_view>& add)
{
    // Rows are compared by their whole text with what the file held at the start, not with one
    // another: a file with A and B, given B, C and C, ends as A, B, C, C.
    RawRows existing;
    ReadRawRows(path, existing);
    std::string out = WithLineEnd(existing.bytes);
    for (std::string_view row : add) {
        if (std::find(existing.raw.begin(), existing.raw.end(), row) != existing.raw.end())
            continue;
        out.append(row);
        out += "\r\n";
    }
    return WriteFileAtomic(path, out);
}

} // namespace

// Gives back the hook that was set before, so that a caller can restore it.
PrepareStepHook SetPrepareStepHook(PrepareStepHook hook)
{
    std::lock_guard lock(g_hookMutex);
    std::swap(g_stepHook, hook);
    return hook;
}

bool IsReservationCopyPath(const DataFolderPaths& paths, int folder, const std::string& path)
{
    const std::string dir = GetReservationFolder(paths, folder);
    // One separator and nine characters, as in "S0001.txt". Testing the length first keeps the
    // character accesses below in range.
    if (path.size() != dir.size() + 1 + 9 || ParentPath(path) != dir)
        return false;
    const std::string_view name = std::string_view(path).substr(dir.size() + 1);
    if (std::string_view("SPTIH").find(name[0]) == std::string_view::npos || name.substr(5) != ".txt")
        return false;
    for (int i = 1; i < 5; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::vector<std::string> FindUnclaimedRecipientCopies(const DataFolderPaths& paths, int folder,
                                                      const CReservationTable& table)
{
    std::vector<std::string> found;
    // With a reservation in the table a copy may belong to it, so the search is made just for an
    // empty table.
    if (table.Num > 0 || !table.Surplus.empty())
        return found;
    const std::string dir = GetReservationFolder(paths, folder);
    std::vector<std::string> names;
    ListDirectory(dir, names, ListFilter::FilesOnly);
    for (const std::string& name : names) {
        const std::string path = JoinPath(dir, name);
        // Counting rows reads the file, so it comes last, after the name has been checked.
        if ((name[0] == kCopySendBox || name[0] == kCopyHeld) && IsReservationCopyPath(paths, folder, path) &&
            CountSendBoxRows(path) > 0)
            found.push_back(path);
    }
    return found;
}

// A file that cannot be read counts as 0, the same as an empty one.
int CountSendBoxRows(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return 0;
    std::size_t pos = 0;
    std::vector<std::string> cells;
    int rows = 0;
    while (NextListFileRow(bytes, pos, cells))
        ++rows;
    return rows;
}

} // namespace brl

brl::PrepareResult PrepareTimedSend(const brl::DataFolderPaths& paths, int folder, const CSendJob& job)
{
    using brl::PrepareStep;
    brl::PrepareResult result;
    CReservationTable table;
    ReadReservationFiles(paths, folder, table);
    int s = -1;
    // Takes the first readable reservation of the job's project that is not prepared yet (Save 0).
    // `s` counts from 0, the slot in the result from 1.
    for (int i = 0; i < table.Num && i < brl::kReservationSlots; ++i) {
        if (!table.Unreadable[i] && !table.Project[i].empty() && table.Save[i] == 0 &&
            table.Project[i] == job.m_projectName) {
            s = i;
            break;
        }
    }
    if (s < 0)
        return result;
    result.slot = s + 1;
    brl::Step(PrepareStep::Chosen);

    // The send box: the copy's path is on the disk before the rows move, so that a stop
    // between the two finds them again.
    const std::string sendBox = brl::SendBoxPath(paths.m_dataFolder, table.Project[s]);
    std::string& target = table.SBoxf[s];
    // A path that is not a copy of this folder is dropped, so that no rows are renamed to a place
    // outside it.
    if (!target.empty() && !brl::IsReservationCopyPath(paths, folder, target))
        target.clear();
    // A file already at the recorded path means that an earlier preparation was stopped after its
    // rename; the rows are there and are not moved again.
    bool moved = !target.empty() && brl::FileExists(target);
    if (!moved) {
        brl::FileFailure failure;
        if (target.empty()) {
            target = brl::NextSendBoxCopyPath(paths, folder, table);
            // When the path cannot be recorded it is cleared, which skips the rename below: rows
            // do not move to a name the disk does not know.
            if (!WriteReservationFiles(paths, folder, table, &failure))
                target.clear();
            brl::Step(PrepareStep::Recorded);
        }
        moved = !target.empty() && (brl::RenameFileNoReplace(sendBox, target) || brl::NoteFileFailure(&failure, target));
        if (!moved) {
            result.messages.push_back(brl::SaveFailureText(
                brl::Format("送信予約準備に失敗しました。(送信先ファイルコピー)\n%s\n%s"_sj, sendBox.c_str(), target.c_str()),
                failure));
            // An error does not end the preparation. The remaining copies are still made and the
            // slot is saved as prepared, with TErr marking it.
            table.TErr[s] = 1;
            target.clear();
        }
        brl::Step(PrepareStep::Moved);
    }
    // Without a move the count read from the reservation stays.
    if (moved)
        table.Count[s] = brl::CountSendBoxRows(target);

    // The settings as the job holds them.
    CSendJob copy = job;
    // The exchange works on a copy because the caller's job is const.
    CProject project;
    ExchangeJobAndProject(copy, project, 1);
    project.m_name = table.Project[s];
    const std::string projf = NextReservationCopyPath(paths, folder, brl::kCopyProject);
    // What this preparation copies, for a reservation that cannot record it.
    std::vector<std::string> made;
    if (ReadWriteProjectIni(0, project, projf) == 1) {
        table.Projf[s] = projf;
        made.push_back(projf);
    } else {
        result.messages.push_back(
            brl::SaveFailureText("送信予約準備に失敗しました。(プロジェクトファイルコピー)"_sj, projf, errno));
        table.TErr[s] = 1;
    }
    brl::Step(PrepareStep::ProjectCopy);

    // Cleared first, so that an empty body or a failed write leaves no text file of an earlier
    // preparation named here.
    table.Textf[s].clear();
    if (!job.m_body.empty()) {
        const std::string textf = NextReservationCopyPath(paths, folder, brl::kCopyText);
        if (WriteTextToFile(textf, job.m_body, brl::TextEncoding::Cp932)) {
            table.Textf[s] = textf;
            made.push_back(textf);
        } else {
            result.messages.push_back(brl::SaveFailureText("送信予約準備に失敗しました。(テキストファイルコピー)"_sj, textf, errno));
            table.TErr[s] = 1;
        }
    }
    brl::Step(PrepareStep::TextCopy);

    // The files a body read from a stored mail live only as long as the run: the reservation
    // sends its own copies of them.
    CSendJob info = job;
    brl::FileFailure filesFailure;
    std::string filesCopy;
    // Has to run before the control file is written from `info`, so that the file gets the
    // attachment list as this call leaves it.
    if (!CopyRunFilesIntoReservation(paths, folder, info.m_attf, &filesFailure, &filesCopy)) {
        result.messages.push_back(
            brl::SaveFailureText("送信予約準備に失敗しました。(添付ファイルコピー)"_sj, filesFailure));
        table.TErr[s] = 1;
    }
    const std::string infof = NextReservationCopyPath(paths, folder, brl::kCopyInfo);
    if (WriteBodyControlFile(infof, info)) {
        table.Infof[s] = infof;
        made.push_back(infof);
    } else {
        result.messages.push_back(
            brl::SaveFailureText("送信予約準備に失敗しました。(テキスト情報ファイルコピー)"_sj, infof, errno));
        table.TErr[s] = 1;
    }
    brl::Step(PrepareStep::InfoCopy);

    // Set even after errors. From here on the loop at the top passes this slot over, so it is not
    // prepared twice.
    table.Save[s] = 1;
    brl::FileFailure failure;
    // One write puts the copies' names, the count, the error mark and Save on the disk together;
    // until then the reservation there still counts as unprepared.
    if (!WriteReservationFiles(paths, folder, table, &failure)) {
        result.messages.push_back(brl::SaveFailureText(
            brl::Format("送信予約準備に失敗しました。(予約情報の保存)\n%s"_sj, GetReservationFolder(paths, folder).c_str()),
            failure));
        // The reservation on the disk names none of the copies made now; the next preparation
        // makes its own.
        for (const std::string& copy : made)
            brl::RemoveFile(copy);
        if (!filesCopy.empty())
            brl::RemoveDirectoryTree(filesCopy, paths.m_dataFolder);
        // The "S" copy is not among the files removed: it holds the moved recipients. Its path was
        // recorded before the move, so the next preparation finds them.
        return result;
    }
    brl::Step(PrepareStep::Done);
    result.infoPath = table.Infof[s];
    return result;
}

std::string ReturnReservationRows(const brl::DataFolderPaths& paths, int folder, const CReservationTable& table,
                                  int slot, bool* keptInCopy)
{
    const std::string& copy = table.SBoxf[slot];
    // An empty result means there is nothing to tell the user, which includes a slot without a
    // copy to return.
    if (copy.empty() || !brl::IsReservationCopyPath(paths, folder, copy) || !brl::FileExists(copy))
        return {};
    // A name that is no plain folder name would lead out of the Project folder.
    const std::string projectFolder = brl::JoinPath(paths.m_dataFolder, "Project", table.Project[slot]);
    if (!brl::IsPlainName(table.Project[slot]) || !brl::IsDirectory(projectFolder)) {
        if (brl::CountSendBoxRows(copy) == 0)
            return {};
        // Written just here and never set to false, so the caller has to initialise it.
        if (keptInCopy)
            *keptInCopy = true;
        return brl::Format("予約のプロジェクトがないため、送信先は次のファイルに残しました。\n%s"_sj, copy.c_str());
    }
    // Deliveries of an interrupted run of this copy never go back.
    if (table.Now == slot + 1)
        brl::RecoverSendBoxFile(copy, {});
    std::string rows;
    if (!brl::ReadWholeFile(copy, rows))
        return {};
    if (rows.empty()) {
        brl::RemoveFile(copy);
        return {};
    }
    const std::string sendBox = brl::SendBoxPath(paths.m_dataFolder, table.Project[slot]);
    std::string existing;
    brl::ReadWholeFile(sendBox, existing);
    // The line end added to the existing text keeps its last row from running into the first
    // returned one.
    if (!brl::WriteFileAtomic(sendBox, brl::WithLineEnd(existing) + brl::WithLineEnd(rows)))
        return brl::SaveFailureText("送信先を送信BOXに戻せませんでした。"_sj, sendBox, errno);
    // Removed after the send box is written: a stop between the two leaves the rows in both files
    // rather than in neither.
    brl::RemoveFile(copy);
    return {};
}

int RecoverInterruptedReservation(const brl::DataFolderPaths& paths, int folder)
{
    CReservationTable table;
    ReadReservationFiles(paths, folder, table);
    if (table.Now == 0)
        return 0;
    // Now counts slots from 1, with 0 for no run, so slot 0 is stored as 1.
    const int s = table.Now - 1;
    // When the number or the path does not fit the table, no file is touched and just the running
    // mark is cleared below.
    if (s >= 0 && s < table.Num && !table.Unreadable[s] && brl::IsReservationCopyPath(paths, folder, table.SBoxf[s])) {
        const std::string copy = table.SBoxf[s];
        brl::RawRows before;
        // Read before the recovery changes the copy, because the row numbers it reports are looked
        // up in the text as it stood.
        brl::ReadRawRows(copy, before);
        bool held = true;
        brl::RecoverSendBoxFile(copy, [&](const std::vector<brl::InFlightRecipient>& rows) {
            std::string& heldCopy = table.Holdf[s];
            // A held copy named earlier is used again, and AppendRowsOnce skips what it already
            // contains, so repeating an interrupted recovery doubles nothing.
            if (!brl::IsReservationCopyPath(paths, folder, heldCopy))
                heldCopy = NextReservationCopyPath(paths, folder, brl::kCopyHeld);
            std::vector<std::string_view> raw;
            for (const brl::InFlightRecipient& r : rows)
                if (static_cast<std::size_t>(r.row) < before.raw.size())
                    raw.push_back(before.raw[static_cast<std::size_t>(r.row)]);
            // The held copy is named on the disk before the rows leave the "S" copy.
            held = brl::AppendRowsOnce(heldCopy, raw) && WriteReservationFiles(paths, folder, table);
            // True says that the rows could not be set aside; `held` carries the same outcome out
            // to the error mark below.
            return !held;
        });
        table.Count[s] = brl::CountSendBoxRows(copy);
        // Rows in doubt that could not be held back stay in the copy; the reservation must
        // not mail them again by itself.
        if (!held)
            table.TErr[s] = 1;
    }
    // Cleared last: a stop before this point leaves the mark on the disk, and the next call does
    // the recovery again.
    table.Now = 0;
    WriteReservationFiles(paths, folder, table);
    return s + 1;
}

std::string ResolveHeldReservationRows(const brl::DataFolderPaths& paths, int folder, const HeldRowsChoice& choose)
{
    CReservationTable table;
    ReadReservationFiles(paths, folder, table);
    for (int s = 0; s < table.Num; ++s) {
        if (table.Unreadable[s] || table.Holdf[s].empty())
            continue;
        const std::string held = table.Holdf[s];
        brl::RawRows rows;
        brl::ReadRawRows(held, rows);
        // A held file without rows is dropped without asking.
        const HeldRowsAnswer answer =
            rows.recipients.empty() ? HeldRowsAnswer::Drop : choose(table.Project[s], rows.recipients);
        // The held file and its name stay as they are, so the question can be put again at a later
        // call.
        if (answer == HeldRowsAnswer::Later)
            continue;
        if (answer == HeldRowsAnswer::Resend) {
            std::string& copy = table.SBoxf[s];
            // A reservation without a usable copy gets a new one for the returned rows.
            if (!brl::IsReservationCopyPath(paths, folder, copy))
                copy = brl::NextSendBoxCopyPath(paths, folder, table);
            // Rows the copy already contains are skipped, so giving the same answer twice does not
            // add them again.
            if (!brl::AppendRowsOnce(copy, rows.raw))
                return brl::SaveFailureText("送信先を予約に戻せませんでした。"_sj, copy, errno);
            table.Count[s] = brl::CountSendBoxRows(copy);
        }
        // The name is cleared and saved before the file is deleted, so the saved table does not
        // point to a missing file. Dropped rows go the same way, just without being appended.
        table.Holdf[s].clear();
        brl::FileFailure failure;
        if (!WriteReservationFiles(paths, folder, table, &failure))
            return brl::SaveFailureText(
                brl::Format("予約情報を保存できませんでした。\n%s"_sj, GetReservationFolder(paths, folder).c_str()), failure);
        brl::RemoveFile(held);
    }
    return {};
}

namespace brl {

// Choices 0 to 6 add minutes, 7 means the coming midnight, and another value leaves the time as it
// is. The fields may run over because mktime normalises them: 23:58 plus 5 minutes becomes 00:03
// of the next day.
std::time_t ApplyQuickOffset(std::time_t now, int choice)
{
    std::tm tm{};
    localtime_r(&now, &tm);
    static constexpr int kMinutes[] = {1, 5, 10, 60, 120, 180, 1440};
    if (choice == 7) {
        tm.tm_mday += 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    } else if (choice >= 0 && choice < 7) {
        tm.tm_min += kMinutes[choice];
    }
    // Lets the library decide about daylight saving for the new date, so 1440 minutes lead to the
    // same clock time on the next day even across a change.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Takes the calendar day from `date` and the clock time from `time`. Both are full time stamps
// whose other half is ignored, as in the Format functions below.
std::time_t CombineStart(std::int64_t date, std::int64_t time)
{
    std::tm d = LocalTm(date);
    const std::tm t = LocalTm(time);
    d.tm_hour = t.tm_hour;
    d.tm_min = t.tm_min;
    d.tm_sec = t.tm_sec;
    d.tm_isdst = -1;
    return std::mktime(&d);
}

std::string FormatTimerStart(std::int64_t date, std::int64_t time)
{
    const std::tm d = LocalTm(date);
    const std::tm t = LocalTm(time);
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025 and 01.
    return Format("%04d年%02d月%02d日 %02d:%02d:%02d"_sj, d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
}

std::string FormatJobStart(std::int64_t date, std::int64_t time)
{
    const std::tm d = LocalTm(date);
    const std::tm t = LocalTm(time);
    return Format("%02d月%02d日 %02d:%02d:%02d"_sj, d.tm_mon + 1, d.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string FormatStandbyStart(std::int64_t date, std::int64_t time)
{
    const std::tm d = LocalTm(date);
    const std::tm t = LocalTm(time);
    return Format("%02d/%02d %02d:%02d:%02d", d.tm_mon + 1, d.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// The first matching condition decides, so the order is a ranking: an unreadable file hides the
// other states, and a cancelled reservation shows as such even when it has been executed.
std::string ReservationStatusText(const CReservationTable& table, int slot, bool projectKnown)
{
    const int count = table.Count[slot];
    if (table.Unreadable[slot])
        return Format("予約ファイルを読めません: %s"_sj, BaseName(table.FilePath[slot]).c_str());
    // Asked just for a prepared reservation with recipients, since before the preparation the rows
    // are still in the project's send box.
    if (table.Save[slot] == 1 && count > 0 && !table.SBoxf[slot].empty() && !FileExists(table.SBoxf[slot]))
        return Format("送信先ファイルがありません: %s"_sj, BaseName(table.SBoxf[slot]).c_str());
    if (!projectKnown && count > 0)
        return Format("ﾌﾟﾛｼﾞｪｸﾄ「%s」がありません %d 件の送信先が残っています"_sj, table.Project[slot].c_str(), count);
    if (table.Cancel[slot])
        return "中止中です"_sj;
    // Exe 1 is a finished run and 2 one cancelled on the way; both report the recipients that
    // remain, the finished one just when there are some.
    if (table.Exe[slot] == 1)
        return count == 0 ? "送信済みです"_sj : Format("送信済みです %d 件の送信先が残っています"_sj, count);
    if (table.Exe[slot] == 2)
        return Format("途中キャンセルしました %d 件の送信先が残っています"_sj, count);
    return Format("%d 件の送信先が登録されています"_sj, count);
}

} // namespace brl
