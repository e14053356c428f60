// Qt's own texts in Japanese: the context menus of text fields, the file and print dialogs,
// the buttons of standard dialogs. The program's own texts need no translation.
#pragma once

#include <vector>

class QCoreApplication;
class QTranslator;

namespace brl {

// Loads Qt's Japanese translations of the modules the program uses (qtbase, qtwebengine) from
// Qt's translations folder and installs them; a module without one is passed over. The
// translators belong to `app`; they are returned so that a test can remove them again.
std::vector<QTranslator*> InstallQtTranslations(QCoreApplication& app);

} // namespace brl
