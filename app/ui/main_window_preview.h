// The main window's side of the content pane: the pane as one widget of the window (its notice
// line 1107 and web view 10000 found by their ids), its buttons in the window's strips, the
// window's progress bar lent to it, the open (1016) and content-view (1425) commands, the
// full-screen view, and the look the display pages are written with.
#pragma once

#include "store/ui/content_pane.h"

#include <QObject>
#include <QPointer>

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
    // Before the window's controls: the pane makes its web view when the window makes its own,
    // and its buttons lie under the window's controls.
    explicit MainWindowPreview(CMain& window);
    ~MainWindowPreview() override;

    // Once the controls are there: the commands go to the pane, and the pane's view is made
    // with the window's other web views.
    void Attach();
    ContentPane& Pane() { return *m_pane; }

    // The fonts, colours and options the display pages are written with (at start and after
    // a change of them).
    void InstallDisplayLook();
    void OnToggleContentView();

    // ---- ContentPaneHost ----
    int CurrentListId() override;
    bool PaneHidden() override;
    void MakeWebViews() override;
    void ToggleContentView() override { OnToggleContentView(); }
    bool TakeProgressBar() override;
    void SetProgressBar(int percent) override;
    void GiveBackProgressBar() override;

private:
    CMain& m_window;
    // A widget of the window's client, which may go first at the end.
    QPointer<ContentPane> m_pane;
};

} // namespace brl
