// The broadcast preview dialog.
#include "send/ui/preview_dialog.h"

#include "controls/ui/desktop_open.h"
#include "core/dates.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrl>

namespace brl {
namespace {

// Shows one recipient's mail on tabbed pages: the body, the header fields with a format note, and,
// unless the body kind is 1, the files. The constructor creates the widgets once from the job and
// the prepared content; after that SelectPage only toggles visibility and LayOut only places them.
// The ids and captions here run parallel to the values array in the constructor, so the three must
// keep the same order and length. The window rectangle is written straight into the caller's
// array.
constexpr int kFieldIds[] = {1161, 1029, 1030, 1034, 1060, 20001, 1177, 1037, 1365, 1366, 6154, 6155};
const char* const kLabels[] = {"送信サーバー"_sj, "差出人"_sj, "宛先"_sj, "CC", "BCC", "返信メール"_sj,
                               "件名"_sj, "重要度"_sj, "暗号化"_sj, "電子署名"_sj, "高速送信"_sj, "サイズ"_sj};

std::string YesNo(int on)
{
    return on ? "有"_sj : "無"_sj;
}

// Takes what follows the last slash: "a/b.txt" gives "b.txt", and a path without a slash comes
// back whole.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The dialog keeps a reference to `rect` and writes to it even while being destroyed, so the
// caller's array must outlive it.
CPreview::CPreview(QWidget* parent, const CSendJob& job, int bodyKind, const PreviewContent& content,
                   std::array<int, 4>& rect)
    : QDialog(parent), m_rect(rect)
{
    setWindowTitle(ToQString("受信プレビュー"_sjv));
    setSizeGripEnabled(true);
    m_tabs = new QTabBar(this);
    m_tabs->addTab(ToQString("受信ｲﾒｰｼﾞ"_sjv));
    m_tabs->addTab(ToQString("関連情報"_sjv));
    // This tab comes last because tab indexes double as page numbers in SelectPage; leaving it out
    // does not shift pages 0 and 1.
    if (bodyKind != 1)
        m_tabs->addTab(ToQString("関連ﾌｧｲﾙ"_sjv));
    // Connected after the tabs are added: the first addTab already emits currentChanged, and
    // SelectPage would then use widgets that do not exist yet.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int page) { SelectPage(page); });

    m_frame = new QGroupBox(this);
    m_body = new QPlainTextEdit(this);
    m_body->setReadOnly(true);
    m_body->setObjectName(QStringLiteral("1031"));
    m_body->document()->setDocumentMargin(2);
    m_body->setPlainText(ToQString(content.bodyText));
    // The plain text is filled in even when a browser covers it, so FieldText(1031) still returns
    // the body.
    if (!content.pagePath.empty() && bodyKind != 0) {
        m_browser = new MailWebView(this);
        m_browser->ShowPageFile(content.pagePath);
    }

    // The header page's fields, in the order of their rows.
    const char* priority = job.m_priority == 0 ? "高"_sj : job.m_priority == 2 ? "低"_sj : "普通"_sj;
    // The prefix is cut only from the normal recipient line: "To: x" shows as "x", while the
    // high-speed recipient is shown unchanged.
    std::string to = job.m_speed ? job.m_speedTo : job.m_toLine;
    if (!job.m_speed && to.starts_with("To: "))
        to.erase(0, 4);
    const std::string values[] = {job.m_srvr, content.sender, to, job.m_cc, job.m_bcc, job.m_rply, content.subject,
                                  priority, YesNo(job.m_enc), YesNo(job.m_digitalSign), YesNo(job.m_speed),
                                  content.sizeText};
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    for (int i = 0; i < 12; ++i) {
        auto* label = new QLabel(ToQString(kLabels[i]), this);
        auto* field = new QLineEdit(ToQString(values[i]), this);
        field->setReadOnly(true);
        field->setPalette(white);
        field->setObjectName(QString::number(kFieldIds[i]));
        m_rows.emplace_back(label, field);
    }
    const char* note = bodyKind == 0   ? "テキストメール形式で送信されます。"_sj
                       : bodyKind == 1 ? "外部(このソフト以外)で編集されたメールです、このまま送信されます。"_sj
                       : job.m_keitai  ? "携帯メール形式で送信されます。"_sj
                                       : "HTMLメール形式で送信されます。"_sj;
    m_note = new QLabel(ToQString(note), this);

    m_attachments = new QTreeWidget(this);
    m_attachments->setRootIsDecorated(false);
    m_attachments->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_attachments->setHeaderLabels({ToQString("名前"_sjv), ToQString("種類"_sjv), ToQString("ｻｲｽﾞ"_sjv),
                                    ToQString("ﾌﾙﾈｰﾑ"_sjv)});
    // The hidden column carries the full path, which the double-click handler reads back to open
    // the file.
    m_attachments->setColumnHidden(3, true);
    QFileIconProvider icons;
    // A file that does not exist still gets a row, with the window's icon; a negative size is
    // shown as 0.
    auto addRow = [&](const std::string& path, const char* type) {
        auto* item = new QTreeWidgetItem(m_attachments);
        const QFileInfo info(ToQString(path));
        const QIcon icon = info.exists() ? icons.icon(info) : QIcon();
        item->setIcon(0, icon.isNull() ? windowIcon() : icon);
        item->setText(0, ToQString(FileNameOf(path)));
        item->setText(1, ToQString(type));
        item->setText(2, QString::number(std::max<std::int64_t>(GetFileSize(path), 0)));
        item->setText(3, ToQString(path));
    };
    for (const std::string& path : content.attachments)
        addRow(path, "添付ﾌｧｲﾙ"_sj);
    if (bodyKind == 2)
        for (const std::string& path : content.inlineFiles)
            addRow(path, "HTML内部ﾌｧｲﾙ"_sj);
    connect(m_attachments, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        OpenUrlWithDesktop(QUrl::fromLocalFile(item->text(3)), "現在この添付ファイルは有効でないか、関連付けされていません"_sj,
                           MB_ICONQUESTION | MB_OK);
    });

    // A rectangle without a positive width and height counts as not remembered, and the default
    // size is used.
    if (rect[2] > 0 && rect[3] > 0)
        setGeometry(rect[0], rect[1], rect[2], rect[3]);
    else
        resize(560, 520);
    SelectPage(0);
    LayOut();
    RememberRect();
}

CPreview::~CPreview()
{
    RememberRect();
}

QStringList CPreview::TabCaptions() const
{
    QStringList captions;
    for (int i = 0; i < m_tabs->count(); ++i)
        captions << m_tabs->tabText(i);
    return captions;
}

// Setting the tab index emits currentChanged and re-enters this method with the same page; the
// index then matches, so the recursion stops after one level.
void CPreview::SelectPage(int page)
{
    m_page = page;
    if (m_tabs->currentIndex() != page)
        m_tabs->setCurrentIndex(page);
    if (m_browser)
        m_browser->setVisible(page == 0);
    // Page 0 shows either the browser or the plain text, never both, since they share one
    // rectangle.
    m_body->setVisible(page == 0 && !m_browser);
    for (auto& [label, field] : m_rows) {
        label->setVisible(page == 1);
        field->setVisible(page == 1);
    }
    m_note->setVisible(page == 1);
    m_frame->setVisible(page == 1);
    m_attachments->setVisible(page == 2);
}

// The note and the body are matched by fixed ids, the header rows by the object name given at
// construction. An unknown id gives an empty string.
std::string CPreview::FieldText(int id) const
{
    if (id == 1075)
        return FromQString(m_note->text());
    if (id == 1031)
        return FromQString(m_body->toPlainText());
    for (const auto& [label, field] : m_rows)
        if (field->objectName() == QString::number(id))
            return FromQString(field->text());
    return {};
}

// Returns null for a row outside the list.
QLineEdit* CPreview::HeaderField(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row].second : nullptr;
}

void CPreview::LayOut()
{
    // The rows take the height their font needs; the note stays below the last row.
    const int rowH = std::max(22, m_rows.empty() ? 0 : m_rows.front().second->sizeHint().height());
    const int pitch = rowH + 8;
    int labelW = 110;
    for (const auto& [label, field] : m_rows)
        labelW = std::max(labelW, label->sizeHint().width());
    // With 12 rows of the least height 22 the pitch is 30, so the rows end at 60 + 360 = 420.
    const int rowsEnd = 60 + pitch * static_cast<int>(m_rows.size());
    const int noteH = std::max(22, m_note->sizeHint().height());
    // The flag is set before the call because setMinimumSize can enlarge the window and bring
    // resizeEvent back here. The minimum is thus fixed by the first layout; with rows ending at
    // 420 and a 22 high note it is 522.
    if (!m_leastSet) {
        m_leastSet = true;
        setMinimumSize(labelW + 200, rowsEnd + noteH + 80);
    }
    // The controls sit in the window, or in the scrolled part a small screen puts them in.
    const QWidget* holder = m_tabs->parentWidget();
    const int w = holder->width();
    // A holder shorter than the content does not squeeze the rows; they are laid out at the full
    // height they need.
    const int h = std::max(holder->height(), rowsEnd + noteH + 80);
    // The tabs take the height their text needs, ending where they did above the frame.
    const int tabHeight = std::max(24, m_tabs->sizeHint().height());
    // The bottom edge stays at 39 up to a tab height of 34: a height of 24 starts at 15. Taller
    // tabs start at 5 and grow downwards.
    m_tabs->setGeometry(10, std::max(5, 39 - tabHeight), w - 30, tabHeight);
    m_frame->setGeometry(13, 43, w - 38, h - 112);
    const QRect page(20, 50, w - 50, h - 125);
    if (m_browser)
        m_browser->setGeometry(page);
    m_body->setGeometry(page);
    m_attachments->setGeometry(page);
    // The name column takes what the fixed 100 and 60 leave, less 30 spare: a page 510 wide gives
    // it 320.
    m_attachments->setColumnWidth(0, std::max(60, page.width() - 190));
    m_attachments->setColumnWidth(1, 100);
    m_attachments->setColumnWidth(2, 60);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const int y = 60 + pitch * static_cast<int>(i);
        m_rows[i].first->setGeometry(25, y, labelW, rowH);
        // The field's right edge stays 30 short of the width: at 560 with a label of 110 it starts
        // at 140 and is 390 wide, ending at 530.
        m_rows[i].second->setGeometry(30 + labelW, y, w - 60 - labelW, rowH);
    }
    // Follows the bottom edge in a tall window, but never rises above 4 below the rows' end.
    m_note->setGeometry(25, std::max(h - 98, rowsEnd + 4), w - 50, noteH);
}

// Uses geometry(), which leaves out the window frame, to match the setGeometry call that restores
// it.
void CPreview::RememberRect()
{
    const QRect g = geometry();
    m_rect = {g.x(), g.y(), g.width(), g.height()};
}

// The layout is absolute, so each resize must place the controls again; a move only needs the
// rectangle stored.
void CPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
    RememberRect();
}

void CPreview::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    RememberRect();
}

} // namespace brl
