// custom.txt: the per-folder settings of a list.
#include "project/list_custom.h"

#include "core/scramble.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/textio.h"
#include "project/project_file.h"

#include <cstdlib>

namespace brl {

namespace {

// Turns the settings of one list into the lines of custom.txt and back. Saving formats the whole
// CListCustom and replaces the file; loading splits the bytes into lines and applies them one at a
// time. The look of the list is handled key by key, while the keys from "Server" on go through
// VisitRuleKeys with a RuleWriter or a RuleReader, so both directions share one list of names.
constexpr unsigned kCustomFileMode = 0600;   // holds the remote-list password

int Red(int color) { return color & 0xFF; }
int Green(int color) { return (color >> 8) & 0xFF; }
int Blue(int color) { return (color >> 16) & 0xFF; }
// Red is the lowest byte: "255 128 0" becomes 0x0080FF. The masks keep an out-of-range number from
// spilling into the next colour; 256 turns into 0.
int Rgb(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// Up to `count` decimal numbers separated by blanks, as sscanf("%d %d ...") takes them:
// reading stops at the first text that is not a number; missing numbers are 0.
template <std::size_t N>
void ParseNumbers(std::string_view text, std::array<int, N>& numbers)
{
    // Cleared first, so positions after the last number read are 0: "12 x 5" read for three
    // numbers gives 12, 0, 0. The copy is needed because strtol wants a terminated string, which a
    // string_view does not promise.
    numbers.fill(0);
    std::string buffer(text);
    const char* p = buffer.c_str();
    for (std::size_t i = 0; i < N; ++i) {
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        if (end == p)
            break;
        numbers[i] = static_cast<int>(value);
        p = end;
    }
}

// The whole key must match, case included, with '=' right after it, so "DistKey" does not take
// "DistKeyFlag00=1". "Border=" matches with an empty value. `value` points into `line` and is
// untouched when nothing matches.
bool MatchKey(std::string_view line, std::string_view key, std::string_view& value)
{
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
        return false;
    value = line.substr(key.size() + 1);
    return true;
}

// The names are built on the first call and kept, so the reference stays valid. `n` is not checked
// and must be 0 to kKeyCount - 1; 3 gives "DistKeyFlag03".
const std::string& DistKeyFlagName(int n)
{
    static const auto names = [] {
        std::array<std::string, CDistRule::kKeyCount> a;
        for (int i = 0; i < CDistRule::kKeyCount; ++i)
            a[i] = Format("DistKeyFlag%02d", i);
        return a;
    }();
    return names[n];
}

const std::string& DistKeyName(int n)
{
    static const auto names = [] {
        std::array<std::string, CDistRule::kKeyCount> a;
        for (int i = 0; i < CDistRule::kKeyCount; ++i)
            a[i] = Format("DistKey%02d", i);
        return a;
    }();
    return names[n];
}

// The keys from "Server" on, in the order the file holds them.
template <typename Visitor>
void VisitRuleKeys(CListCustom& c, Visitor& v)
{
    CDistRule& d = c.m_distRule;
    CForwardRule& f = c.m_forwardRule;
    v.Str("Server", c.m_server);
    v.Int("DistKind", d.m_distKind);
    v.Int("DistFlag", d.m_distFlag);
    v.Str("DistFrom", d.m_distFrom);
    v.Str("DistTom", d.m_distTom);
    v.Str("DistSrv", d.m_distSrv);
    v.DistKeys(d);
    v.Int("ForwardFlag", f.m_forwardFlag);
    v.Int("ForwardLimitCr", f.m_forwardLimitCr);
    v.Int("ForwardLimitSz", f.m_forwardLimitSz);
    v.Str("ForwardTo", f.m_forwardTo);
    v.Str("ForwardCc", f.m_forwardCc);
    v.Str("ForwardFrom", f.m_forwardFrom);
    v.Str("ForwardStr", f.m_forwardStr);
    v.Str("ForwardStartStr", f.m_forwardStartStr);
    v.Str("ForwardStopStr", f.m_forwardStopStr);
    v.Int("ForwardToggle", f.m_forwardToggle);
    v.Str("FtpHost", f.m_ftp.m_host);
    v.Str("FtpAccount", f.m_ftp.m_account);
    v.Str("FtpDir", f.m_ftp.m_dir);
    v.Int("FtpFlag", f.m_ftp.m_flag);
    v.Str("HttpUrl", f.m_ftp.m_httpUrl);
    v.Pass("FtpPass", f.m_ftp.m_pass);
    v.Int("ViewMode", c.m_viewMode);
}

struct RuleWriter : IniKeyWriter {
    // Pairs are written while the key text is set; the first empty key ends the list.
    void DistKeys(CDistRule& d)
    {
        for (int n = 0; n < CDistRule::kKeyCount && !d.m_distKey[n].empty(); ++n) {
            ReadWriteIniInt(0, &out, DistKeyFlagName(n), d.m_distKeyFlag[n], {});
            ReadWriteIniString(0, &out, DistKeyName(n), d.m_distKey[n], {});
        }
    }
};

// custom.txt takes whatever follows "FtpPass=" as the password, an empty one included.
struct RuleReader : IniKeyReader {
    void Pass(std::string_view key, std::string& value)
    {
        std::string_view text;
        if (!done && MatchKey(line, key, text)) {
            value = ScramblePassword(text, 0);
            done = true;
        }
    }
    void DistKeys(CDistRule& d)
    {
        // Spares other lines the comparison with two names for each of the kKeyCount pairs;
        // "DistKind" already fails here.
        if (done || !line.starts_with("DistKey"))
            return;
        for (int n = 0; n < CDistRule::kKeyCount && !done; ++n) {
            Int(DistKeyFlagName(n), d.m_distKeyFlag[n]);
            Str(DistKeyName(n), d.m_distKey[n]);
        }
    }
};

void ParseLine(std::string_view line, CListCustom& c)
{
    std::string_view text;
    if (MatchKey(line, "ListView", text)) {
        std::array<int, 2> v;
        ParseNumbers(text, v);
        c.m_sortColumn = v[0];
        c.m_sortOrder = v[1];
    } else if (MatchKey(line, "ListCol", text)) {
        ParseNumbers(text, c.m_loadedWidths);
        c.m_hasLoadedWidths = true;
        // Sets only columns the control already has. While m_columnWidths is empty the loop does
        // nothing, and the numbers wait in m_loadedWidths.
        for (std::size_t i = 0; i < c.m_columnWidths.size() && i < c.m_loadedWidths.size(); ++i)
            c.m_columnWidths[i] = c.m_loadedWidths[i];
    } else if (MatchKey(line, "BackColor", text)) {
        std::array<int, 3> v;
        ParseNumbers(text, v);
        // The file has no key of its own for the background behind the text, so it follows
        // BackColor.
        c.m_backColor = c.m_textBackColor = Rgb(v[0], v[1], v[2]);
    } else if (MatchKey(line, "TextColor", text)) {
        std::array<int, 3> v;
        ParseNumbers(text, v);
        c.m_textColor = Rgb(v[0], v[1], v[2]);
    } else if (MatchKey(line, "Border", text)) {
        c.m_border = std::atoi(std::string(text).c_str());
    } else if (MatchKey(line, "Doho", text)) {
        c.m_doho = std::atoi(std::string(text).c_str());
    } else if (MatchKey(line, "Backup", text)) {
        c.m_backup = std::atoi(std::string(text).c_str());
    } else if (MatchKey(line, "Grid", text)) {
        c.m_grid = std::atoi(std::string(text).c_str());
    } else {
        // A reader serves one line: once a key has taken it, `done` makes the later keys pass it
        // over.
        RuleReader reader{{line}};
        VisitRuleKeys(c, reader);
    }
}

} // namespace

std::string FormatListCustomisation(const CListCustom& custom)
{
    CrLfWriter out;
    out.Raw(Format("BackColor=%d %d %d\r\n", Red(custom.m_backColor), Green(custom.m_backColor),
                   Blue(custom.m_backColor)));
    out.Raw(Format("TextColor=%d %d %d\r\n", Red(custom.m_textColor), Green(custom.m_textColor),
                   Blue(custom.m_textColor)));
    out.Raw(Format("ListView=%d %d\r\n", custom.m_sortColumn, custom.m_sortOrder));
    std::string widths = "ListCol=";
    for (int i = 0; i < CListCustom::kSavedColumns; ++i) {
        // Twelve numbers are written whatever the column count: five columns give five widths and
        // seven zeros, and columns after the twelfth are not saved.
        int width = i < static_cast<int>(custom.m_columnWidths.size()) ? custom.m_columnWidths[i] : 0;
        AppendFormat(widths, "%d ", width);
    }
    out.Line(widths);
    out.Raw(Format("Border=%d\r\nGrid=%d\r\nDoho=%d\r\nBackup=%d\r\n", custom.m_border, custom.m_grid,
                   custom.m_doho, custom.m_backup));
    CListCustom copy = custom;   // the visitor hands out non-const fields
    RuleWriter writer{{out}};
    VisitRuleKeys(copy, writer);
    return out.Text();
}

void ParseListCustomisation(std::string_view bytes, CListCustom& custom)
{
    LineReader reader(bytes);
    std::string line;
    // A server, a URL or a password is as long as the user gave it: each line is read whole.
    while (reader.NextLine(line, LineReader::kNoLimit)) {
        CutAtLineBreakMb(line);
        ParseLine(line, custom);
    }
    // Checked after the last line because the two colours come from separate lines: a check after
    // each line could reset a pair of which only one half had been read.
    if (custom.m_backColor == custom.m_textColor) {
        custom.m_backColor = custom.m_textBackColor = 0xFFFFFF;
        custom.m_textColor = 0;
    }
}

std::string CustomFilePathOf(const std::string& path)
{
    // The disk decides: a path that does not exist is taken as the file itself, even if a folder
    // was meant.
    return IsDirectory(path) ? JoinPath(path, "custom.txt") : path;
}

bool SaveListCustomFile(const std::string& path, const CListCustom& custom)
{
    if (path.empty())
        return false;
    // The text is built from `custom` alone, so lines of the old file with unknown keys are not
    // carried over.
    return WriteFileAtomic(CustomFilePathOf(path), FormatListCustomisation(custom), kCustomFileMode);
}

bool LoadListCustomFile(const std::string& path, CListCustom& custom)
{
    std::string bytes;
    const bool read = !path.empty() && ReadWholeFile(CustomFilePathOf(path), bytes);
    ParseListCustomisation(read ? std::string_view(bytes) : std::string_view(), custom);
    return read;
}

} // namespace brl
