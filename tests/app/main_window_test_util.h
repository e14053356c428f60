// Shared steps of the window tests: the event loop run until something holds, and a fixture
// that makes the main window over a temporary data folder with its message boxes captured.
#pragma once

#include "app/ui/main_window.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>

namespace brl::test {

// The main window, not yet initialised, over a temporary data folder.
class MainWindowFixture : public ::testing::Test {
protected:
    // Runs the start-up and shows the window at the size the window tests use.
    void StartShown()
    {
        ASSERT_TRUE(window->OnInitDialog());
        window->resize(1200, 860);
        window->show();
        QCoreApplication::processEvents();
    }

    TempHome home;
    MessageCapture capture;
    std::unique_ptr<CMain> window = std::make_unique<CMain>();
};

} // namespace brl::test
