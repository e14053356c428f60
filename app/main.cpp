// Program entry: the application object runs Brelvane Mailer.
#include "app/ui/app_object.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Web views need a shared OpenGL context, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    CToviApp tovi;
    return tovi.InitInstance(QApplication::arguments());
}
