// Web views drawn in software.
#include "platform/ui/web_view_drawing.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace brl {

void DrawWebViewsInSoftware()
{
    // Qt Quick, which the web views draw with, renders into the widget's own image; the web
    // engine then composites in software too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The engine's module comes after the application object; the engine then needs this set
    // before that object was made, as its library would have set it had it been loaded at
    // the start (without it the engine's first view ends the process).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace brl
