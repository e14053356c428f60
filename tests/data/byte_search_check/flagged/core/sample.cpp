// Byte searches the check must name: each can start a match at the second byte of 表 or ァ.
#include <string>

bool HasAt(const std::string& name) { return name.find('@') != std::string::npos; }
bool EndsInBackslash(const std::string& path) { return !path.empty() && path.back() == '\\'; }
std::size_t Bar(const std::string& text) { return text.find_first_of(",|"); }
std::size_t Word(const std::string& text) { return text.find("charset="); }
