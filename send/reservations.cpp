// Reservation files and the reservation table.
#include "send/reservations.h"

#include "core/plain_name.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "core/text_lines.h"
#include "core/written_text.h"
#include "platform/cp932_paths.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"
#include "send/reservation_prep.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

namespace {

const char* FolderName(int folder)
{
    return folder == brl::kJobFolder ? "Job" : "Timer";
}

// Start times were once kept as the low 32 bits of the time value; such a file holds a
// negative number for moments after 2038, which is the same moment read as unsigned.
std::int64_t ParseTimeValue(std::string_view text)
{
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    std::from_chars(begin, end, value);
    if (value < 0 && value >= INT32_MIN)
        value += std::int64_t{1} << 32;
    return value;
}

bool ReadTimeKey(std::string_view line, std::string_view keyWithEquals, std::int64_t& value)
{
    if (!MatchPrefix(line, keyWithEquals))
        return false;
    value = ParseTimeValue(line.substr(keyWithEquals.size()));
    return true;
}

std::tm LocalTm(std::int64_t seconds)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The start moment as a sortable value: the date of `date` and the time of day of `time`.
std::int64_t StartKey(std::int64_t date, std::int64_t time)
{
    const std::tm d = LocalTm(date);
    const std::tm t = LocalTm(time);
    return ((((static_cast<std::int64_t>(d.tm_year) * 13 + d.tm_mon) * 32 + d.tm_mday) * 24 + t.tm_hour) * 60 +
            t.tm_min) * 60 + t.tm_sec;
}

bool IsProjectKnown(const brl::ProjectTable& projects, const std::string& name)
{
    if (name.empty())
        return false;
    for (const CProject& p : projects.m_projects)
        if (!p.m_name.empty() && p.m_name == name)
            return true;
    return false;
}

const CProject* FindProject(const brl::ProjectTable& projects, const std::string& name)
{
    for (const CProject& p : projects.m_projects)
        if (!p.m_name.empty() && p.m_name == name)
            return &p;
    return nullptr;
}

std::string FilePattern(int folder)
{
    return std::string(FolderName(folder)) + "*.txt";
}

// A file whose lines end in CR alone reads as lines all the same.
void SplitLoneCarriageReturns(std::string& bytes)
{
    if (bytes.find('\n') == std::string::npos)
        std::replace(bytes.begin(), bytes.end(), '\r', '\n');
}

bool IsWholeNumber(std::string_view value, bool wide)
{
    if (!value.empty() && (value[0] == '-' || value[0] == '+'))
        value.remove_prefix(1);
    if (value.empty() || value.size() > (wide ? 18u : 10u))
        return false;
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    return wide || n <= INT_MAX;
}

// The "key=value" lines of a reservation file by key; keys that stand twice go to `twice`.
// Which of two values was meant cannot be told, and writing one back would drop the other.
bool ReadKeyValues(std::string_view text, std::map<std::string_view, std::string_view>& values,
                   std::set<std::string_view>* twice = nullptr)
{
    values.clear();
    bool once = true;
    std::size_t pos = 0;
    brl::LineBreakFinder breaks;
    while (pos < text.size()) {
        std::size_t end = breaks.Next(text, pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (const std::size_t eq = line.find('='); eq != std::string_view::npos &&
                                                   !values.emplace(line.substr(0, eq), line.substr(eq + 1)).second) {
            once = false;
            if (twice)
                twice->insert(line.substr(0, eq));
        }
        pos = end + 1;
    }
    return once;
}

// "ANNNN": a folder of CopyRunFilesIntoReservation's.
bool IsFilesCopyName(std::string_view name)
{
    return name.size() == 5 && name[0] == brl::kCopyFiles &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the folder's file `name` is an "S" or "H" copy that still holds recipients: such a
// copy outlives its reservation until its rows have gone back.
bool HoldsRecipients(const brl::DataFolderPaths& paths, int folder, const std::string& name)
{
    const std::string path = brl::JoinPath(GetReservationFolder(paths, folder), name);
    return (name[0] == brl::kCopySendBox || name[0] == brl::kCopyHeld) && brl::IsReservationCopyPath(paths, folder, path) &&
           brl::CountSendBoxRows(path) > 0;
}

void RemoveFileEvenReadOnly(const std::string& path)
{
    if (brl::RemoveFile(path))
        return;
    brl::SetReadOnly(path, false);
    brl::RemoveFile(path);
}

// The copies the reservations of `table` name, as names in the folder: their files, and the
// "ANNNN" folders their "I" copies name. A slot that did not read whole, and a file beyond the
// fiftieth, keeps whatever any of its lines names: what it meant cannot be told. `known` turns
// false when such a file cannot be read: what it names is not known.
std::set<std::string> NamedCopies(const brl::DataFolderPaths& paths, int folder, const CReservationTable& table,
                                  bool* known = nullptr)
{
    std::set<std::string> named;
    const std::string dir = GetReservationFolder(paths, folder);
    auto name = [&](const std::string& path) {
        if (!path.empty() && brl::ParentPath(path) == dir)
            named.insert(brl::BaseName(path));
    };
    auto linesOf = [&](const std::string& file) {
        std::string bytes;
        if (!brl::ReadWholeFile(file, bytes) && known && brl::PathExists(file))
            *known = false;
        SplitLoneCarriageReturns(bytes);
        // Every line, a key that stands twice included.
        const std::string_view text = bytes;
        brl::LineBreakFinder breaks;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t end = breaks.Next(text, pos);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view line = text.substr(pos, end - pos);
            if (const std::size_t eq = line.find('='); eq != std::string_view::npos)
                name(std::string(line.substr(eq + 1)));
            pos = end + 1;
        }
    };
    for (int s = 0; s < brl::kReservationSlots; ++s) {
        if (table.Unreadable[s] && !table.FilePath[s].empty()) {
            linesOf(table.FilePath[s]);
            continue;
        }
        if (table.Project[s].empty())
            continue;
        for (const std::string* copy : {&table.SBoxf[s], &table.Projf[s], &table.Textf[s], &table.Infof[s], &table.Holdf[s]})
            name(*copy);
    }
    for (const std::string& file : table.Surplus)
        linesOf(file);
    // The files a body names are found by the folder's name in its control file's bytes,
    // whatever form the line takes; a name met by chance keeps a folder, never takes one.
    std::vector<std::string> infos;
    for (const std::string& copy : named)
        if (copy[0] == brl::kCopyInfo)
            infos.push_back(brl::JoinPath(dir, copy));
    for (const std::string& info : infos) {
        std::string bytes;
        brl::ReadWholeFile(info, bytes);
        // any-byte: a name met inside a character only keeps a folder
        for (std::size_t at = bytes.find(brl::kCopyFiles); at != std::string::npos; at = bytes.find(brl::kCopyFiles, at + 1))
            if (const std::string_view folderName = std::string_view(bytes).substr(at, 5);
                IsFilesCopyName(folderName) && at + 5 < bytes.size() && (bytes[at + 5] == '/' || bytes[at + 5] == '\\'))
                named.insert(std::string(folderName));
    }
    return named;
}

// Removes the copies of the folder that no reservation of `standing` names, but for "S" and
// "H" copies that still hold recipients; only those of `candidates` when it is given. Runs
// after the reservation files are written, so that a reservation is gone before its copies
// are: a stop in between leaves copies nobody names, never a reservation without them.
void RemoveUnnamedCopies(const brl::DataFolderPaths& paths, int folder, const CReservationTable& standing,
                         const std::set<std::string>* candidates)
{
    const std::string dir = GetReservationFolder(paths, folder);
    if (!brl::IsInsideFolder(dir, paths.m_dataFolder))
        return;
    bool known = true;
    const std::set<std::string> named = NamedCopies(paths, folder, standing, &known);
    if (!known)
        return;
    auto unnamed = [&](const std::string& name) {
        return !named.count(name) && (!candidates || candidates->count(name));
    };
    std::vector<std::string> names;
    brl::ListDirectory(dir, names, brl::ListFilter::FilesOnly);
    for (const std::string& name : names)
        if (unnamed(name) && brl::IsReservationCopyPath(paths, folder, brl::JoinPath(dir, name)) &&
            !HoldsRecipients(paths, folder, name))
            RemoveFileEvenReadOnly(brl::JoinPath(dir, name));
    names.clear();
    brl::ListDirectory(dir, names, brl::ListFilter::FoldersOnly);
    for (const std::string& name : names)
        if (unnamed(name) && IsFilesCopyName(name))
            brl::RemoveDirectoryTree(brl::JoinPath(dir, name), paths.m_dataFolder);
}

// With no reservation left every file of the folder goes, reservation files first, but for the
// "S" and "H" copies that still hold recipients, and the reservations' copies of their
// attachments.
void EmptyFolderKeepingRecipients(const brl::DataFolderPaths& paths, int folder)
{
    const std::string dir = GetReservationFolder(paths, folder);
    std::vector<std::string> names;
    if (!brl::IsInsideFolder(dir, paths.m_dataFolder) ||
        !brl::ListDirectory(dir, names, brl::ListFilter::FilesOnly, FilePattern(folder)))
        return;
    for (const std::string& name : names)
        RemoveFileEvenReadOnly(brl::JoinPath(dir, name));
    RemoveUnnamedCopies(paths, folder, CReservationTable{}, nullptr);
    names.clear();
    brl::ListDirectory(dir, names, brl::ListFilter::FilesOnly);
    for (const std::string& name : names)
        if (!HoldsRecipients(paths, folder, name))
            RemoveFileEvenReadOnly(brl::JoinPath(dir, name));
}

// The rows still in the "S" copies of reservations that are gone go back to their projects'
// send boxes where the project is there; the rest stay in their copies, which the dialogs
// name when they open.
void ReturnRowsOfRemovedReservations(const brl::DataFolderPaths& paths, int folder, const CReservationTable& before)
{
    for (int s = 0; s < before.Num; ++s) {
        if (before.Project[s].empty() || !brl::IsReservationCopyPath(paths, folder, before.SBoxf[s]) ||
            brl::CountSendBoxRows(before.SBoxf[s]) == 0)
            continue;
        CReservationTable one;
        one.Num = 1;
        one.Now = before.Now == s + 1 ? 1 : 0;
        one.Project[0] = before.Project[s];
        one.SBoxf[0] = before.SBoxf[s];
        ReturnReservationRows(paths, folder, one, 0);
    }
}

} // namespace

void CopyReservationSlot(const CReservationTable& from, int f, CReservationTable& to, int t)
{
    to.Project[t] = from.Project[f];
    to.FilePath[t] = from.FilePath[f];
    to.Date[t] = from.Date[f];
    to.Time[t] = from.Time[f];
    to.Exe[t] = from.Exe[f];
    to.Cancel[t] = from.Cancel[f];
    to.TErr[t] = from.TErr[f];
    to.Save[t] = from.Save[f];
    to.Count[t] = from.Count[f];
    to.LogFile[t] = from.LogFile[f];
    to.SBoxf[t] = from.SBoxf[f];
    to.Projf[t] = from.Projf[f];
    to.Textf[t] = from.Textf[f];
    to.Infof[t] = from.Infof[f];
    to.Holdf[t] = from.Holdf[f];
    to.Unreadable[t] = from.Unreadable[f];
}


std::string GetReservationFolder(const brl::DataFolderPaths& paths, int folder)
{
    return folder == brl::kJobFolder ? paths.m_jobFolder : paths.m_timerFolder;
}

std::string GetReservationFilePath(const brl::DataFolderPaths& paths, int folder, int number)
{
    return brl::JoinPath(GetReservationFolder(paths, folder), brl::Format("%s%04d.txt", FolderName(folder), number));
}

std::string FormatReservationSlot(const CReservationTable& table, int slot)
{
    brl::CrLfWriter out;
    auto text = [&](std::string_view key, const std::string& value) {
        if (!value.empty())
            out.KeyValue(key, value);
    };
    text("Project", table.Project[slot]);
    out.KeyValueInt("Date", table.Date[slot]);
    out.KeyValueInt("Time", table.Time[slot]);
    out.KeyValueInt("Exe", table.Exe[slot]);
    out.KeyValueInt("Cancel", table.Cancel[slot]);
    out.KeyValueInt("TErr", table.TErr[slot]);
    out.KeyValueInt("Save", table.Save[slot]);
    out.KeyValueInt("Count", table.Count[slot]);
    out.KeyValueInt("Now", table.Now);
    out.KeyValueInt("Num", table.Num);
    out.KeyValueInt("Monitor", table.Monitor);
    text("LogFile", table.LogFile[slot]);
    text("SBoxf", table.SBoxf[slot]);
    text("Projf", table.Projf[slot]);
    text("Textf", table.Textf[slot]);
    text("Infof", table.Infof[slot]);
    text("Holdf", table.Holdf[slot]);
    return out.Text();
}

void ParseReservationSlot(std::string_view text, CReservationTable& table, int slot)
{
    brl::LineReader reader(text);
    std::string line;
    // Its copies' paths hold the data folder: a line is read whole, however long.
    while (reader.NextLine(line, brl::LineReader::kNoLimit)) {
        CutAtLineBreakMb(line);
        const std::string_view l = line;
        if (ReadWriteIniString(1, nullptr, "Project", table.Project[slot], l) ||
            ReadTimeKey(l, "Date=", table.Date[slot]) || ReadTimeKey(l, "Time=", table.Time[slot]) ||
            ReadWriteIniInt(1, nullptr, "Exe", table.Exe[slot], l) ||
            ReadWriteIniInt(1, nullptr, "Cancel", table.Cancel[slot], l) ||
            ReadWriteIniInt(1, nullptr, "TErr", table.TErr[slot], l) ||
            ReadWriteIniInt(1, nullptr, "Save", table.Save[slot], l) ||
            ReadWriteIniInt(1, nullptr, "Count", table.Count[slot], l) ||
            ReadWriteIniInt(1, nullptr, "Now", table.Now, l) || ReadWriteIniInt(1, nullptr, "Num", table.Num, l) ||
            ReadWriteIniInt(1, nullptr, "Monitor", table.Monitor, l) ||
            ReadWriteIniString(1, nullptr, "LogFile", table.LogFile[slot], l) ||
            ReadWriteIniString(1, nullptr, "SBoxf", table.SBoxf[slot], l) ||
            ReadWriteIniString(1, nullptr, "Projf", table.Projf[slot], l) ||
            ReadWriteIniString(1, nullptr, "Textf", table.Textf[slot], l) ||
            ReadWriteIniString(1, nullptr, "Infof", table.Infof[slot], l))
            continue;
        ReadWriteIniString(1, nullptr, "Holdf", table.Holdf[slot], l);
    }
}

bool IsReservationTextWhole(std::string_view text, const brl::DataFolderPaths& paths, int folder, bool written)
{
    if (text.empty() || (text.back() != '\n' && text.back() != '\r'))
        return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t')
            return false;
    // A file saved by another editor in UTF-8 would read as other characters.
    if (!brl::IsWholeCp932(text) || (!written && brl::IsUtf8RatherThanCp932(text)))
        return false;
    std::map<std::string_view, std::string_view> values;
    if (!ReadKeyValues(text, values))
        return false;
    auto value = [&](std::string_view key) -> std::string_view {
        const auto it = values.find(key);
        return it == values.end() ? std::string_view() : it->second;
    };
    // The project name becomes a folder of the data folder when rows go back to it.
    if (!brl::IsPlainName(value("Project")))
        return false;
    for (std::string_view key : {"Date", "Time", "Exe", "Cancel", "TErr", "Save", "Count", "Now", "Num", "Monitor"})
        if (!values.count(key) || !IsWholeNumber(value(key), key == "Date" || key == "Time"))
            return false;
    // The send log it names is one of the data folder's Log folder: the dialogs open it.
    if (const std::string_view log = value("LogFile");
        !log.empty() && (brl::ParentPath(log) != brl::JoinPath(paths.m_dataFolder, "Log") ||
                         !brl::IsPlainName(brl::BaseName(log))))
        return false;
    for (std::string_view key : {"SBoxf", "Projf", "Textf", "Infof", "Holdf"})
        if (!value(key).empty() && !brl::IsReservationCopyPath(paths, folder, std::string(value(key))))
            return false;
    // A prepared reservation that can run names its copies.
    if (value("Save") == "1" && value("TErr") == "0" &&
        (value("SBoxf").empty() || value("Projf").empty() || value("Infof").empty()))
        return false;
    return true;
}

void ReadReservationFiles(const brl::DataFolderPaths& paths, int folder, CReservationTable& table)
{
    table = CReservationTable{};
    const std::string dir = GetReservationFolder(paths, folder);
    std::vector<std::string> names;
    if (!brl::ListDirectory(dir, names, brl::ListFilter::FilesOnly, FilePattern(folder)))
        return;
    int n = 0;
    std::string bytes;
    for (const std::string& name : names) {
        const std::string path = brl::JoinPath(dir, name);
        if (n >= brl::kReservationSlots) {
            table.Surplus.push_back(path);
            continue;
        }
        bytes.clear();
        // A file that cannot be read is kept like one that does not read whole.
        brl::ReadWholeFile(path, bytes);
        const bool written = brl::WrittenTextEncoding(path, bytes) == brl::TextEncoding::Cp932;
        SplitLoneCarriageReturns(bytes);
        if (IsReservationTextWhole(bytes, paths, folder, written)) {
            ParseReservationSlot(bytes, table, n);
        } else {
            // What reads of it names the project, the start and the recipients' copy for the
            // user; nothing of it runs. A key that stands twice reads as neither value.
            std::map<std::string_view, std::string_view> values;
            std::set<std::string_view> twice;
            ReadKeyValues(bytes, values, &twice);
            auto once = [&](std::string_view key) -> std::string_view {
                const auto it = values.find(key);
                return it == values.end() || twice.count(key) ? std::string_view() : it->second;
            };
            table.Unreadable[n] = 1;
            const std::string_view project = once("Project");
            if (brl::IsPlainName(project) && !brl::IsUtf8RatherThanCp932(project))
                table.Project[n] = std::string(project);
            if (const std::string_view count = once("Count"); IsWholeNumber(count, false))
                std::from_chars(count.data() + (count[0] == '+'), count.data() + count.size(), table.Count[n]);
            if (IsWholeNumber(once("Date"), true) && IsWholeNumber(once("Time"), true)) {
                table.Date[n] = ParseTimeValue(once("Date"));
                table.Time[n] = ParseTimeValue(once("Time"));
            }
            if (const std::string sbox(once("SBoxf")); brl::IsReservationCopyPath(paths, folder, sbox))
                table.SBoxf[n] = sbox;
        }
        table.FilePath[n] = path;
        table.Num = ++n;
    }
}

bool WriteReservationFiles(const brl::DataFolderPaths& paths, int folder, CReservationTable& table,
                           brl::FileFailure* failure)
{
    const std::string dir = GetReservationFolder(paths, folder);
    // The reservations about to go: what their copies are, and whose recipients their "S"
    // copies hold.
    CReservationTable before;
    ReadReservationFiles(paths, folder, before);
    std::unordered_set<std::string> taken(table.Surplus.begin(), table.Surplus.end());
    for (int s = 0; s < brl::kReservationSlots; ++s)
        if ((table.Unreadable[s] || !table.Project[s].empty()) && !table.FilePath[s].empty())
            taken.insert(table.FilePath[s]);

    bool ok = true;
    bool anyInUse = !table.Surplus.empty();
    for (int s = 0; s < brl::kReservationSlots; ++s) {
        // A file that did not read whole stays as the user left it.
        if (table.Unreadable[s] && !table.FilePath[s].empty()) {
            anyInUse = true;
            continue;
        }
        if (table.Project[s].empty())
            continue;
        anyInUse = true;
        // A file that no slot holds is replaced now or removed below, so its number is free;
        // a folder of that name holds its number.
        if (table.FilePath[s].empty()) {
            for (int number = 0;; ++number) {
                std::string path = GetReservationFilePath(paths, folder, number);
                if (!taken.count(path) && !brl::IsDirectory(path)) {
                    table.FilePath[s] = path;
                    taken.insert(path);
                    break;
                }
            }
        }
        if (!brl::WriteTextFile(table.FilePath[s], FormatReservationSlot(table, s), brl::TextEncoding::Cp932) && ok)
            ok = brl::NoteFileFailure(failure, table.FilePath[s]);
    }
    // Files are removed only once every reservation the table keeps is safely on disk.
    if (!ok)
        return false;

    if (!anyInUse) {
        EmptyFolderKeepingRecipients(paths, folder);
        ReturnRowsOfRemovedReservations(paths, folder, before);
        return true;
    }
    std::vector<std::string> names;
    brl::ListDirectory(dir, names, brl::ListFilter::FilesOnly, FilePattern(folder));
    for (const std::string& name : names) {
        const std::string path = brl::JoinPath(dir, name);
        if (!taken.count(path))
            brl::RemoveFile(path);
    }
    // The copies of the reservations that went go with them; those a kept one names stay.
    CReservationTable gone;
    for (int s = 0; s < before.Num; ++s)
        if (!before.FilePath[s].empty() && !taken.count(before.FilePath[s]))
            CopyReservationSlot(before, s, gone, gone.Num++);
    if (gone.Num > 0) {
        const std::set<std::string> theirs = NamedCopies(paths, folder, gone);
        RemoveUnnamedCopies(paths, folder, table, &theirs);
    }
    return true;
}

void ClearUnnamedReservationCopies(const brl::DataFolderPaths& paths, int folder)
{
    CReservationTable table;
    ReadReservationFiles(paths, folder, table);
    RemoveUnnamedCopies(paths, folder, table, nullptr);
}

bool LoadOrSaveReservations(const brl::DataFolderPaths& paths, int folder, int read, CReservationTable& table)
{
    if (read) {
        ReadReservationFiles(paths, folder, table);
        return true;
    }
    return WriteReservationFiles(paths, folder, table);
}

std::string NextReservationCopyPath(const brl::DataFolderPaths& paths, int folder, char letter)
{
    const std::string dir = GetReservationFolder(paths, folder);
    for (int number = 0;; ++number) {
        std::string path = brl::JoinPath(dir, brl::Format("%c%04d.txt", letter, number));
        if (!brl::PathExists(path))
            return path;
    }
}

bool CopyRunFilesIntoReservation(const brl::DataFolderPaths& paths, int folder, std::string& attachments,
                                 brl::FileFailure* failure, std::string* made)
{
    const std::string dir = GetReservationFolder(paths, folder);
    std::string copies;
    for (int number = 0; copies.empty() || brl::PathExists(copies); ++number)
        copies = brl::JoinPath(dir, brl::Format("%c%04d", brl::kCopyFiles, number));
    if (brl::CopyRunFilesIntoFolder(paths.m_dataFolder, copies, attachments, failure)) {
        if (made && brl::IsDirectory(copies))
            *made = copies;
        return true;
    }
    // The folder was new: a half of it would be the copies of no reservation.
    const int err = errno;
    brl::RemoveDirectoryTree(copies, paths.m_dataFolder);
    errno = err;
    return false;
}

bool WriteReservationCopy(const brl::DataFolderPaths& paths, int folder, char letter, std::string_view bytes,
                          std::string& path)
{
    path = NextReservationCopyPath(paths, folder, letter);
    if (brl::WriteFileAtomic(path, bytes))
        return true;
    path.clear();
    return false;
}

bool IsStartLater(std::time_t now, std::int64_t date, std::int64_t time)
{
    const std::tm d = LocalTm(date);
    const std::tm t = LocalTm(time);
    const std::tm n = LocalTm(now);
    const int mine[] = {d.tm_year, d.tm_mon, d.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    const int current[] = {n.tm_year, n.tm_mon, n.tm_mday, n.tm_hour, n.tm_min, n.tm_sec};
    for (int i = 0; i < 6; ++i) {
        if (mine[i] > current[i])
            return true;
        if (mine[i] < current[i])
            return false;
    }
    return false;
}

int CheckReservationEntry(bool checkStart, std::int64_t date, std::int64_t time, const CProject& project,
                          const brl::ProjectTable& projects, std::string& message, std::time_t now)
{
    message.clear();
    if (checkStart && !IsStartLater(now, date, time)) {
        message = "開始時刻が無効です"_sj;
        return 1;
    }
    if (project.m_name.empty()) {
        message = "ﾌﾟﾛｼﾞｪｸﾄが無効です"_sj;
        return 2;
    }
    if (!IsProjectKnown(projects, project.m_name)) {
        message = "ﾌﾟﾛｼﾞｪｸﾄが無効です"_sj;
        return 3;
    }
    if (brl::FileExists(project.m_file) || brl::IsDirectory(project.m_file))
        return 0;
    message = "ﾌﾟﾛｼﾞｪｸﾄの名簿が無効です"_sj;
    return 5;
}

int FindNextDueReservation(CReservationTable& table, const brl::ProjectTable& projects, std::int64_t& date,
                           std::int64_t& time)
{
    date = 0;
    time = 0;
    int best = -1;
    std::int64_t bestKey = 0;
    std::string message;
    for (int s = 0; s < table.Num && s < brl::kReservationSlots; ++s) {
        if (!table.IsPending(s))
            continue;
        const CProject* project = FindProject(projects, table.Project[s]);
        if (!project)
            continue;
        if (CheckReservationEntry(false, table.Date[s], table.Time[s], *project, projects, message) != 0) {
            table.Exe[s] = 1;
            continue;
        }
        const std::int64_t key = StartKey(table.Date[s], table.Time[s]);
        if (best < 0 || key < bestKey) {
            best = s;
            bestKey = key;
        }
    }
    if (best < 0)
        return 0;
    date = table.Date[best];
    time = table.Time[best];
    return best + 1;
}
