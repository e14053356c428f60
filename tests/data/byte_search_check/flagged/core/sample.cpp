// Byte searches the check must name: each can start a match at the second byte of 表 or ァ.
#include <algorithm>
#include <cstring>
#include <istream>
#include <ranges>
#include <string>

bool HasAt(const std::string& name) { return name.find('@') != std::string::npos; }
bool EndsInBackslash(const std::string& path) { return !path.empty() && path.back() == '\\'; }
std::size_t Bar(const std::string& text) { return text.find_first_of(",|"); }
std::size_t Word(const std::string& text) { return text.find("charset="); }
const void* LastBackslash(const char* p, std::size_t n) { return memrchr(p, '\\', n); }
void Slashes(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }
long Bars(const std::string& text) { return std::count(text.begin(), text.end(), '|'); }
bool Cell(std::istream& in, std::string& cell) { return !!std::getline(in, cell, '|'); }
bool Trailing(const std::string& s) { return '\\' == s.back(); }
bool TrailingAt(const std::string& s) { return s.at(s.size() - 1) == '\\'; }
bool Ranged(const std::string& s) { return std::ranges::find(s, '@') != s.end(); }
auto Searched(const std::string& s) { const std::string_view n = "\\x"; return std::search(s.begin(), s.end(), std::begin("\\x"), std::end("\\x")); }
const char* Either(const char* p) { return strpbrk(p, "@\\"); }
int Indexed(const QByteArray& bytes) { return bytes.indexOf('@'); }
auto Pieces(const QByteArray& bytes) { return bytes.split('\\'); }
std::size_t Own(std::string_view name) { return FindFirstOfBytes(name, "@\\"); }
std::size_t Beside(std::string_view s) { return FindSjisByte(s, ',') + s.find('@'); }
std::size_t AfterSlashes(std::string_view s) { return s.find("//") + s.find('\\'); }
bool Indexing(const std::string& s) { return s[s.size() - 1] == '\\'; }
std::size_t Raw(std::string_view s) { return s.find(R"(\d)"); }
std::size_t Everywhere(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (ScanMailAddress(s.substr(i)) > 0)
            return i;
    return 0;
}
std::size_t Pointer(const char* p, const char* end)
{
    while (p < end) {
        if (MatchPrefixNoCase(std::string_view(p, end - p), "mailto:"))
            return 1;
        ++p;
    }
    return 0;
}
std::size_t Rear(std::string_view s) { return s.rfind('\\'); }
// Needles the check cannot judge: a variable, a parameter, a byte of the text, a constant that
// can be a second byte, a word beginning with a double-byte character.
std::size_t Held(const std::string& s) { char c = '\\'; return s.find(c); }
std::size_t Given(std::string_view s, char sep) { return s.find(sep); }
long Counted(const std::string& s, char sep) { return std::count(s.begin(), s.end(), sep); }
const void* Raw(const char* p, int c, std::size_t n) { return memchr(p, c, n); }
std::size_t Among(std::string_view s, std::string_view needles) { return FindFirstOfBytes(s, needles); }
constexpr char kMark = '|';
std::size_t Marked(std::string_view s) { return s.find(kMark); }
std::size_t Again(std::string_view s) { return s.find(s[0], 1); }
std::size_t Word(std::string_view s) { return s.find("表"); }
long Ranged(std::string_view s, char sep) { return std::ranges::count(s, sep); }
std::size_t Tail(std::string_view s, std::string_view word) { return s.rfind(word); }
// A name is what its own scope declares, whatever another scope of the file declares by that name.
struct Grid { std::vector<std::string> cells; std::vector<int> line; };
std::size_t Cell(const SampleRow& row, char sep) { return row.cells.find(sep); }
std::size_t First(const std::vector<std::string>& lines, char sep) { for (const auto& line : lines) return line.find(sep); return 0; }
// A place in a range reaches an element of that range, whatever another scope declares by its name:
// an iterator std::find or begin() gives, a place an offset away; a cast gives the type it names.
bool Empty(const std::vector<int>& ids, std::size_t at) { auto it = ids.begin(); return it + at == ids.end(); }
std::size_t Found(const std::vector<std::string>& rows, const std::string& key, char sep) { const auto it = std::find(rows.begin(), rows.end(), key); return it->find(sep); }
std::size_t Begun(const std::vector<std::string>& rows, char sep) { auto it = rows.begin(); return it->find(sep); }
std::size_t Picked(const std::vector<std::string>& rows, const std::string& key, char sep) { const auto at = std::ranges::find(rows, key); return at->find(sep); }
long Colon(const std::string& s, char sep) { const auto at = std::find(s.begin(), s.end(), ':'); return std::find(at, s.end(), sep) - s.begin(); }
long FromAt(const std::string& s, std::size_t at, char sep) { return std::find(s.begin() + at, s.end(), sep) - s.begin(); }
std::size_t Worded(const std::string& s, const std::string& word, char sep)
{
    // char-start: the word begins with a character of its own
    const auto at = std::search(s.begin(), s.end(), word.begin(), word.end());
    return std::count(at, s.end(), sep);
}
std::size_t Viewed(const char* raw, char sep) { return static_cast<std::string_view>(raw).find(sep); }
long Buffered(const std::vector<char>& bytes, char sep) { return std::count(bytes.begin(), bytes.end(), sep); }
// What the check cannot type is bytes, and --untyped names it.
std::size_t Unknown(const Record& record, char sep) { return record.Text().find(sep); }
