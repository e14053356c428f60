// The name of this run of the program among others over the same data folder: what a run
// names for itself there (its view folders, its run mark, its scratch files) carries it, so
// that two runs never take each other's.
#pragma once

#include <string>
#include <string_view>

namespace brl {

// Eight hex digits, drawn once per run (a process forked from this one draws its own).
std::string ThisRunId();

// `name` made this run's own: "Temp.txt" -> "Temp-<id>.txt", "DD" -> "DD-<id>".
std::string RunOwnName(std::string_view name);

} // namespace brl
