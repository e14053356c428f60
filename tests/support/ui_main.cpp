// Entry point of the widget tests: one QApplication for the whole run.
#include "platform/engine_environment.h"
#include "platform/ui/web_view_drawing.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before any thread exists, as the program does: the web engine's start then adds nothing
    // to the environment the tests' threads read.
    brl::PresetWebEngineEnvironment();
    // Before the application exists, as the program does: the web views draw in software.
    brl::DrawWebViewsInSoftware();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
