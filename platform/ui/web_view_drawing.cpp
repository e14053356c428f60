// Web views drawn in software.
#include "platform/ui/web_view_drawing.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace brl {

void DrawWebViewsInSoftware()
{
    // Qt Quick, which the web views draw with, renders into the widget's own image; the web
    // engine then composites in software too.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace brl
