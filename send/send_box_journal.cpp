// The delivery journal of a running send and the rewrites of send.txt.
#include "send/send_box_journal.h"

#include "addrlist/list_files.h"
#include "core/file_helpers.h"
#include "core/sjis_view.h"
#include "mail/message_id.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/fs_open.h"
#include "platform/msgbox.h"
#include "platform/own_file.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "send/send_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <utility>

namespace brl {

namespace {

// A journal records some tens of bytes per row of the send.txt it follows; the Message-IDs
// kept are those of the rows left in doubt, a few batches of rows at most.
constexpr OwnFileKind kJournalFile{std::uint64_t{256} << 20, false, "送信の記録ファイル"_sjv,
                                   "送信済みの宛先が送信BOXに残っている場合があります。送信の前に確かめてください。"_sjv};
constexpr OwnFileKind kMessageIdFile{std::uint64_t{64} << 20, false, "メッセージIDの記録ファイル"_sjv,
                                     "送信中に中断した宛先へ再送するメールには新しいメッセージIDが付きます。"_sjv};

constexpr int kSyncEveryRows = 100;
constexpr auto kSyncEvery = std::chrono::seconds(1);
constexpr auto kCompactEvery = std::chrono::seconds(1);
// A rewrite may take at most this share of the send's time (1/50). Its work grows with the
// rows left, so a large send box is rewritten less often: between rewrites the journal keeps
// the deliveries, and only the rows shown in the list wait longer to leave it.
constexpr int kCompactCostFactor = 50;
// However slow the disk (a rewrite waiting seconds for its sync on a busy machine), the rows
// the send took out leave the list at least this often.
constexpr auto kCompactAtMostEvery = std::chrono::seconds(5);
// One "F" covers more rows while mails follow each other faster than this, so that the disk
// is written about this often (up to kPacedFlightBatch rows); after a machine stop at most two
// such batches are in doubt. Whenever the send had to wait for the disk the batch grows
// further (up to kMaxFlightBatch): a fast send on a busy disk does not wait for it again.
constexpr auto kFlightEvery = std::chrono::milliseconds(50);
constexpr int kPacedFlightBatch = 128;
constexpr int kMaxFlightBatch = 8192;

// Changes with every start of the machine; what a process wrote before its crash is still in
// the files as long as it is the same.
std::string BootId()
{
    static const std::string id = [] {
        std::string text;
        ReadWholeFile("/proc/sys/kernel/random/boot_id", text);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }();
    return id;
}

// What a journal says about the rows of its send.txt.
struct JournalState {
    std::uint64_t base = 0;
    bool sameBoot = false;
    std::string logPath;
    std::string nameSuffix;   // the honorific the names of the mails carried
    std::string midToken;     // what the Message-IDs were derived from
    std::string midDomain;
    std::string midPrint;
    std::set<int> delivered;
    std::set<int> refused;
    std::set<int> started;
    std::set<int> covered;   // by an "F"
    std::set<int> doubted;   // left in doubt by the send itself, which logged them so

    // Rows that may have their mail without the program knowing.
    std::vector<int> InDoubt() const
    {
        std::set<int> rows = doubted;
        for (int r : sameBoot ? started : covered)
            if (!delivered.count(r) && !refused.count(r))
                rows.insert(r);
        return {rows.begin(), rows.end()};
    }
};

int ParseRow(std::string_view text)
{
    int row = -1;
    auto r = std::from_chars(text.data(), text.data() + text.size(), row);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && row >= 0 ? row : -1;
}

// The records for the send.txt whose bytes hash to `base`; false when the text is no journal
// or has none for that file.
bool ParseJournal(std::string_view text, std::uint64_t base, JournalState& state)
{
    if (text.substr(0, 5) != "BASE ")
        return false;
    auto res = std::from_chars(text.data() + 5, text.data() + text.size(), state.base, 16);
    if (res.ec != std::errc())
        return false;
    // The state before the last "NEXT" until that file is known to have come (the journal is
    // replaced then) or not to ("STAY"). Without either the file on the disk tells.
    std::optional<JournalState> before;
    std::size_t pos = static_cast<std::size_t>(res.ptr - text.data());
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A line cut short by a crash has no line end: it is not counted.
        if (end == std::string_view::npos)
            break;
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 5) == "NEXT ") {
            // Two "NEXT" without a "STAY" between are left by an earlier version, which named a
            // new file before writing it and, when it did not come, went on recording for the
            // old one: for the old file the records before the first count, as they always did.
            if (before && before->base == base) {
                state = std::move(*before);
                return true;
            }
            std::uint64_t next = 0;
            const auto r = std::from_chars(line.data() + 5, line.data() + line.size(), next, 16);
            if (r.ec != std::errc())
                break;
            before = state;
            state.base = next;
            state.delivered.clear();
            state.refused.clear();
            state.started.clear();
            state.covered.clear();
            state.doubted.clear();
        } else if (line == "STAY") {
            // The new file never replaced the old one: the records from here on are numbered
            // by the rows of the old file again.
            if (before)
                state = std::move(*std::exchange(before, std::nullopt));
        } else if (line.substr(0, 5) == "BOOT ") {
            state.sameBoot = !BootId().empty() && line.substr(5) == BootId();
        } else if (line.substr(0, 4) == "LOG ") {
            state.logPath = line.substr(4);
        } else if (line.substr(0, 4) == "MID ") {
            const std::string_view rest = line.substr(4);
            const std::size_t a = rest.find(' ');
            const std::size_t b = a == std::string_view::npos ? a : rest.find(' ', a + 1);
            if (b != std::string_view::npos) {
                state.midToken = rest.substr(0, a);
                state.midDomain = rest.substr(a + 1, b - a - 1);
                state.midPrint = rest.substr(b + 1);
            }
        } else if (line.substr(0, 4) == "HON ") {
            state.nameSuffix = line.substr(4);
        } else if (line.substr(0, 2) == "F ") {
            const std::size_t space = line.find(' ', 2);
            const int first = ParseRow(line.substr(2, space == std::string_view::npos ? 0 : space - 2));
            const int last = space == std::string_view::npos ? -1 : ParseRow(line.substr(space + 1));
            for (int r = first; first >= 0 && r <= last; ++r)
                state.covered.insert(r);
        } else if (line.substr(0, 2) == "S ") {
            if (int r = ParseRow(line.substr(2)); r >= 0)
                state.started.insert(r);
        } else if (line.substr(0, 2) == "N ") {
            if (int r = ParseRow(line.substr(2)); r >= 0)
                state.refused.insert(r);
        } else if (line.substr(0, 2) == "D ") {
            if (int r = ParseRow(line.substr(2)); r >= 0)
                state.doubted.insert(r);
        } else if (int r = ParseRow(line); r >= 0) {
            state.delivered.insert(r);
        }
    }
    // Nothing says whether the last file named came: the file on the disk tells.
    if (before && before->base == base)
        state = std::move(*before);
    return state.base == base;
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

// True when the file holds exactly `bytes` and they are on the disk: a send box the copy
// command has just written need not be written again before the journal refers to it.
bool SameBytesOnDisk(const std::string& path, std::string_view bytes)
{
    std::string onDisk;
    if (!ReadWholeFileWithin(path, bytes.size(), onDisk) || onDisk != bytes)
        return false;
    const int fd = ::open(ToSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
}

// The highest row number of the log's result table.
int LastLogRowNumber(std::string_view log)
{
    static constexpr std::string_view kCell = "<TR><TD align=center>";
    int last = 0;
    for (std::size_t at = log.find(kCell); at != std::string_view::npos; at = log.find(kCell, at + 1)) {
        int n = 0;
        const char* begin = log.data() + at + kCell.size();
        const auto r = std::from_chars(begin, log.data() + log.size(), n);
        if (r.ec == std::errc() && r.ptr != begin && *r.ptr == '<')
            last = std::max(last, n);
    }
    return last;
}

// Rows of their own in the result table of the interrupted send's log, numbered on from its
// last row: before the end of the table when the log was finished, else after its last row,
// and the table and the page are ended.
void LogInDoubt(const std::string& logPath, const std::string& nameSuffix, const std::vector<InFlightRecipient>& rows)
{
    std::string log;
    if (logPath.empty() || rows.empty() || !ReadWholeFile(logPath, log))
        return;
    int number = LastLogRowNumber(log);
    std::string text;
    for (const InFlightRecipient& r : rows)
        text += CSendLog::FormatResultRow(++number, std::time(nullptr), CSendLog::UnknownStatus(),
                                          r.name.empty() ? r.name : r.name + nameSuffix, r.address,
                                          InFlightLogRemark());
    static constexpr std::string_view kTableEnd = "</TBODY></TABLE>\r\n";
    const std::size_t header = SjisView(log).RFind("送信結果"_sj);
    const std::size_t end = log.rfind(kTableEnd);
    if (header != std::string::npos && end != std::string::npos && end > header)
        log.insert(end, text);
    else
        log += text + std::string(kTableEnd) + "</BODY></HTML>\r\n";
    WriteFileAtomic(logPath, log);
}

// The rows kept in doubt keep the Message-IDs their mails had: one carried already (the mail
// was itself a second send), else the one the send derived.
void CarryMessageIds(const std::string& sendBoxPath, const JournalState& state,
                     const std::vector<InFlightRecipient>& rows)
{
    std::vector<CarriedMessageId> entries = ReadCarriedMessageIds(sendBoxPath);
    const std::size_t before = entries.size();
    for (const InFlightRecipient& r : rows) {
        const std::string address = MessageIdRecipientKey(r.address);
        const bool known = std::any_of(entries.begin(), entries.end(), [&](const CarriedMessageId& e) {
            return e.print == state.midPrint && e.address == address;
        });
        if (!known && !address.empty())
            entries.push_back({state.midPrint, address, DerivedMessageId(state.midToken, address, 0, state.midDomain)});
    }
    if (entries.size() != before && !WriteCarriedMessageIds(sendBoxPath, entries))
        ShowMessage(CarriedMessageIdsSaveError(sendBoxPath, errno), MB_ICONWARNING);
}

} // namespace

std::string CarriedMessageIdPath(const std::string& sendBoxPath)
{
    return JoinPath(ParentPath(sendBoxPath), "send.mid");
}

std::vector<CarriedMessageId> ReadCarriedMessageIds(const std::string& sendBoxPath)
{
    std::vector<CarriedMessageId> entries;
    std::string text;
    if (ReadOwnFile(CarriedMessageIdPath(sendBoxPath), kMessageIdFile, text) != OwnFileRead::Read)
        return entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A line cut short has no line end: it is not taken.
        if (end == std::string::npos)
            break;
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
        if (b == std::string_view::npos)
            continue;
        CarriedMessageId e{std::string(line.substr(0, a)), MessageIdRecipientKey(line.substr(a + 1, b - a - 1)),
                           std::string(line.substr(b + 1))};
        if (IsValidMessageId(e.id))
            entries.push_back(std::move(e));
    }
    return entries;
}

std::string CarriedMessageIdsSaveError(const std::string& sendBoxPath, int err)
{
    return SaveFailureText("送信中に中断した宛先のメッセージIDを保存できませんでした。\n"
                           "再送するメールには新しいメッセージIDが付き、受信側では別のメールとして扱われます。"_sj,
                           CarriedMessageIdPath(sendBoxPath), err);
}

bool WriteCarriedMessageIds(const std::string& sendBoxPath, const std::vector<CarriedMessageId>& entries)
{
    const std::string path = CarriedMessageIdPath(sendBoxPath);
    if (entries.empty())
        return RemoveFile(path) || !FileExists(path);
    std::string text;
    for (const CarriedMessageId& e : entries)
        text += e.print + "\t" + e.address + "\t" + e.id + "\r\n";
    return WriteFileAtomic(path, text);
}

BackgroundDataSync::~BackgroundDataSync()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BackgroundDataSync::Start(int fd)
{
    {
        std::lock_guard lock(m_mutex);
        m_fd = fd;
        m_request = true;
        m_done = false;
    }
    m_started = true;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    else
        m_wake.notify_all();
}

bool BackgroundDataSync::Done()
{
    std::lock_guard lock(m_mutex);
    return m_done;
}

int BackgroundDataSync::Take()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_done; });
    m_started = false;
    m_done = false;
    return m_error;
}

void BackgroundDataSync::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_request || m_quit; });
        if (!m_request)
            return;
        m_request = false;
        const int fd = m_fd;
        lock.unlock();
        const int error = ::fdatasync(fd) == 0 ? 0 : errno;
        lock.lock();
        m_error = error;
        m_done = true;
        m_wake.notify_all();
    }
}

std::string SendBoxJournalPath(const std::string& sendBoxPath)
{
    return JoinPath(ParentPath(sendBoxPath), "send.jnl");
}

std::string InFlightLogRemark()
{
    return "送信中に中断(届いている可能性あり)"_sj;
}

std::string FormatRowsInDoubt(const std::vector<InFlightRecipient>& rows)
{
    constexpr std::size_t kShown = 20;
    std::string list;
    for (std::size_t i = 0; i < rows.size() && i < kShown; ++i) {
        // A cell may hold a line break; the list shows one line per recipient.
        std::string name = rows[i].name;
        std::replace(name.begin(), name.end(), '\r', ' ');
        std::replace(name.begin(), name.end(), '\n', ' ');
        list += name.empty() ? rows[i].address : name + " <" + rows[i].address + ">";
        list += '\n';
    }
    if (rows.size() > kShown)
        list += Format("ほか %d 件\n"_sj, static_cast<int>(rows.size() - kShown));
    return list;
}

bool RecoverSendBoxFile(const std::string& sendBoxPath, const InFlightChoice& choose)
{
    const std::string journalPath = SendBoxJournalPath(sendBoxPath);
    std::string journal;
    if (!FileExists(journalPath) || ReadOwnFile(journalPath, kJournalFile, journal) != OwnFileRead::Read)
        return true;
    std::string text;
    JournalState state;
    if (ReadSendBoxText(sendBoxPath, text) && ParseJournal(journal, ::HashBytes(text), state)) {
        std::vector<std::string_view> rows;
        std::vector<InFlightRecipient> recipients;
        {
            std::vector<std::string> cells;
            std::string_view raw;
            std::size_t pos = 0;
            while (NextListFileRow(text, pos, cells, &raw)) {
                rows.push_back(raw);
                recipients.push_back({static_cast<int>(rows.size()) - 1, cells.empty() ? std::string() : cells[0],
                                      cells.size() > 1 ? cells[1] : std::string()});
            }
        }
        std::vector<bool> drop(rows.size(), false);
        for (int r : state.delivered)
            if (static_cast<std::size_t>(r) < rows.size())
                drop[static_cast<std::size_t>(r)] = true;
        std::vector<InFlightRecipient> inDoubt;
        std::vector<InFlightRecipient> unlogged;   // the send stopped before it could log them
        for (int r : state.InDoubt()) {
            if (static_cast<std::size_t>(r) >= rows.size())
                continue;
            inDoubt.push_back(recipients[static_cast<std::size_t>(r)]);
            if (!state.doubted.count(r))
                unlogged.push_back(inDoubt.back());
        }
        if (!inDoubt.empty()) {
            LogInDoubt(state.logPath, state.nameSuffix, unlogged);
            if (!choose || !choose(inDoubt)) {
                for (const InFlightRecipient& r : inDoubt)
                    drop[static_cast<std::size_t>(r.row)] = true;
            } else if (!state.midToken.empty()) {
                CarryMessageIds(sendBoxPath, state, inDoubt);
            }
        }
        if (std::find(drop.begin(), drop.end(), true) != drop.end()) {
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
            const bool ok =
                any ? WriteFileAtomic(sendBoxPath, out) : (RemoveFile(sendBoxPath) || !FileExists(sendBoxPath));
            if (!ok)
                return false;
        }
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

int SendBoxJournal::Begin(AddressListModel& list, std::string& error, std::vector<InFlightRecipient>* inDoubt)
{
    error.clear();
    int removed = 0;
    std::string text = FormatListFileText(list);
    std::string journal;
    JournalState state;
    if (FileExists(m_journalPath) && ReadOwnFile(m_journalPath, kJournalFile, journal) == OwnFileRead::Read &&
        ParseJournal(journal, ::HashBytes(text), state)) {
        std::vector<bool> drop(static_cast<std::size_t>(list.GetItemCount()), false);
        auto take = [&](int r) {
            if (r < list.GetItemCount() && !drop[static_cast<std::size_t>(r)]) {
                drop[static_cast<std::size_t>(r)] = true;
                ++removed;
            }
        };
        for (int r : state.delivered)
            take(r);
        for (int r : state.InDoubt()) {
            if (r >= list.GetItemCount())
                continue;
            take(r);
            if (inDoubt)
                inDoubt->push_back({r, std::string(list.GetItemText(r, 0)), std::string(list.GetItemText(r, 1))});
        }
        if (removed > 0) {
            RemoveListRows(m_call, list, drop);
            text = FormatListFileText(list);
        }
    }
    m_delivered.assign(static_cast<std::size_t>(list.GetItemCount()), false);
    m_doubted.assign(m_delivered.size(), false);
    m_pendingRows = 0;
    m_lastCompact = m_clock();
    if (!SameBytesOnDisk(m_sendBoxPath, text) && !WriteFileAtomic(m_sendBoxPath, text)) {
        error = FileErrorText(m_sendBoxPath, errno);
        m_error = error;
        return removed;
    }
    StartJournal(::HashBytes(text));
    return removed;
}

bool SendBoxJournal::StartJournal(std::uint64_t base)
{
    CloseJournal();
    m_unsynced = 0;
    m_flightThrough = -1;
    std::string head = JournalHead(base);
    // The first rows go to the disk with the head, which the atomic write forces there anyway.
    const int through = std::min(m_flightBatch, static_cast<int>(m_delivered.size())) - 1;
    if (through >= 0)
        AppendFormat(head, "F 0 %d\r\n", through);
    if (!WriteFileAtomic(m_journalPath, head)) {
        m_error = FileErrorText(m_journalPath, errno);
        return false;
    }
    m_flightThrough = through;
    m_fd = ::open(ToSystemPath(m_journalPath).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    m_size = -1;
    if (m_fd < 0) {
        m_error = FileErrorText(m_journalPath, errno);
        return false;
    }
    return true;
}

std::string SendBoxJournal::JournalHead(std::uint64_t base) const
{
    std::string head = Format("BASE %016llx\r\nBOOT %s\r\n", static_cast<unsigned long long>(base), BootId().c_str());
    if (!m_logPath.empty())
        head += "LOG " + m_logPath + "\r\n";
    if (!m_nameSuffix.empty())
        head += "HON " + m_nameSuffix + "\r\n";
    if (!m_midToken.empty())
        head += "MID " + m_midToken + " " + m_midDomain + " " + m_midPrint + "\r\n";
    for (std::size_t r = 0; r < m_doubted.size(); ++r)
        if (m_doubted[r])
            AppendFormat(head, "D %d\r\n", static_cast<int>(r));
    return head;
}

bool SendBoxJournal::CarryDoubtTo(const std::string& text, bool& named)
{
    named = false;
    std::string entries;
    int row = 0;   // in the new file
    for (std::size_t r = 0; r < m_doubted.size(); ++r) {
        if (m_delivered[r])
            continue;
        if (m_doubted[r])
            AppendFormat(entries, "D %d\r\n", row);
        ++row;
    }
    if (entries.empty())
        return true;
    // A stop of the machine right after send.txt is replaced must not lose them.
    named = Append(Format("NEXT %016llx\r\n", static_cast<unsigned long long>(::HashBytes(text))) + entries);
    return named && DataSync();
}

bool SendBoxJournal::ReplaceSendBox(const std::string& text, int& error)
{
    error = 0;
    // The journal names the new file only once that file is whole on the disk, and says so
    // when it still does not come: the records that follow are numbered by the rows of the
    // file that is there.
    StagedFile staged;
    if (!staged.Write(m_sendBoxPath, text)) {
        error = errno;
        return false;
    }
    bool named = false;
    if (!CarryDoubtTo(text, named))
        return false;
    if (staged.Commit())
        return true;
    error = errno;
    if (staged.Renamed())
        return true;
    if (named && Append("STAY\r\n"))
        DataSync();
    return false;
}

void SendBoxJournal::CloseJournal()
{
    WaitForFlight();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SendBoxJournal::Append(std::string_view entry)
{
    if (m_fd < 0 || !m_error.empty())
        return false;
    if (!AppendWholeToFd(m_fd, entry, m_journalPath, &m_size)) {
        m_error = FileErrorText(m_journalPath, errno);
        return false;
    }
    if (m_unsynced++ == 0)
        m_firstUnsynced = std::chrono::steady_clock::now();
    return true;
}

bool SendBoxJournal::DataSync()
{
    if (m_fd < 0 || !m_error.empty())
        return false;
    if (!SyncFd(m_fd, m_journalPath)) {
        m_error = FileErrorText(m_journalPath, errno);
        return false;
    }
    m_unsynced = 0;
    return true;
}

bool SendBoxJournal::WaitForFlight()
{
    if (!m_pendingSync.Started())
        return true;
    const int err = m_pendingSync.Take();
    if (err != 0) {
        if (m_error.empty())
            m_error = FileErrorText(m_journalPath, err);
        return false;
    }
    m_flightThrough = std::max(m_flightThrough, m_pendingThrough);
    return true;
}

bool SendBoxJournal::Starting(int first, int last)
{
    const int rows = static_cast<int>(m_delivered.size());
    if (first < 0 || last < first || last >= rows)
        return !Failed();
    if (last > m_flightThrough && m_pendingSync.Started() && !m_pendingSync.Done())
        m_flightBatch = std::min(m_flightBatch * 4, kMaxFlightBatch);
    if (last > m_flightThrough && (!WaitForFlight() || Failed()))
        return false;
    if (last > m_flightThrough) {
        // Nothing covers these rows yet: the disk is waited on now.
        const int through = std::min(std::max(last, first + m_flightBatch - 1), rows - 1);
        if (!Append(Format("F %d %d\r\n", first, through)) || !DataSync())
            return false;
        m_flightThrough = through;
    }
    // Once half the covered rows are used, the next ones go to the disk in the background, so
    // that a fast send does not wait for it.
    if (!m_pendingSync.Started() && m_flightThrough + 1 < rows && m_flightThrough - last < (m_flightBatch + 1) / 2) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastFlight < kFlightEvery)
            m_flightBatch = std::max(m_flightBatch, std::min(m_flightBatch * 2, kPacedFlightBatch));
        else if (now - m_lastFlight > 4 * kFlightEvery)
            m_flightBatch = std::max(m_flightBatch / 2, 1);
        m_lastFlight = now;
        const int from = m_flightThrough + 1;
        m_pendingThrough = std::min(from + m_flightBatch - 1, rows - 1);
        if (!Append(Format("F %d %d\r\n", from, m_pendingThrough)))
            return false;
        m_unsynced = 0;
        m_pendingSync.Start(m_fd);
    }
    std::string entries;
    for (int r = first; r <= last; ++r) {
        entries += "S ";
        AppendDecimal(entries, r);
        entries += "\r\n";
    }
    return Append(entries);
}

void SendBoxJournal::Delivered(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_delivered.size() || m_delivered[static_cast<std::size_t>(row)])
        return;
    m_delivered[static_cast<std::size_t>(row)] = true;
    ++m_pendingRows;
    std::string entry;
    AppendDecimal(entry, row);
    entry += "\r\n";
    Append(entry);
}

void SendBoxJournal::Refused(int row)
{
    if (row >= 0 && static_cast<std::size_t>(row) < m_delivered.size())
        Append(Format("N %d\r\n", row));
}

void SendBoxJournal::InDoubt(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_doubted.size())
        return;
    m_doubted[static_cast<std::size_t>(row)] = true;
    Append(Format("D %d\r\n", row));
}

void SendBoxJournal::Sync(bool force)
{
    if (m_unsynced == 0)
        return;
    if (force || m_unsynced >= kSyncEveryRows || std::chrono::steady_clock::now() - m_firstUnsynced >= kSyncEvery)
        DataSync();
}

int SendBoxJournal::MaybeCompact(AddressListModel& list)
{
    if (m_pendingRows == 0 || Failed())
        return 0;
    const auto now = m_clock();
    const auto wait = std::clamp<std::chrono::steady_clock::duration>(m_compactCost * kCompactCostFactor, kCompactEvery,
                                                                      kCompactAtMostEvery);
    if (now - m_lastCompact < wait)
        return 0;
    std::string error;
    return Compact(list, error);
}

int SendBoxJournal::Compact(AddressListModel& list, std::string& error)
{
    const auto start = m_clock();
    Sync(true);
    const std::string text = FormatListFileText(list, m_delivered);
    // The old journal stays valid for the old file until the new file is in place; after
    // that its base no longer matches and only the rows in doubt are taken from it.
    int removed = 0;
    int boxError = 0;
    if (ReplaceSendBox(text, boxError)) {
        removed = TakeDeliveredRows(list);
        StartJournal(::HashBytes(text));
    }
    // When send.txt was not replaced the old file and its journal stay as they are, and so do
    // the rows of the list: the deliveries of the mail under way still go into that journal,
    // but no further mail may go while send.txt cannot be kept (nor when the new file is in
    // place but perhaps not on the disk).
    error = m_error;
    if (error.empty() && boxError != 0)
        error = FileErrorText(m_sendBoxPath, boxError);
    if (!error.empty() && m_boxError.empty())
        m_boxError = error;
    m_lastCompact = m_clock();
    m_compactCost = m_lastCompact - start;
    return removed;
}

int SendBoxJournal::TakeDeliveredRows(AddressListModel& list)
{
    const int removed = m_pendingRows;
    if (removed > 0)
        RemoveListRows(m_call, list, m_delivered);
    std::vector<bool> doubted;
    doubted.reserve(static_cast<std::size_t>(list.GetItemCount()));
    for (std::size_t r = 0; r < m_doubted.size(); ++r)
        if (!m_delivered[r])
            doubted.push_back(m_doubted[r]);
    doubted.resize(static_cast<std::size_t>(list.GetItemCount()), false);
    m_doubted = std::move(doubted);
    m_delivered.assign(static_cast<std::size_t>(list.GetItemCount()), false);
    m_pendingRows = 0;
    return removed;
}

std::string SendBoxJournal::Finish(AddressListModel& list)
{
    // With every row delivered both files go: the records need not reach the disk first (a
    // machine stop before the removal only puts the last rows in doubt).
    if (m_pendingRows < static_cast<int>(m_delivered.size()))
        Sync(true);
    const bool doubt = std::find(m_doubted.begin(), m_doubted.end(), true) != m_doubted.end();
    // The rows left: send.txt, and what the journal of the rows in doubt names.
    const std::string text = FormatListFileText(list, m_delivered);
    std::string error;
    bool replaced = false;
    if (!text.empty()) {
        int boxError = 0;
        replaced = ReplaceSendBox(text, boxError);
        if (boxError != 0)
            error = ListFileSaveErrorText(m_sendBoxPath, boxError);
    } else {
        replaced = RemoveFile(m_sendBoxPath) || !FileExists(m_sendBoxPath);
        if (!replaced)
            error = FileErrorText(m_sendBoxPath, errno);
    }
    if (!replaced) {
        // The list, send.txt and its journal stay as they are: the journal tells the next send
        // or the next open which rows went out.
        CloseJournal();
        return error.empty() ? m_error : error;
    }
    TakeDeliveredRows(list);
    CloseJournal();
    if (error.empty() && !doubt)
        RemoveFile(m_journalPath);
    // Nothing goes out any more: a journal of the rows in doubt alone takes the place of the
    // one that said which rows might (a machine stop would put those in doubt as well).
    if (error.empty() && doubt)
        WriteFileAtomic(m_journalPath, JournalHead(::HashBytes(text)));
    return error;
}

} // namespace brl
