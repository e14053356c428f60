// Ini.txt and Iniv.txt: key=value lines in a fixed order, read back key by key, each line
// whole; the server entries are compacted to the front after reading.
#include "core/settings.h"

#include "core/scramble.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/own_file.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brl {
namespace {

// ---- Numbers as atoi and sscanf("%d") read them ----

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads one "%d" at `pos` (leading white space skipped); false when no digits follow.
// Values beyond the int range are clamped.
bool ParseInt(std::string_view s, std::size_t& pos, int& value)
{
    // Works on a copy of the position, so a failed read leaves both `pos` and `value` as they
    // were.
    std::size_t i = pos;
    while (i < s.size() && IsCSpace(s[i]))
        ++i;
    bool negative = false;
    // One sign at most is consumed: "-5" gives -5, while "+-5" finds no digit after the plus and
    // fails.
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::size_t digits = i;
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Once v has passed INT_MAX + 1 it stops growing but the digits are still consumed, so the
        // next number starts behind the whole run. The largest v that is still multiplied is
        // 2147483648, which stays far inside long long. "99999999999" stops at 9999999999 and is
        // clamped below.
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (i == digits)
        return false;
    if (negative)
        v = -v;
    // The bound above lets 2147483648 through intact, so "-2147483648" comes out as exactly
    // INT_MIN, not as a clamped neighbour.
    value = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    pos = i;
    return true;
}

// Text after the number is ignored and a value without a number counts as 0: "12abc" gives 12,
// "abc" and "" give 0.
int AtoI(std::string_view s)
{
    std::size_t pos = 0;
    int v = 0;
    return ParseInt(s, pos, v) ? v : 0;
}

// "%d %d ..." into the first numbers of `out`; stops at the first that is missing.
void ScanInts(std::string_view s, int* out, std::size_t count)
{
    // `pos` carries over from one number to the next. Elements behind the first missing number
    // keep what the caller had in them: "10 20" read into {1, 2, 3, 4} leaves {10, 20, 3, 4}.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int v;
        if (!ParseInt(s, pos, v))
            return;
        out[i] = v;
    }
}

// ---- The key tables ----

enum class KeyKind { Int, Text, Password, ReadInt, ReadText, WriteInt };

// One row ties a key to a field of MainSettings. Int, ReadInt and WriteInt rows must set `number`;
// Text, Password and ReadText rows must set `text`. The other pointer is null, and the switches in
// FormatIniText and ParseIniText pick the pointer by `kind` alone, so a row with the wrong kind
// would dereference a null member pointer.
struct GeneralKey {
    const char* key;
    KeyKind kind;
    int MainSettings::*number;
    std::string MainSettings::*text;
};

// These fill in the kind and the null pointer together, so that the two cannot disagree within a
// row. Rows of the one-way kinds are spelled out in the table.
#define BRL_INT(k, f) {k, KeyKind::Int, &MainSettings::f, nullptr}
#define BRL_TEXT(k, f) {k, KeyKind::Text, nullptr, &MainSettings::f}
#define BRL_PASS(k, f) {k, KeyKind::Password, nullptr, &MainSettings::f}

// Ini.txt after "Ver" and "SeqNo", in the order written. FirstStart follows the general
// keys; the last five are read but never written.
const GeneralKey kGeneralKeys[] = {
    BRL_INT("SyFlag", m_syFlag),
    BRL_INT("SyKind", m_syKind),
    BRL_INT("Interval", m_interval),
    BRL_INT("ARead", m_aRead),
    BRL_INT("BpFlag2", m_bpFlag2),
    BRL_INT("BpFlag", m_bpFlag),
    BRL_INT("AutDelDust", m_autDelDust),
    BRL_INT("AutDelSpam", m_autDelSpam),
    BRL_INT("AutBackup", m_autBackup),
    BRL_INT("GoFlag", m_goFlag),
    BRL_TEXT("GoDir", m_goDir),
    BRL_INT("BackFlag", m_backFlag),
    BRL_INT("AutoCol", m_autoCol),
    BRL_TEXT("BackDir", m_backDir),
    BRL_TEXT("BackupDir", m_backupDir),
    BRL_TEXT("Editor", m_editor),
    BRL_TEXT("FindWord", m_findWord),
    BRL_TEXT("EditorPara", m_editorPara),
    BRL_TEXT("WindowsMailDir", m_windowsMailDir),
    BRL_INT("BrelFlag", m_brelFlag),
    BRL_INT("CondUpLowT", m_condUpLowT),
    BRL_INT("CondWCardT", m_condWCardT),
    BRL_TEXT("FtpHost", m_ftpHost),
    BRL_TEXT("FtpAcc", m_ftpAcc),
    BRL_PASS("FtpPass", m_ftpPass),
    BRL_TEXT("FtpFol", m_ftpFol),
    BRL_TEXT("NSendCsv", m_nSendCsv),
    BRL_INT("NSendColom", m_nSendColom),
    BRL_INT("NSendTop", m_nSendTop),
    BRL_INT("NSendDlm", m_nSendDlm),
    BRL_INT("ITINTERVAL", m_itInterval),
    BRL_INT("ITPREVWND", m_itPrevWnd),
    BRL_TEXT("Proxy", m_proxy),
    BRL_INT("CDUNIQ", m_cdUniq),
    BRL_INT("CDFILTER", m_cdFilter),
    BRL_INT("CDNSEND", m_cdNSend),
    BRL_INT("CDCOND", m_cdCond),
    BRL_INT("CDDEVIDE", m_cdDevide),
    BRL_INT("CDCOUNT", m_cdCount),
    BRL_INT("CDCSVSEQ", m_cdCsvSeq),
    BRL_INT("CDCSVINDEX", m_cdCsvIndex),
    BRL_INT("CDCSVTAB", m_cdCsvTab),
    BRL_TEXT("ComputerName", m_computerName),
    BRL_PASS("MaxDsp", m_maxDsp),
    BRL_TEXT("BpResp", m_bpResp),
    BRL_INT("SigDefault", m_sigDefault),
    BRL_INT("SigQuotes", m_sigQuotes),
    {"DtFlag", KeyKind::WriteInt, &MainSettings::m_dtFlag, nullptr},
    BRL_INT("FirstStart", m_firstStart),
    {"ImageFol", KeyKind::ReadText, nullptr, &MainSettings::m_imageFol},
    {"PspSyncfol", KeyKind::ReadText, nullptr, &MainSettings::m_pspSyncFol},
    {"Syncext", KeyKind::ReadText, nullptr, &MainSettings::m_syncExt},
    {"SyMaxcntiPod", KeyKind::ReadInt, &MainSettings::m_syMaxCntIPod, nullptr},
    {"SyMaxcntPsp", KeyKind::ReadInt, &MainSettings::m_syMaxCntPsp, nullptr},
};

#undef BRL_INT
#undef BRL_TEXT
#undef BRL_PASS

// Same scheme as GeneralKey for the fields of a server entry. Only the three kinds named below may
// appear: FormatIniText treats whatever is neither Int nor Text as a password, and ParseIniText
// has no case for the one-way kinds.
struct ServerKey {
    const char* key;
    KeyKind kind;   // Int, Text (written also when empty) or Password
    int CServerEntry::*number;
    std::string CServerEntry::*text;
};

// The keys of one server slot, in the order written ("%02d" of the slot appended).
const ServerKey kServerKeys[] = {
    {"SrvIdent", KeyKind::Text, nullptr, &CServerEntry::m_srvIdent},
    {"SvrDelDay", KeyKind::Int, &CServerEntry::m_svrDelDay, nullptr},
    {"SvrPopName", KeyKind::Text, nullptr, &CServerEntry::m_svrPopName},
    {"SvrSmtpName", KeyKind::Text, nullptr, &CServerEntry::m_svrSmtpName},
    {"SvrPopAcc", KeyKind::Text, nullptr, &CServerEntry::m_svrPopAcc},
    {"SvrPopPass", KeyKind::Password, nullptr, &CServerEntry::m_svrPopPass},
    {"SvrSmtpPass", KeyKind::Password, nullptr, &CServerEntry::m_svrSmtpPass},
    {"SvrPopPort", KeyKind::Int, &CServerEntry::m_svrPopPort, nullptr},
    {"SvrSmtpPort", KeyKind::Int, &CServerEntry::m_svrSmtpPort, nullptr},
    {"SrvFlag", KeyKind::Int, &CServerEntry::m_srvFlag, nullptr},
    {"SrvName", KeyKind::Text, nullptr, &CServerEntry::m_srvName},
    {"SrvMail", KeyKind::Text, nullptr, &CServerEntry::m_srvMail},
    {"SrvReply", KeyKind::Text, nullptr, &CServerEntry::m_srvReply},
    {"AuthServer", KeyKind::Text, nullptr, &CServerEntry::m_authServer},
    {"AuthAcc", KeyKind::Text, nullptr, &CServerEntry::m_authAcc},
    {"AuthKind", KeyKind::Int, &CServerEntry::m_authKind, nullptr},
    {"AuthPortNo", KeyKind::Int, &CServerEntry::m_authPortNo, nullptr},
    {"SrvSignNo", KeyKind::Int, &CServerEntry::m_srvSignNo, nullptr},
    {"SrvFolder", KeyKind::Text, nullptr, &CServerEntry::m_srvFolder},
    {"ServerChange", KeyKind::Int, &CServerEntry::m_serverChange, nullptr},
    {"ServerChangeCount", KeyKind::Int, &CServerEntry::m_serverChangeCount, nullptr},
    {"SvrSmtpSecure", KeyKind::Int, &CServerEntry::m_smtpSecurity, nullptr},
    {"SvrPopSecure", KeyKind::Int, &CServerEntry::m_popSecurity, nullptr},
    {"AuthSecure", KeyKind::Int, &CServerEntry::m_authSecurity, nullptr},
};

// The map stores views of the key literals and pointers into the table, not copies. Both tables
// have static storage, so the entries stay valid for the whole run. If a key occurred twice,
// emplace would keep the first row.
template <typename Key>
std::unordered_map<std::string_view, const Key*> IndexKeys(const Key* begin, const Key* end)
{
    std::unordered_map<std::string_view, const Key*> map;
    for (const Key* k = begin; k != end; ++k)
        map.emplace(k->key, k);
    return map;
}

const std::unordered_map<std::string_view, const GeneralKey*>& GeneralKeyIndex()
{
    // Built on the first call and then shared; the language makes this initialisation safe when
    // several threads arrive at once.
    static const auto map = IndexKeys(std::begin(kGeneralKeys), std::end(kGeneralKeys));
    return map;
}

const std::unordered_map<std::string_view, const ServerKey*>& ServerKeyIndex()
{
    static const auto map = IndexKeys(std::begin(kServerKeys), std::end(kServerKeys));
    return map;
}

// A key and the value after its '=' (keys never hold '=', so the first one ends the key).
bool SplitLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    // The rest of the line belongs to the value, further '=' included: "EditorPara=a=b" gives
    // "EditorPara" and "a=b". Nothing is trimmed, so a blank before the '=' becomes part of the
    // key and the key is not recognised.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    return true;
}

// A text value is taken only when it is not empty and does not begin with "(null)".
bool TakeText(std::string_view value, std::string& out)
{
    // On refusal `out` is not touched, which is how a field keeps its default when its line
    // carries no usable text. substr shortens itself for values under six characters, so no length
    // check is needed.
    if (value.empty() || value.substr(0, 6) == "(null)")
        return false;
    out.assign(value);
    return true;
}

// Reads the file's lines, each whole: a folder path is as long as the user made it.
template <typename Fn>
void ForEachLine(std::string_view bytes, Fn&& fn)
{
    LineReader reader(bytes);
    // The buffer is reused for each line. The view handed to `fn`, and the key and value cut from
    // it, hold only during that call, so `fn` must copy what it wants to keep.
    std::string line;
    while (reader.NextLine(line, LineReader::kNoLimit)) {
        // A line is a C string: it ends at its first NUL, then at its line break.
        if (std::size_t nul = line.find('\0'); nul != std::string::npos)
            line.resize(nul);
        CutAtLineBreakMb(line);
        fn(std::string_view(line));
    }
}

// ---- Writing ----

// Writes "key=value" so that it reads back as one line, whole however long: the value ends
// at a NUL, and CR and LF become blanks (CrLfWriter).
void PutText(CrLfWriter& w, std::string_view key, std::string_view value)
{
    w.KeyValue(key, value);
}

void PutTextIfAny(CrLfWriter& w, std::string_view key, std::string_view value)
{
    // Leaving the line out has the same effect on reading as an empty value, which TakeText
    // refuses: the field keeps the value it had before the load.
    if (!value.empty())
        PutText(w, key, value);
}

template <std::size_t N>
void PutInts(CrLfWriter& w, std::string_view key, const std::array<int, N>& values)
{
    // Joins the numbers with single blanks, the form ScanInts takes apart again: {-13, 128, 400,
    // 0} under "Fontm" becomes "Fontm=-13 128 400 0".
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            text += ' ';
        text += std::to_string(values[i]);
    }
    w.KeyValue(key, text);
}

std::mutex& SaveMutex()
{
    // One mutex for the whole process, created on first use; SaveSettings holds it while it
    // formats and writes the files.
    static std::mutex m;
    return m;
}

} // namespace

// With the sizes from the member initialisers, these names give the same three fonts as
// SetFontDefaults(4).
MainSettings::MainSettings()
    : m_bpResp("様"_sj), m_fontmf("ＭＳ ゴシック"_sj), m_fontlf("メイリオ"_sj), m_fontwf("メイリオ"_sj)
{
}

void MainSettings::SetFolderDefaults(const std::string& settingsFolder)
{
    // Replaces whatever is there, so it has to run before LoadSettings; run afterwards, it would
    // discard the "BackupDir" read from Ini.txt.
    m_backupDir = JoinPath(settingsFolder, "Backup");
}

// Sets sizes and names of all three fonts unconditionally. Like the folder default it belongs
// before the load, or the fonts read from Iniv.txt are lost.
void MainSettings::SetFontDefaults(int osKind)
{
    m_fontm = {-13, 128, 400, 0};
    m_fontmf = "ＭＳ ゴシック"_sj;
    // Only the second and third font depend on the system class: class 4 gets height -12, with
    // weight 100 for the third; the others get -13 and weight 400 for both.
    if (osKind == 4) {
        m_fontl = {-12, 128, 400, 0};
        m_fontw = {-12, 128, 100, 0};
        m_fontlf = m_fontwf = "メイリオ"_sj;
    } else {
        m_fontl = {-13, 128, 400, 0};
        m_fontw = {-13, 128, 400, 0};
        m_fontlf = m_fontwf = "MS UI Gothic";
    }
}

std::string FormatIniText(const MainSettings& s, const ServerTable& servers, bool withPasswords)
{
    CrLfWriter w;
    w.KeyValue("Ver", kSettingsVersion);
    // Handled outside the table because the field is a one-byte integer, while the table's
    // `number` pointers refer to int fields.
    w.KeyValueInt("SeqNo", s.m_seqNo);
    for (const GeneralKey& k : kGeneralKeys) {
        switch (k.kind) {
        case KeyKind::Int:
        case KeyKind::WriteInt:
            w.KeyValueInt(k.key, s.*k.number);
            break;
        case KeyKind::Text:
            PutTextIfAny(w, k.key, s.*k.text);
            break;
        case KeyKind::Password:
            // Mode 1 scrambles for the file; ParseIniText undoes it with mode 0. `withPasswords`
            // has no say here: it governs the server entries only.
            PutTextIfAny(w, k.key, ScramblePassword(s.*k.text, 1));
            break;
        // These values are not written. As the file is built anew from the record, a save drops
        // such lines from an existing Ini.txt.
        case KeyKind::ReadInt:
        case KeyKind::ReadText:
            break;
        }
    }
    // Room for the longest name, "ServerChangeCount" (17 characters), two slot digits and the NUL:
    // 20 of 32 bytes. A longer key in kServerKeys must still fit, since snprintf would cut it and
    // the slot digits would go first.
    char key[32];
    for (int i = 0; i < kServerCount; ++i) {
        const CServerEntry& e = servers[i];
        // An entry counts as in use only through its identifier; without one, none of its fields
        // are written. The key carries the slot's real index, so entries 0 and 2 give "SrvIdent00"
        // and "SrvIdent02", and the gap closes on the next load.
        if (e.m_srvIdent.empty())
            continue;
        for (const ServerKey& k : kServerKeys) {
            std::snprintf(key, sizeof key, "%s%02d", k.key, i);
            if (k.kind == KeyKind::Int)
                w.KeyValueInt(key, e.*k.number);
            else if (k.kind == KeyKind::Text)
                PutText(w, key, e.*k.text);
            else if (withPasswords)
                PutTextIfAny(w, key, ScramblePassword(e.*k.text, 1));
        }
    }
    return w.Text();
}

std::string FormatInivText(const MainSettings& s)
{
    CrLfWriter w;
    // Changed in a copy: the record is const here and keeps its own third number.
    std::array<int, 10> lastCond = s.m_lastCond;
    lastCond[2] = 0;
    PutInts(w, "LastCond", lastCond);
    PutInts(w, "Fontm", s.m_fontm);
    PutTextIfAny(w, "Fontmf", s.m_fontmf);
    PutInts(w, "Fontl", s.m_fontl);
    PutTextIfAny(w, "Fontlf", s.m_fontlf);
    PutInts(w, "Fontw", s.m_fontw);
    PutTextIfAny(w, "Fontwf", s.m_fontwf);
    w.KeyValueInt("SMDFont", s.m_smdFont);
    w.KeyValueInt("SrvNo", s.m_srvNo);
    PutInts(w, "MeiboRect", s.m_meiboRect);
    PutInts(w, "MeiboRect2", s.m_meiboRect2);
    PutInts(w, "PrevRect", s.m_prevRect);
    PutInts(w, "KeitaiRect", s.m_keitaiRect);
    PutInts(w, "WindowPos", s.m_windowPos);
    PutInts(w, "DSign", s.m_dSign);
    w.KeyValueInt("ITWIDTH", s.m_itWidth);
    return w.Text();
}

void ParseIniText(std::string_view bytes, MainSettings& s, ServerTable& servers, int& runState)
{
    // Both indexes are fetched once, before the loop, and captured by reference. For each line the
    // order of tests is "Ver", "SeqNo", the general keys, then the server keys; a line that
    // matches none of them is ignored.
    const auto& general = GeneralKeyIndex();
    const auto& serverKeys = ServerKeyIndex();
    ForEachLine(bytes, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitLine(line, key, value))
            return;
        if (key == "Ver") {
            std::string ver;
            // An empty or "(null)" version is not taken as a change, and neither is a file without
            // a "Ver" line: in both cases runState stays as it was.
            if (TakeText(value, ver) && ver != kSettingsVersion)
                runState = kRunStateVersionChanged;
            return;
        }
        if (key == "SeqNo") {
            // The cast keeps the low eight bits, so "300" is stored as 44.
            s.m_seqNo = static_cast<std::uint8_t>(AtoI(value));
            return;
        }
        if (auto it = general.find(key); it != general.end()) {
            const GeneralKey& k = *it->second;
            switch (k.kind) {
            case KeyKind::Int:
            case KeyKind::ReadInt:
                s.*k.number = AtoI(value);
                break;
            case KeyKind::Text:
            case KeyKind::ReadText:
                // The result is not needed: when the value is refused, the field simply keeps its
                // earlier text.
                TakeText(value, s.*k.text);
                break;
            case KeyKind::Password: {
                // Goes through a local string so that a refused value leaves the password in the
                // record alone, and only an accepted one is unscrambled.
                std::string stored;
                if (TakeText(value, stored))
                    s.*k.text = ScramblePassword(stored, 0);
                break;
            }
            // The key is known but its value is dropped; the record's own number goes out again at
            // the next save.
            case KeyKind::WriteInt:
                break;
            }
            return;
        }
        // A server key: its name and the slot as two digits.
        if (key.size() < 3)
            return;
        // The length check above makes both positions valid and leaves at least one character for
        // the name.
        char d1 = key[key.size() - 2], d2 = key[key.size() - 1];
        if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9')
            return;
        // "SvrPopPort07" gives slot 7 and the name "SvrPopPort". Two digits can reach 99, so the
        // slot must be checked against the table size before it is used as an index.
        int slot = (d1 - '0') * 10 + (d2 - '0');
        if (slot >= kServerCount)
            return;
        auto it = serverKeys.find(key.substr(0, key.size() - 2));
        if (it == serverKeys.end())
            return;
        const ServerKey& k = *it->second;
        CServerEntry& e = servers[slot];
        // The entry is filled in even if its identifier line comes later or not at all; whether it
        // is in use is decided once, after the last line.
        if (k.kind == KeyKind::Int) {
            e.*k.number = AtoI(value);
        } else {
            std::string text;
            if (TakeText(value, text))
                e.*k.text = k.kind == KeyKind::Password ? ScramblePassword(text, 0) : std::move(text);
        }
    });

    // Entries in use move to the front in their order; the slots behind them keep their
    // other fields but lose identifier and hosts.
    std::vector<CServerEntry> used;
    // The copies must be complete before the next loop, which clears the identifier in the entries
    // in use as well.
    for (const CServerEntry& e : servers)
        if (!e.m_srvIdent.empty())
            used.push_back(e);
    // Without this clearing, an entry that moved from slot 2 to slot 1 would still be identified
    // in slot 2 and appear twice.
    for (CServerEntry& e : servers) {
        e.m_srvIdent.clear();
        e.m_svrPopName.clear();
        e.m_svrSmtpName.clear();
    }
    // `used` came from the same table, so it cannot be longer than it. With slots 0 and 2 in use,
    // slot 2 lands in slot 1 and replaces every field there.
    for (std::size_t i = 0; i < used.size(); ++i)
        servers[i] = std::move(used[i]);
}

void ParseInivText(std::string_view bytes, MainSettings& s, int& runState)
{
    ForEachLine(bytes, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitLine(line, key, value))
            return;
        std::string text;
        // The directory itself is not kept; only its presence counts. The test for a version
        // change relies on Ini.txt having been parsed before, with the same runState.
        if (key == "LastStartDir") {
            if (TakeText(value, text) && runState != kRunStateVersionChanged)
                runState = 0;
        } else if (key == "LastCond") {
            // The third number is not restored.
            std::array<int, 10> read = s.m_lastCond;
            // Starts from the present values, so a line with fewer than ten numbers leaves the
            // rest unchanged. "1 2 9 4" sets the first, second and fourth; the 9 is read only to
            // get past it and is then replaced.
            ScanInts(value, read.data(), read.size());
            read[2] = s.m_lastCond[2];
            s.m_lastCond = read;
        } else if (key == "WindowPos") {
            ScanInts(value, s.m_windowPos.data(), s.m_windowPos.size());
        } else if (key == "Fontlf") {
            // Keys are compared whole, so "Fontlf" and "Fontl", or "MeiboRect2" and "MeiboRect",
            // cannot be confused whatever the order of the tests.
            TakeText(value, s.m_fontlf);
        } else if (key == "Fontmf") {
            TakeText(value, s.m_fontmf);
        } else if (key == "Fontwf") {
            TakeText(value, s.m_fontwf);
        } else if (key == "SrvNo") {
            s.m_srvNo = AtoI(value);
        } else if (key == "WebHome") {
            TakeText(value, s.m_webHome);
        } else if (key == "WebHomeName") {
            TakeText(value, s.m_webHomeName);
        } else if (key == "WebHomeIconUrl") {
            TakeText(value, s.m_webHomeIconUrl);
        } else if (key == "MeiboRect") {
            // ScanInts gets a bare pointer and trusts the count, so the 4 here and below must not
            // exceed the size of the array.
            ScanInts(value, s.m_meiboRect.data(), 4);
        } else if (key == "MeiboRect2") {
            ScanInts(value, s.m_meiboRect2.data(), 4);
        } else if (key == "PrevRect") {
            ScanInts(value, s.m_prevRect.data(), 4);
        } else if (key == "KeitaiRect") {
            ScanInts(value, s.m_keitaiRect.data(), 4);
        } else if (key == "Fontl") {
            ScanInts(value, s.m_fontl.data(), 4);
        } else if (key == "Fontm") {
            ScanInts(value, s.m_fontm.data(), 4);
        } else if (key == "Fontw") {
            ScanInts(value, s.m_fontw.data(), 4);
        } else if (key == "SMDFont") {
            s.m_smdFont = AtoI(value);
        } else if (key == "ITWIDTH") {
            s.m_itWidth = AtoI(value);
        } else if (key == "DSign") {
            ScanInts(value, s.m_dSign.data(), 4);
        }
    });
}

std::string GetComputerName()
{
    // The array is zeroed and its last byte is withheld from gethostname, so the name is
    // terminated even if the system cuts a long one without adding a NUL.
    char name[256] = {};
    // An empty result signals failure; SaveSettings then keeps the name already recorded.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace brl

std::string GetIniFilePath(const std::string& dataFolder, int kind)
{
    switch (kind) {
    case 0:
        return brl::JoinPath(dataFolder, "Ini.txt");
    case 1:
        return brl::JoinPath(dataFolder, "Iniv.txt");
    case 2:
        return "Ini.txt";
    case 3:
        return "Iniv.txt";
    default:
        return {};
    }
}

bool MatchIniLine(std::string_view line, std::string_view keyWithEquals, int* number, std::string* text)
{
    // An empty key would match every line, so it is refused. The '=' in the key matters: "BpFlag="
    // does not match "BpFlag2=5", where "BpFlag" alone would.
    if (keyWithEquals.empty() || line.substr(0, keyWithEquals.size()) != keyWithEquals)
        return false;
    std::string_view value = line.substr(keyWithEquals.size());
    if (number) {
        *number = brl::AtoI(value);
        return true;
    }
    // With neither target given the answer is false, even though the key matched.
    return text && brl::TakeText(value, *text);
}

void LoadSettings(const std::string& dataFolder, brl::MainSettings& settings, brl::ServerTable& servers,
                  int& runState)
{
    // The 50 server entries make Ini.txt some tens of kilobytes, Iniv.txt holds a few lines:
    // a file of megabytes is no settings file the program wrote.
    static constexpr brl::OwnFileKind kIni{4 << 20, true, "設定ファイル"_sjv,
                                           "メールサーバーなどの設定は既定の値で始めます。"_sjv};
    static constexpr brl::OwnFileKind kIniv{1 << 20, true, "設定ファイル"_sjv,
                                            "画面の配置や文字の設定は既定の値で始めます。"_sjv};
    std::string bytes;
    // Ini.txt has to come first: ParseInivText looks at the runState that the "Ver" line may have
    // set. If Ini.txt yields no bytes, Iniv.txt is still read.
    if (brl::HasBytes(brl::ReadOwnFile(GetIniFilePath(dataFolder, 0), kIni, bytes)))
        brl::ParseIniText(bytes, settings, servers, runState);
    if (brl::HasBytes(brl::ReadOwnFile(GetIniFilePath(dataFolder, 1), kIniv, bytes)))
        brl::ParseInivText(bytes, settings, runState);
}

bool SaveSettings(const std::string& dataFolder, brl::MainSettings& settings, const brl::ServerTable& servers,
                  bool withPasswords)
{
    // Stays empty on success. It carries the message out of the locked block, so nothing is
    // displayed while the mutex is held.
    std::string failure;
    {
        // The send thread saves after a connection changed a server's data while the
        // user-interface thread may be saving too: one save at a time.
        std::lock_guard<std::mutex> lock(brl::SaveMutex());
        // Checked before anything else, so a refused save changes neither the record nor the
        // files.
        if (servers[0].m_integrity != brl::kServerIntegrity) {
            failure = "設定のデータ異常です"_sj;
        } else {
            // This is why `settings` is not const. It precedes the formatting so that the new name
            // goes into the Ini.txt written below.
            if (std::string name = brl::GetComputerName(); !name.empty())
                settings.m_computerName = std::move(name);
            const std::string ini = GetIniFilePath(dataFolder, 0);
            const std::string iniv = GetIniFilePath(dataFolder, 1);
            // Iniv.txt is attempted only after Ini.txt has been written. If the second write
            // fails, the new Ini.txt stays in place beside the old Iniv.txt, and the function
            // still returns false.
            if (!brl::WriteFileAtomic(ini, brl::FormatIniText(settings, servers, withPasswords), 0600))
                failure = brl::SaveFailureText("設定の保存に失敗しました、環境を変えて起動してください"_sj, ini, errno);
            else if (!brl::WriteFileAtomic(iniv, brl::FormatInivText(settings)))
                failure = brl::SaveFailureText("設定の保存に失敗しました、環境を変えて再度行ってください"_sj, iniv, errno);
        }
    }
    // Shown outside the lock: a worker's message waits for the user-interface thread,
    // which may itself be waiting to save.
    if (failure.empty())
        return true;
    brl::ShowMessage(failure, brl::MB_ICONWARNING);
    return false;
}
