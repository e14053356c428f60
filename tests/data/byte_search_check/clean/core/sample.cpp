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
