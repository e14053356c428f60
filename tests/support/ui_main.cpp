// Entry point of the widget tests: one QApplication for the whole run.
#include "platform/engine_environment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before any thread exists, as the program does: the web engine's start then adds nothing
    // to the environment the tests' threads read.
    brl::PresetWebEngineEnvironment();
    // Web views need a shared OpenGL context, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
