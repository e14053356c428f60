// Byte searches the check lets pass: signs below 0x40, prefix tests, character-stepping helpers,
// marked texts, UTF-16 ones, and what only looks like a search (comments, strings).
#include <string>

std::size_t Comma(const std::string& text) { return text.find(','); }
bool Http(const std::string& url) { return url.rfind("http", 0) == 0; }
std::size_t At(const std::string& name) { return FindSjisByte(name, '@'); }
std::size_t Host(const std::string& host) { return host.find(']'); }   // ascii-only: a host name
// utf-8: the file is written in UTF-8.
std::size_t Section(const std::string& line) { return line.find('['); }
bool Serif(const QString& family) { return family.contains(u"Serif"); }
// A comment naming text.find('@') searches nothing.
const char* kHelp = "use s.find('@') // not a comment";
std::size_t Slash(const std::string& s) { return s.find('/'); }   // "//" is no comment in a string: s.find('\\')
bool Quoted(const std::string& s) { return s.back() == '"'; }
bool Starts(std::string_view s) { return s.starts_with("From "); }
std::size_t Spanned(std::string_view s)
{
    // ascii-only: an address the syntax check passed
    return s.find(
        '@');
}
std::size_t Stepping(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsSjisDoubleByte(s, i)) {
            ++i;
            continue;
        }
        if (ScanMailAddress(s.substr(i)) > 0)
            return i;
    }
    return 0;
}
std::size_t Lines(std::string_view s) { return std::count(s.begin(), s.end(), '\n'); }
bool AfterTag(std::string_view s, std::size_t i) { return MatchPrefix(s.substr(i), "x"); }
std::size_t Runs(std::string_view page)
{
    for (std::size_t i = 0; i < page.size(); ++i)
        // char-start: a run follows a tag's '>'
        if (page[i - 1] == '>' && MatchPrefixNoCase(page.substr(i), "mailto:"))
            return i;
    return 0;
}
// Needles the check can judge, and look-ups that are no byte search.
constexpr char kTab = '\t';
std::size_t Tabbed(std::string_view s) { return s.find(kTab); }
const void* ShiftOut(const char* p, std::size_t n) { return memchr(p, 0x0E, n); }
bool Special(char c) { return std::strchr("!#$%&", c) != nullptr; }
int Looked(const std::map<std::string, int>& index, const std::string& key) { return index.find(key)->second; }
bool Listed(const std::vector<std::string>& names, const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); }
bool Inside(const QWidget& w, const QPoint& point) { return w.rect().contains(point); }
std::size_t Stepped(std::string_view s, char sep) { return SjisView(s).Find(sep); }
constexpr std::string_view kInvalidSigns = "\"*/:<>?\\|";
bool Invalid(char c) { return kInvalidSigns.find(c) != std::string_view::npos; }
// any-byte: a name met inside a character only keeps a file
std::size_t Named(std::string_view s, char c) { return s.find(c); }
std::size_t Breaks(std::string_view s, bool cr) { return (cr ? LowByte('\r') : LowByte('\n')).Find(s); }
// A name is what its own scope declares: a member by its class, an `auto` by what it is bound to.
struct Rows { std::string bytes; std::vector<std::string_view> raw; };
bool Held(const Rows& rows, std::string_view row) { std::string_view raw = row; return std::find(rows.raw.begin(), rows.raw.end(), raw) != rows.raw.end(); }
struct Router { std::map<int, std::map<int, std::string>> m_codes; bool Has(int message, long wParam); };
bool Router::Has(int message, long wParam) { const auto& table = m_codes[message]; return table.find(static_cast<int>(wParam)) != table.end(); }
const std::map<std::string, int>& Index();
bool Known(const std::string& key) { const auto& index = Index(); return index.find(key) != index.end(); }
// What a Qt call, a cast or an iterator gives is typed, whatever another scope declares by its name.
qsizetype Mnemonic(const QWidget* w, char16_t key) { return qobject_cast<const QLabel*>(w)->text().indexOf(key); }
bool Tabbed(const QStyleOption* option, char16_t tab) { const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option); return item && item->text.contains(tab); }
bool Marked(const QModelIndex& index, char16_t mark) { return qvariant_cast<QString>(index.data()).contains(mark); }
long Repeats(const std::vector<std::string>& text, const std::string& word) { return std::count(text.begin() + 1, text.end(), word); }
bool Kept(const std::vector<QString>& lines, const QString& key, char16_t c) { const auto it = std::find(lines.begin(), lines.end(), key); return it != lines.end() && it->contains(c); }
// The object a member is asked of starts after the bracket before it.
void Probe(const std::set<std::string>& text, const std::string& word) { (void)text.contains(word); }
bool Seen(const std::string& key) { std::string_view firsts[4] = {}; return std::find(firsts, firsts + 4, key) != firsts + 4; }
bool Titled(const std::vector<std::pair<std::string, QString>>& pairs, char16_t c) { return pairs.front().second.contains(c); }
bool Labelled(QWidget* w, char16_t c) { const auto label = [w] { return qobject_cast<QLabel*>(w); }; return label()->text().contains(c); }
