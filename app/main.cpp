// Program entry: the main window of Brelvane Mailer.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral(u"ブレルベーンメーラー２ [Version 1.17]"));
    w.resize(1070, 802);
    w.show();
    return app.exec();
}
