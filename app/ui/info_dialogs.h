// The about box, the farewell dialog shown before the program is removed, and the
// full-screen view of a stored mail; and the main-window commands that open them.
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <functional>
#include <string>

class CMain;
class QString;

namespace brl {

class MailWebView;

inline constexpr int kCmdAbout = 32776;
inline constexpr int kCmdFeedback = 33122;
inline constexpr int kCmdServerRotation = 7036;

// "OS(%d.%d)" of the running kernel's release (major and minor).
std::string OsVersionText();

// Gives the main window the commands of the about box, the farewell dialog and the server
// rotation, where no other handler holds them yet.
void RegisterInfoCommands(CMain& window);

// How the commands run their dialogs: exec() by default; tests answer for the user.
using InfoDialogRunner = std::function<int(QDialog& dialog)>;
void SetInfoDialogRunner(InfoDialogRunner runner);
// What follows "ご意見": the feedback mail's compose window.
void SetFeedbackComposer(std::function<void()> composer);
// The notice of the data compiled into the program (the kanji weights of the text rule): its
// sources, their copyright and licences, as the version box shows it.
QString CompiledDataNotice();

} // namespace brl

class CAboutDlg : public brl::IdDialog {
public:
    static constexpr int kIdPicture = 1152;
    static constexpr int kIdWebLink = 1103;
    static constexpr int kIdMailLink = 1025;
    static constexpr int kIdVersion = 1028;
    static constexpr int kIdNotice = 1029;

    explicit CAboutDlg(QWidget* parent);
};

class CBye : public brl::IdDialog {
public:
    static constexpr int kIdText = 1018;
    static constexpr int kIdOpinion = 1068;
    static constexpr int kIdFolder = 1165;
    static constexpr int kIdMailer = 1069;
    static constexpr int kIdMailLink = 1025;

    // `folder` is opened by "フォルダ": the folder that holds the program's data.
    CBye(QWidget* parent, std::string folder);

private:
    std::string m_folder;
};

class CFullSrcreen : public brl::IdDialog {
public:
    static constexpr int kIdBrowser = 1163;

    // `address` is a local page; nothing from the network is fetched and no script runs.
    CFullSrcreen(QWidget* parent, const QString& address, const QString& title);
    brl::MailWebView* Browser() const { return m_browser; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    brl::MailWebView* m_browser;
};
