// A stand-in for nslookup in the lookup tests: the real nslookup, its query given one second
// whatever time-out the program asked for, every run's arguments recorded.
#pragma once

#include "tests/support/test_env.h"

#include <sys/stat.h>

#include <string>

namespace brl::test {

// How long the stand-in's query waits for a server that never answers.
inline constexpr int kQuickQuerySeconds = 1;

// Writes the stand-in to `path`; each run appends its arguments, one line, to `argsLog`. A
// test tells the program a long time-out, so that the program would kill nslookup only long
// after the query's own time-out: a silent server then always ends as nslookup's time-out,
// however slow the machine is at starting and ending nslookup.
inline bool WriteQuickNslookup(const std::string& path, const std::string& argsLog)
{
    WriteFileBytes(path, "#!/bin/sh\n"
                         "printf '%s\\n' \"$*\" >> '" + argsLog + "'\n"
                         "for a do\n"
                         "  shift\n"
                         "  case $a in\n"
                         "    -timeout=*) set -- \"$@\" -timeout=" + std::to_string(kQuickQuerySeconds) + " ;;\n"
                         "    *) set -- \"$@\" \"$a\" ;;\n"
                         "  esac\n"
                         "done\n"
                         "exec nslookup \"$@\"\n");
    return ::chmod(path.c_str(), 0755) == 0;
}

} // namespace brl::test
