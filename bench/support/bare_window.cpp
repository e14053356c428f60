// The yardstick of the main window's start (bench/window_start.sh): a window of Qt Widgets
// alone, with a menu bar and a folder tree, shown as soon as it is made. What the program's
// start costs beyond it is what the program itself does before its first paint.
//   bare_window TITLE
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTreeWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral(u"bare window"));
    for (const QString& title : {QStringLiteral(u"ファイル(&F)"), QStringLiteral(u"編集(&E)"), QStringLiteral(u"ツール(&T)"),
                                 QStringLiteral(u"ヘルプ(&H)")}) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (int i = 1; i <= 8; ++i)
            menu->addAction(QStringLiteral(u"項目 %1").arg(i));
    }
    auto* tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    for (int i = 1; i <= 5; ++i) {
        auto* folder = new QTreeWidgetItem(tree, {QStringLiteral(u"フォルダ %1").arg(i)});
        for (int j = 1; j <= 5; ++j)
            new QTreeWidgetItem(folder, {QStringLiteral(u"プロジェクト %1").arg(j)});
        folder->setExpanded(true);
    }
    window.setCentralWidget(tree);
    window.resize(900, 600);
    window.show();
    return QApplication::exec();
}
