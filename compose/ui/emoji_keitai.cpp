// The carrier emoji preview.
#include "compose/ui/emoji_keitai.h"

#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

// Builds the whole preview in its constructor: it has one page file written per recipient kind,
// then gives each page a web view on its own tab. Tab number, m_browsers and m_paths share one
// index.
CEmojiKeitai::CEmojiKeitai(const brl::CarrierPreview& preview, int firstTab, QWidget* parent) : brl::IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"携帯絵文字プレビュー"));
    ApplyFaceColor();
    resize(520, 640);
    auto* layout = new QVBoxLayout(this);
    auto* from = new QHBoxLayout;
    from->addWidget(new QLabel(QStringLiteral("From"), this));
    auto* sender = Register(kIdSender, new QLineEdit(brl::ToQString(preview.sender), this));
    sender->setReadOnly(true);
    from->addWidget(sender, 1);
    layout->addLayout(from);

    m_tabs = Register(kIdTabs, new QTabWidget(this));
    // The pages are written before any view is made, because the loop below reads their paths.
    m_paths = brl::WriteCarrierPreviewPages(preview);
    const QString names[brl::kPreviewPages] = {QStringLiteral("DoCoMo"), QStringLiteral("au"), QStringLiteral("SoftBank"),
                                               QStringLiteral(u"その他")};
    for (int tab = 0; tab < brl::kPreviewPages; ++tab) {
        auto* browser = new brl::MailWebView(m_tabs);
        browser->setObjectName(QStringLiteral("id%1").arg(kFirstBrowser + tab));
        m_browsers[static_cast<std::size_t>(tab)] = browser;
        m_tabs->addTab(browser, names[tab]);
        // An empty path still gets its tab, only without a page, so the later tabs keep their
        // numbers.
        if (!m_paths[static_cast<std::size_t>(tab)].empty())
            browser->ShowPageFile(m_paths[static_cast<std::size_t>(tab)]);
    }
    layout->addWidget(m_tabs, 1);
    auto* note = Register(kIdNote, new QLabel(preview.emojiCount == 0
                                                  ? QStringLiteral(u"絵文字は存在しません")
                                                  : QStringLiteral(u"この表示はイメージです。実際のものと異なる場合があります。"),
                                              this));
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // firstTab counts from 1 and the tabs from 0: 3 opens index 2, SoftBank. Values outside the
    // range land on the nearest end, so 0 opens DoCoMo and 9 the last tab.
    m_tabs->setCurrentIndex(std::clamp(firstTab - 1, 0, brl::kPreviewPages - 1));
}
