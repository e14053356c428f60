// The certificate commands of the main window: the project's signing and encryption
// certificates (7022, 7030) and the certificate behind the selected row (7025) in the
// certificate window, the content of an opaque-signed mail in a viewer (7033), and an
// encrypted mail decrypted into the content pane (7034).
#pragma once

#include "platform/cert_store.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class CCertView;
class CMain;

namespace brl {

inline constexpr int kCmdShowSignCertificate = 7022;
inline constexpr int kCmdShowItemCertificate = 7025;
inline constexpr int kCmdShowEncryptCertificate = 7030;
inline constexpr int kCmdOpenSignedContent = 7033;
inline constexpr int kCmdDecryptSelectedMail = 7034;

class MainWindowCertificates : public QObject {
    Q_OBJECT
public:
    // A child of the window; enters its commands into the window's command table.
    explicit MainWindowCertificates(CMain& window);
    ~MainWindowCertificates() override;

    // 7022 and 7030.
    void OnShowProjectCertificate(bool signing);
    // 7025: the first selected row of the current list; a failed lookup names its reason.
    void OnShowItemCertificate();
    // The certificate of `source` (a certificate file, a contact file or a signed mail);
    // shown when `show` is set. 1 when there is one, else 0 with the lookup's code in `error`.
    int ViewContactCertificate(bool show, const std::string& source, int& error);
    // 7033: the inner content of the selected opaque-signed mail in a viewer of its own.
    void OnOpenSignedContent();
    // 7034: the selected encrypted mail decrypted and shown in the content pane.
    void OnDecryptSelectedMail();

    // How the certificate window runs; exec() by default. Tests look at the window here.
    void SetViewerRunner(std::function<void(CCertView& view)> run) { m_runViewer = std::move(run); }
    // Asks for the password of a locked key; the password dialog by default.
    void SetKeyPrompt(KeyPasswordPrompt prompt) { m_keyPrompt = std::move(prompt); }

private:
    void ShowCertificate(const X509* cert);
    // The selected row of the current list and its file; false without a selection.
    bool SelectedItem(int& listId, int& row, std::string& file);

    CMain& m_window;
    std::function<void(CCertView&)> m_runViewer;
    KeyPasswordPrompt m_keyPrompt;
    // The unwrapped contents the viewers show; removed with the window.
    std::vector<std::string> m_contentFiles;
};

} // namespace brl
