// A cell of a table: its names are one text.
#include <string>

struct Cell { std::string names; };
