// Shared steps of the shell's logic tests: a whole start without widgets and file checks.
#pragma once

#include "addrlist/list_files.h"
#include "app/main_state.h"
#include "app/startup.h"
#include "core/file_helpers.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/support/test_env.h"

#include <memory>
#include <string>
#include <vector>

namespace brl::test {

// The start-up steps in the window's order, on a screen of 1920 x 1080.
inline std::unique_ptr<MainState> StartWithoutWindow(const std::function<void(MainState&)>& beforeStart = {})
{
    auto state = std::make_unique<MainState>();
    if (beforeStart)
        beforeStart(*state);
    state->m_startingUp = 1;
    LoadStartupState(*state, GetSettingsFolder());
    const SavedView saved = RememberView(*state);
    LimitWindowToScreen(state->m_settings, 1920, 1080);
    CreateFoldersAndRunMarker(*state);
    SelectStartProject(*state);
    FinishStartup(*state, saved);
    return state;
}

// The value of "key=" in a CR LF file, or "<missing>".
inline std::string IniValue(const std::string& path, const std::string& key)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return "<missing>";
    const std::string prefix = key + "=";
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos)
            end = bytes.size();
        if (bytes.compare(pos, prefix.size(), prefix) == 0)
            return bytes.substr(pos + prefix.size(), end - pos - prefix.size());
        pos = end + 2;
    }
    return "<missing>";
}

// The addresses (second column) of a send box file, in order.
inline std::vector<std::string> SendBoxAddresses(const std::string& path)
{
    AddressListModel rows;
    rows.InitForList(kSendBoxListId);
    rows.SetupSendBoxColumns(2);
    ReadListFile(rows, path);
    std::vector<std::string> out;
    for (int r = 0; r < rows.GetItemCount(); ++r)
        out.emplace_back(rows.GetItemText(r, 1));
    return out;
}

inline std::string DataFolder()
{
    return JoinPath(DataHome(), "Mardolin", "Brelvane");
}

// The run markers in the data folder: each running (or killed) run's, and the one older
// versions made.
inline std::vector<std::string> RunMarkers()
{
    std::vector<std::string> names;
    ListDirectory(JoinPath(DataFolder(), "Mail"), names, ListFilter::FilesOnly, "EndConfirm*");
    for (std::string& name : names)
        name = JoinPath(DataFolder(), "Mail", name);
    return names;
}

inline bool AnyRunMarker()
{
    return !RunMarkers().empty();
}

// A killed run's marker taken away, so that the next start has no abnormal end to tell.
inline void RemoveRunMarkers()
{
    for (const std::string& path : RunMarkers())
        RemoveFile(path);
}

// The program built beside the test binary: <build>/tests/test_x -> <build>/app/brelvane.
inline std::string ProgramPath()
{
    return JoinPath(ParentPath(ParentPath(ExecutablePath())), "app", "brelvane");
}

} // namespace brl::test
