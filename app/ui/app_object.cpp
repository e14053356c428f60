// The application object: colour tone, single instance, message boxes, the main window's run.
#include "app/ui/app_object.h"

#include "app/main_state.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/web_engine_start.h"
#include "app/ui/qt_translations.h"
#include "app/ui/unwatched_end.h"
#include "controls/ui/fit_to_screen.h"
#include "controls/ui/new_menu.h"
#include "controls/ui/qt_clipboard.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/ui/message_owner.h"
#include "platform/ui/single_instance.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QSpacerItem>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

std::atomic<int> g_menuDrawMode{11};

// Termination signals reach the event loop through a pipe: the handler may only write.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

bool InstallTerminationSignals()
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

int ShowMessageBoxOnUiThread(const std::string& text, const std::string& caption, unsigned flags)
{
    const bool byWindowThread = QThread::currentThread() == qApp->thread();
    int result = brl::IDCANCEL;
    brl::CallBlocking(qApp, [&] {
        // The box belongs to the window that asks, and comes up over it.
        QWidget* parent = brl::MessageBoxOwner(TheMainWindow(), byWindowThread);
        // A signal may end the run while a box is open (a notice of the start): the end's
        // message belongs over that box, not beside it under the same window.
        if (brl::InUnwatchedEnd() && QApplication::activeModalWidget())
            parent = QApplication::activeModalWidget();
        QMessageBox box(parent);
        brl::SetUpMessageBox(box, text, caption, flags);
        result = brl::MessageResultOf(brl::InUnwatchedEnd() ? brl::RunUnwatchedEndMessage(box, text) : box.exec());
        // The keys go back to the palette that asked: a window manager gives them to the last
        // normal window it knows of, which passes over a utility window. A normal window gets
        // them back from the window manager itself, and where none runs the keys stay where
        // the box leaves them.
        if (parent && parent->windowType() == Qt::Tool && parent->isVisible() && !QApplication::activeModalWidget())
            parent->activateWindow();
    });
    return result;
}

} // namespace

namespace brl {

namespace {
// Room for the close button and the margins of a title bar.
constexpr int kTitleBarButtons = 120;
// The widest a scrolling message text is made.
constexpr int kLongTextWidth = 560;
// Past this many characters no text fits half a screen at any font, whatever a measure says.
constexpr qsizetype kSurelyTooLong = 4000;
}

std::string MakeCommandLineCopy(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        for (char c : argument)
            if (c != '"')
                line += c;
    }
    return line;
}

void SetUpMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, unsigned flags)
{
    box.setWindowTitle(ToQString(caption));
    // Control bytes (a file of zero bytes shown as it was read) have no width when the text is
    // measured below, yet a line of their own each where the label lays it out: they are shown
    // as the replacement mark, which is measured as drawn.
    QString shown = ToQString(text);
    for (QChar& c : shown)
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
            c = QChar::ReplacementCharacter;
    box.setText(shown);
    switch (flags & 0xF0) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    QMessageBox::StandardButtons buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: buttons = QMessageBox::Ok; break;
    }
    box.setStandardButtons(buttons);
    // The first button is the default one, as on the system the texts were written for.
    box.setDefaultButton((flags & 0xF) == MB_YESNO || (flags & 0xF) == MB_YESNOCANCEL ? QMessageBox::Yes
                                                                                    : QMessageBox::Ok);
    if (QAbstractButton* b = box.button(QMessageBox::Ok))
        b->setText(QStringLiteral(u"OK"));
    if (QAbstractButton* b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral(u"キャンセル"));
    if (QAbstractButton* b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral(u"はい(&Y)"));
    if (QAbstractButton* b = box.button(QMessageBox::No))
        b->setText(QStringLiteral(u"いいえ(&N)"));
    // A short text makes a narrow box, whose title the desktop would cut to "Brelv...":
    // the box is kept as wide as its title with the title bar's buttons beside it.
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 5 / 4 + kTitleBarButtons;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid)
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());

    // A text too tall for the screen (a list load naming hundreds of file lines) would push the
    // buttons off it: it scrolls in a read-only field of half the screen's height in place of
    // the label.
    const QRect screen = box.screen() ? box.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = std::min(kLongTextWidth, screen.width() * 2 / 3);
    const int room = screen.height() / 2;
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!grid || !label ||
        (shown.size() <= kSurelyTooLong &&
         box.fontMetrics().boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, shown).height() <= room))
        return;
    auto* field = new QPlainTextEdit(shown, &box);
    field->setReadOnly(true);
    field->setFixedSize(width, room);
    label->hide();
    grid->addWidget(field, 0, 1);
}

int MessageResultOf(int standardButton)
{
    switch (standardButton) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

void InstallMessageBoxHandler()
{
    SetMessageHandler(ShowMessageBoxOnUiThread);
}

} // namespace brl

int CToviApp::MenuDrawMode()
{
    return g_menuDrawMode;
}

int CToviApp::ReadColorTone()
{
    const int tone = brl::ColorToneFromStyle(
        brl::GetProfileInt(brl::kProfileSection, brl::kProfileStyle, brl::kDefaultStyle));
    brl::SetProgramColorTone(tone);
    g_menuDrawMode = MenuDrawModeForTone(tone);
    CNewMenu::SetMenuDrawMode(g_menuDrawMode);
    return tone;
}

int CToviApp::InitInstance(const QStringList& arguments)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    if (QCoreApplication* app = QCoreApplication::instance())
        brl::InstallQtTranslations(*app);

    // The menu framework's set-up (its themes, theme 2 current) comes before the tone picks
    // the program's theme; its clean-up ends the run.
    CNewMenu::InitGlobals();
    struct MenuGlobals {
        ~MenuGlobals() { CNewMenu::ReleaseGlobals(); }
    } menuGlobals;
    // The profile read for the tone may have to tell of a damaged file.
    brl::InstallMessageBoxHandler();
    ReadColorTone();

    std::vector<std::string> rest;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        rest.push_back(arguments[i].toStdString());
    m_commandLine = brl::MakeCommandLineCopy(rest);

    brl::InstallQtClipboard();
    // From the first window on: a message box of the start is one the window manager shows too.
    brl::KeepWindowsOnScreen();

    // A later start hands its command line to the running window, which comes to the
    // front, and ends without a window of its own.
    brl::SingleInstance instance;
    if (instance.Claim(m_commandLine) == brl::SingleInstance::Role::Secondary)
        return 0;

    // The web engine ends the process when it cannot start (no sandbox, a missing file or
    // library): an engine not yet seen to start is tried in a process of its own first, so
    // that the cause can be shown.
    const brl::WebEngineCheck engine = brl::CheckWebEngineForStart(QCoreApplication::applicationFilePath());
    if (engine.outcome == brl::WebEngineCheck::Outcome::Quit)
        return 0;
    if (engine.outcome == brl::WebEngineCheck::Outcome::Failed) {
        std::fprintf(stderr, "%s\n", brl::Cp932ToUtf8(engine.message).c_str());
        brl::ShowMessage(engine.message, brl::MB_ICONSTOP);
        return 1;
    }

    // A helper of the engine that fails later leaves blank pages: what stops it is named.
    brl::SetRenderProcessFailureHandler(
        [] { brl::CheckWebEngineAfterHelperFailure(QCoreApplication::applicationFilePath()); });

    // Until the window's own engine is up: an end in it sends the next start to the check.
    std::optional<brl::WebEngineStartWatch> engineWatch(std::in_place);
    CMain main;
    instance.SetReceiver([&main](const std::string& message) { main.OnSecondStart(message); });

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (InstallTerminationSignals()) {
        signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &main, [&main] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            brl::EndOnRequest(main);
        });
    }

    QApplication::setQuitOnLastWindowClosed(false);
    // Every event loop ends, also those of boxes of the start (quit() acts only once the
    // application's own loop runs).
    main.SetEndedCallback([] { QCoreApplication::exit(0); });
    // The window's engine starts with its web views, after the window's first paint.
    main.WhenWebViewsMade(&main, [&engineWatch] { engineWatch.reset(); });
    // A signal that came while a box of the start was open has ended the run already.
    const bool started = main.OnInitDialog();
    if (!started || main.HasEnded())
        return 0;
    main.show();
    return QApplication::exec();
}
