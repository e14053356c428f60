// The main window's side of the content pane: the pane's place among the window's controls
// (its web view, the notice 1107 above it, the progress bar), the open (1016) and content-view
// (1425) commands and the full-screen view, and the look the display pages are written with.
#pragma once

#include "app/ui/content_pane.h"

#include <QObject>

#include <memory>
#include <string>

class CMain;
class QWidget;

namespace brl {

inline constexpr int kCmdOpenSelectedItem = 1016;
inline constexpr int kCmdToggleContentView = 1425;
inline constexpr int kContentBrowserId = 10000;
inline constexpr int kContentNoticeId = 1107;

class MainWindowPreview : public QObject, public ContentPaneHost {
    Q_OBJECT
public:
    // Before the window's controls: the pane makes its web view when the window makes its own.
    explicit MainWindowPreview(CMain& window);
    ~MainWindowPreview() override;

    // Once the controls are there: the commands go to the pane, and the pane's view takes its
    // place with the window's other web views.
    void Attach();
    ContentPane& Pane() { return *m_pane; }
    // The pane's web view, for the window's factory of web views.
    QWidget* MakeView(QWidget* parent);

    // The fonts, colours and options the display pages are written with (at start and after
    // a change of them).
    void InstallDisplayLook();
    void OnToggleContentView();

    // ---- ContentPaneHost ----
    int CurrentListId() override;
    bool PaneHidden() override;
    void MakeWebViews() override;
    void SetNotice(const std::string& text, bool red) override;
    std::string NoticeText() override;
    void EnableOpenCommand(bool on) override;
    bool TakeProgressBar() override;
    void SetProgressBar(int percent) override;
    void GiveBackProgressBar() override;

private:
    CMain& m_window;
    std::unique_ptr<ContentPane> m_pane;
};

} // namespace brl
