// The one web view for pages that show mail content (preview pane, body previews, attachment
// preview, broadcast preview): no script, no plug-ins, nothing fetched from the network, and
// local files only from the data folder, the program folder and the shown page's folder.
#pragma once

#include "platform/ui/web_view.h"

#include <functional>
#include <string>

namespace brl {

// Whether a mail view lets its page load `url`: file URLs of the allowed folders, data and
// about; nothing remote (http, https, ftp and any other scheme). The mail views share one
// private profile with this rule, as do the help pages.
bool MailWebAllows(const QUrl& url);

// A link the user followed in a shown page (a click, or a link that opens a window): http,
// https and mailto go to the desktop once the user has seen the address and agreed; a file
// link opens only a saved attachment, and only when the desktop would not run it
// (OpenAttachmentFile); anything else is refused with a message.
void OpenMailLink(const QUrl& url);

// A page's helper process that ended abnormally (it crashed, was killed, or ended with an
// error) leaves the page blank: the program is told through this handler, once per end. A
// normal end (the page closed) is not told.
void SetRenderProcessFailureHandler(std::function<void()> handler);
// Tells the handler of an abnormal end of a page's helper process (a view's helperFailed rule).
void TellRenderProcessFailure();

class MailWebView : public WebView {
    Q_OBJECT
public:
    explicit MailWebView(QWidget* parent = nullptr);
    ~MailWebView() override;

    // Shows the page file (a CP932 path); its folder is allowed while the page is shown.
    void ShowPageFile(const std::string& path);
    // The page file shown last ("" before the first).
    const std::string& PageFile() const { return m_pageFile; }

private:
    void AllowFolder(const QString& folder);

    std::string m_pageFile;
    QString m_allowedFolder;
};

} // namespace brl
