// Qt's own texts in Japanese.
#include "app/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace brl {

// Looks in Qt's translations folder for each module's Japanese file, such as qtbase_ja.qm, and
// keeps a translator only when both loading and installing succeed. One that fails either step is
// deleted at once, so the result holds installed translators only.
std::vector<QTranslator*> InstallQtTranslations(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    std::vector<QTranslator*> installed;
    for (const char* module : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(japanese, QString::fromLatin1(module), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            installed.push_back(translator);
        } else {
            delete translator;
        }
    }
    return installed;
}

} // namespace brl
