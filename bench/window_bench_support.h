// What the benchmarks of the real main window share: a data and settings folder of their own
// for the run, and the application object (offscreen unless the caller names a platform).
#pragma once

#include "platform/engine_environment.h"
#include "platform/msgbox.h"
#include "platform/ui/web_view_drawing.h"

#include <QApplication>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace brl::bench {

// XDG_DATA_HOME and XDG_CONFIG_HOME in a new folder, removed afterwards.
class WindowHome {
public:
    WindowHome()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brl-bench-window-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl;
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
    }
    ~WindowHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    WindowHome(const WindowHome&) = delete;
    WindowHome& operator=(const WindowHome&) = delete;

private:
    std::string m_dir;
};

// The one application object of the process, made on the first call, as the program makes it
// (its web views draw in software, chosen before it exists).
inline QApplication& WindowApplication()
{
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        brl::PresetWebEngineEnvironment();
        brl::DrawWebViewsInSoftware();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The application object, with a box of the window (none is expected where a benchmark runs)
// answered at once rather than waited for.
inline QApplication& WindowApplicationAnsweringBoxes()
{
    static QApplication& app = []() -> QApplication& {
        QApplication& made = WindowApplication();
        SetMessageHandler([](const std::string&, const std::string&, unsigned) { return IDOK; });
        return made;
    }();
    return app;
}

} // namespace brl::bench
