// A class of this file hides the class of that name another file declares.
#include <set>
#include <string>
#include <vector>

struct Cell { std::set<std::string> names; };
bool Named(const std::vector<Cell>& cells, const std::string& name) { return cells.front().names.contains(name); }
std::size_t Width(std::string_view names) { return names.size(); }
