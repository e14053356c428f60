// Byte searches the check lets pass: signs below 0x40, prefix tests, character-stepping helpers,
// marked texts and UTF-16 ones.
#include <string>

std::size_t Comma(const std::string& text) { return text.find(','); }
bool Http(const std::string& url) { return url.rfind("http", 0) == 0; }
std::size_t At(const std::string& name) { return FindSjisByte(name, '@'); }
std::size_t Host(const std::string& host) { return host.find(']'); }   // ascii-only: a host name
// utf-8: the file is written in UTF-8.
std::size_t Section(const std::string& line) { return line.find('['); }
bool Serif(const QString& family) { return family.contains(u"Serif"); }
