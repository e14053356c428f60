// Web views drawn in software.
#include "platform/ui/web_view_drawing.h"

#include <QCoreApplication>

namespace brl {

void DrawWebViewsInSoftware()
{
    // Qt Quick, which the web views draw with, is told to render into the widget's own image by
    // the engine's module, before its first view: the program itself does not load Qt Quick,
    // whose libraries took a part of every start before main() as well.
    // The engine's module comes after the application object; the engine then needs this set
    // before that object was made, as its library would have set it had it been loaded at
    // the start (without it the engine's first view ends the process).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace brl
