// The delivery journal of a running send and the rewrites of send.txt.
#include "send/send_box_journal.h"

#include "addrlist/list_files.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace brl {

namespace {

constexpr int kSyncEveryRows = 100;
constexpr auto kSyncEvery = std::chrono::seconds(1);
constexpr auto kCompactEvery = std::chrono::seconds(1);
// A rewrite may take at most this share of the send's time.
constexpr int kCompactCostFactor = 20;

std::uint64_t HashBytes(std::string_view bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string BaseLine(std::uint64_t base)
{
    return Format("BASE %016llx\r\n", static_cast<unsigned long long>(base));
}

// The base of a journal and the rows it names; false when the text is no journal.
bool ParseJournal(std::string_view text, std::uint64_t& base, std::vector<int>& rows)
{
    rows.clear();
    if (text.substr(0, 5) != "BASE ")
        return false;
    std::size_t pos = 5;
    auto res = std::from_chars(text.data() + pos, text.data() + text.size(), base, 16);
    if (res.ec != std::errc())
        return false;
    pos = static_cast<std::size_t>(res.ptr - text.data());
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A line cut short by a crash has no line end: it is not counted.
        if (end == std::string_view::npos)
            break;
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        int row = -1;
        auto r = std::from_chars(line.data(), line.data() + line.size(), row);
        if (r.ec == std::errc() && r.ptr == line.data() + line.size() && row >= 0)
            rows.push_back(row);
    }
    return true;
}

bool WriteAllFd(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rows of a send.txt text (the lines the list reader would take, empty lines skipped).
std::vector<std::string_view> SplitRows(std::string_view text)
{
    std::vector<std::string_view> rows;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        rows.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return rows;
}

// Takes the marked rows out of the list, on the list's thread when `call` is set; the list's
// changed flag stays as it was, since send.txt is kept up to date here.
void RemoveListRows(const ListCall& call, AddressListModel& list, const std::vector<bool>& drop)
{
    auto change = [&] {
        const int changed = list.Changed;
        list.RemoveRows(drop);
        list.Changed = changed;
    };
    if (call)
        call(change);
    else
        change();
}

std::string FileErrorText(const std::string& path)
{
    return Format("%s\n%s", path.c_str(), std::strerror(errno));
}

} // namespace

std::string SendBoxJournalPath(const std::string& sendBoxPath)
{
    return JoinPath(ParentPath(sendBoxPath), "send.jnl");
}

bool RecoverSendBoxFile(const std::string& sendBoxPath)
{
    const std::string journalPath = SendBoxJournalPath(sendBoxPath);
    std::string journal;
    if (!FileExists(journalPath) || !ReadWholeFile(journalPath, journal))
        return true;
    std::string text;
    std::uint64_t base = 0;
    std::vector<int> delivered;
    if (ReadWholeFile(sendBoxPath, text) && ParseJournal(journal, base, delivered) && base == HashBytes(text) &&
        !delivered.empty()) {
        std::vector<std::string_view> rows = SplitRows(text);
        std::vector<bool> drop(rows.size(), false);
        for (int r : delivered)
            if (static_cast<std::size_t>(r) < rows.size())
                drop[static_cast<std::size_t>(r)] = true;
        std::string out;
        out.reserve(text.size());
        bool any = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (drop[i])
                continue;
            any = true;
            out.append(rows[i]);
            out += "\r\n";
        }
        const bool ok = any ? WriteFileAtomic(sendBoxPath, out) : (RemoveFile(sendBoxPath) || !FileExists(sendBoxPath));
        if (!ok)
            return false;
    }
    RemoveFile(journalPath);
    return true;
}

SendBoxJournal::SendBoxJournal(std::string sendBoxPath, ListCall call)
    : m_sendBoxPath(std::move(sendBoxPath)), m_journalPath(SendBoxJournalPath(m_sendBoxPath)), m_call(std::move(call))
{
}

SendBoxJournal::~SendBoxJournal()
{
    Sync(true);
    CloseJournal();
}

int SendBoxJournal::Begin(AddressListModel& list, std::string& error)
{
    error.clear();
    int removed = 0;
    std::string text = FormatListFileText(list);
    std::string journal;
    std::uint64_t base = 0;
    std::vector<int> delivered;
    if (FileExists(m_journalPath) && ReadWholeFile(m_journalPath, journal) && ParseJournal(journal, base, delivered) &&
        base == HashBytes(text) && !delivered.empty()) {
        std::vector<bool> drop(static_cast<std::size_t>(list.GetItemCount()), false);
        for (int r : delivered)
            if (r < list.GetItemCount() && !drop[static_cast<std::size_t>(r)]) {
                drop[static_cast<std::size_t>(r)] = true;
                ++removed;
            }
        RemoveListRows(m_call, list, drop);
        text = FormatListFileText(list);
    }
    m_delivered.assign(static_cast<std::size_t>(list.GetItemCount()), false);
    m_pendingRows = 0;
    m_lastCompact = std::chrono::steady_clock::now();
    if (!WriteFileAtomic(m_sendBoxPath, text)) {
        error = FileErrorText(m_sendBoxPath);
        return removed;
    }
    StartJournal(HashBytes(text));
    return removed;
}

bool SendBoxJournal::StartJournal(std::uint64_t base)
{
    CloseJournal();
    m_unwritten.clear();
    m_unsynced = 0;
    if (!WriteFileAtomic(m_journalPath, BaseLine(base)))
        return false;
    m_fd = ::open(ToSystemPath(m_journalPath).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return m_fd >= 0;
}

void SendBoxJournal::CloseJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SendBoxJournal::Delivered(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_delivered.size() || m_delivered[static_cast<std::size_t>(row)])
        return;
    m_delivered[static_cast<std::size_t>(row)] = true;
    ++m_pendingRows;
    AppendFormat(m_unwritten, "%d\r\n", row);
}

void SendBoxJournal::Sync(bool force)
{
    if (m_fd < 0) {
        m_unwritten.clear();
        return;
    }
    if (!m_unwritten.empty()) {
        const int entries = static_cast<int>(std::count(m_unwritten.begin(), m_unwritten.end(), '\n'));
        WriteAllFd(m_fd, m_unwritten);
        m_unwritten.clear();
        if (m_unsynced == 0)
            m_firstUnsynced = std::chrono::steady_clock::now();
        m_unsynced += entries;
    }
    if (m_unsynced == 0)
        return;
    if (force || m_unsynced >= kSyncEveryRows || std::chrono::steady_clock::now() - m_firstUnsynced >= kSyncEvery) {
        ::fdatasync(m_fd);
        m_unsynced = 0;
    }
}

int SendBoxJournal::MaybeCompact(AddressListModel& list)
{
    if (m_pendingRows == 0)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    const auto wait = std::max<std::chrono::steady_clock::duration>(kCompactEvery, m_compactCost * kCompactCostFactor);
    if (now - m_lastCompact < wait)
        return 0;
    std::string error;
    return Compact(list, error);
}

int SendBoxJournal::Compact(AddressListModel& list, std::string& error)
{
    const auto start = std::chrono::steady_clock::now();
    Sync(true);
    const std::string text = FormatListFileText(list, m_delivered);
    // The old journal stays valid for the old file until the new file is in place; after
    // that its base no longer matches and it is ignored.
    int removed = 0;
    if (WriteFileAtomic(m_sendBoxPath, text)) {
        removed = TakeDeliveredRows(list);
        StartJournal(HashBytes(text));
    } else {
        // The old file and its journal stay as they are, and so do the rows of the list:
        // later deliveries go on into that journal until a rewrite succeeds.
        error = FileErrorText(m_sendBoxPath);
    }
    m_lastCompact = std::chrono::steady_clock::now();
    m_compactCost = m_lastCompact - start;
    return removed;
}

int SendBoxJournal::TakeDeliveredRows(AddressListModel& list)
{
    const int removed = m_pendingRows;
    if (removed > 0)
        RemoveListRows(m_call, list, m_delivered);
    m_delivered.assign(static_cast<std::size_t>(list.GetItemCount()), false);
    m_pendingRows = 0;
    return removed;
}

std::string SendBoxJournal::Finish(AddressListModel& list)
{
    Sync(true);
    TakeDeliveredRows(list);
    std::string error;
    if (list.GetItemCount() > 0) {
        error = WriteListFile(list, m_sendBoxPath);
    } else if (!RemoveFile(m_sendBoxPath) && FileExists(m_sendBoxPath)) {
        error = FileErrorText(m_sendBoxPath);
    }
    CloseJournal();
    if (error.empty())
        RemoveFile(m_journalPath);
    return error;
}

} // namespace brl
