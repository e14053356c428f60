// The web engine's helper program replaced by a script the tests can break, hold or count, and
// the engine's processes found below a running program.
#pragma once

#include "app/ui/web_engine_start.h"
#include "platform/fs.h"
#include "tests/support/test_env.h"

#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace brl::test {

// How often `word` stands in `text`.
inline std::size_t Count(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// The engine's helper program as a script in the test's home that the engine runs in its
// place (QTWEBENGINEPROCESS_PATH): it notes each run and the process that started it, and
// while told to, a run for a check waits before it starts (a machine too busy to start it, or a
// scanner holding the program). The run waits as a process that runs, never a stopped one: a
// stopped process gets SIGHUP when the shell job that started the tests ends and leaves its
// process group orphaned, which would end the engine's helper under the test.
class EngineHelper {
public:
    explicit EngineHelper(const TempHome& home)
        : m_script(home.Root() + "/helper.sh"), m_runs(home.Root() + "/helper.runs"),
          m_stop(home.Root() + "/helper.stop"), m_broken(home.Root() + "/helper.broken"),
          m_held(home.Root() + "/helper.held")
    {
        const std::string real =
            (QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral(u"/QtWebEngineProcess")).toStdString();
        const std::string script = "#!/bin/sh\n"
                                   "parent=$(tr '\\0' ' ' < /proc/$PPID/cmdline)\n"
                                   "echo $$ $PPID $parent >> '" + m_runs + "'\n"
                                   "[ -e '" + m_broken + "' ] && { echo \"$0: error while loading shared libraries: "
                                   "libnss3.so: cannot open shared object file\" >&2; exit 127; }\n"
                                   "case \"$parent\" in *" + std::string(kWebEngineCheckArgument) +
                                   "*) [ -e '" + m_stop + "' ] && echo $$ >> '" + m_held + "'\n"
                                   "    while [ -e '" + m_stop + "' ]; do sleep 0.2; done ;; esac\n"
                                   "exec '" + real + "' \"$@\"\n";
        WriteFileBytes(m_script, script);
        ::chmod(m_script.c_str(), 0755);
    }
    void Into(QProcessEnvironment& environment) const
    {
        environment.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), QString::fromStdString(m_script));
    }
    void StopChecks() const { WriteFileBytes(m_stop, ""); }
    // From now on the helper cannot start (a library of its gone), which the engine's record
    // does not see.
    void Break() const { WriteFileBytes(m_broken, ""); }
    void Mend() const { RemoveFile(m_broken); }
    // Every run held goes on within a moment.
    void ContinueChecks() const { RemoveFile(m_stop); }
    // Whether a run for a check is being held.
    bool AnyHeld() const { return !ReadFileBytes(m_held).empty(); }
    // The checks of the engine so far that started the helper (a check starts it more than once).
    std::size_t ChecksRun() const
    {
        std::set<std::string> checks;
        std::istringstream lines(ReadFileBytes(m_runs));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string pid, parent;
            fields >> pid >> parent;
            if (line.find(kWebEngineCheckArgument) != std::string::npos)
                checks.insert(parent);
        }
        return checks.size();
    }

private:
    std::string m_script, m_runs, m_stop, m_broken, m_held;
};

// The processes below `pid` whose command line holds `word`, from `depth` generations down
// (the engine's renderers are forked by its zygote, a child of the program, and keep its
// command line).
inline std::vector<pid_t> ProcessesBelow(pid_t pid, const std::string& word, int depth = 1)
{
    std::vector<pid_t> found;
    std::vector<std::pair<pid_t, int>> parents{{pid, 0}};
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const std::string id = std::to_string(parents[i].first);
        std::istringstream children(ReadFileBytes("/proc/" + id + "/task/" + id + "/children"));
        for (pid_t child; children >> child;) {
            parents.emplace_back(child, parents[i].second + 1);
            std::string command = ReadFileBytes("/proc/" + std::to_string(child) + "/cmdline");
            std::replace(command.begin(), command.end(), '\0', ' ');
            if (parents[i].second + 1 >= depth && command.find(word) != std::string::npos)
                found.push_back(child);
        }
    }
    return found;
}

inline std::vector<pid_t> RenderersOf(pid_t pid)
{
    return ProcessesBelow(pid, "QtWebEngineProcess", 2);
}

} // namespace brl::test
