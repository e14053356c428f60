// Program entry: the application object runs Brelvane Mailer.
#include "app/ui/app_object.h"
#include "app/ui/web_engine_start.h"
#include "platform/engine_environment.h"
#include "platform/no_sigpipe.h"
#include "platform/ui/web_view_drawing.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    // Before any thread or connection exists, so that no peer that goes away ends the program.
    brl::IgnoreSigpipe();
    // Before any thread exists: the web engine's start then adds nothing to the environment.
    brl::PresetWebEngineEnvironment();
    // Before the web engine exists: root cannot run it with its sandbox.
    brl::TurnOffSandboxForRoot();
    // Before the application exists: the web views draw in software.
    brl::DrawWebViewsInSoftware();
    QApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], brl::kWebEngineCheckArgument) == 0)
        return brl::RunWebEngineCheck();
    CToviApp tovi;
    return tovi.InitInstance(QApplication::arguments());
}
