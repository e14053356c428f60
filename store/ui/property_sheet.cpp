// The mail item property sheet and the folder information page.
#include "store/ui/property_sheet.h"

#include "controls/ui/desktop_open.h"
#include "controls/ui/ui_support.h"
#include "core/clipboard.h"
#include "core/file_helpers.h"
#include "core/scramble.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "store/item_properties.h"
#include "store/mail_file_names.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace brl;

namespace {

// Index of the tab that was open when a mail sheet was last destroyed, shared by every sheet of
// the process: the destructor writes it and OnInitDialog reads it for the next one.
int g_startPage = 0;

// The id is how PageControl finds the box again later, so a new caller needs one that is unique
// within its page.
QPlainTextEdit* ReadOnlyText(QWidget* parent, const std::string& text, int id)
{
    auto* edit = new QPlainTextEdit(parent);
    SetControlId(edit, id);
    edit->setReadOnly(true);
    // The file's CR LF pairs are single line breaks on the page.
    edit->setPlainText(ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return edit;
}

} // namespace

// Builds just the frame, an empty tab widget over the buttons. The pages come from OnInitDialog,
// so the owner can fill in the fields (KindText, Entry, FilePath and so on) between the two.
CPropery::CPropery(int folderMode, QWidget* parent) : QDialog(parent), m_folderMode(folderMode)
{
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setUsesScrollButtons(true);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The sheet only shows: nothing to cancel.
    buttons->button(QDialogButtonBox::Cancel)->setEnabled(false);
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQString("キャンセル"_sj));
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    resize(480, 440);
}

CPropery::~CPropery()
{
    // The tab widget is a child of the dialog and still exists here, since QWidget deletes its
    // children after this body. A folder sheet is left out because its single page would reset the
    // remembered tab to 0, and the count check keeps out the -1 of a sheet that got no pages.
    if (!m_folderMode && m_tabs->count() > 0)
        g_startPage = m_tabs->currentIndex();
}

int CPropery::StartPage()
{
    return g_startPage;
}

// Call it once the fields are set: the pages copy their texts here and do not follow later
// changes. The order of the pages matters, as OnAttachments reads the mail page by its index 0.
void CPropery::OnInitDialog()
{
    m_tabs->clear();
    if (m_folderMode) {
        setWindowTitle(ToQString("フォルダ情報"_sj) + QStringLiteral("のプロパティ"));
        AddTextPage(ToQString("フォルダ情報"_sj), FolderInfoText(FolderInfo));
        return;
    }
    setWindowTitle(ToQString(KindText));
    BuildMailPage();
    BuildAddressPage();
    std::string header = "ヘッダー情報はありません"_sj;
    // The entry's own path wins and FilePath stands in when that is empty. Both arguments make the
    // same choice, so the scramble test is about the very file being read.
    if (Entry)
        header = ReadHeaderBlock(Entry->m_filePath.empty() ? FilePath : Entry->m_filePath,
                                 IsScrambledMailFile(Entry->m_filePath.empty() ? FilePath : Entry->m_filePath));
    AddTextPage(ToQString("ﾒｰﾙﾍｯﾀﾞｰ"_sj), header);
    AddTextPage(ToQString("経路情報"_sj), Entry ? AnalyseRoute(Entry->m_received) : std::string("メール経路情報はありません"_sj));
    // A mail sheet has four pages, so the index is held to 0..3; a remembered 2 opens the header
    // page again.
    m_tabs->setCurrentIndex(std::clamp(g_startPage, 0, m_tabs->count() - 1));
}

void CPropery::AddTextPage(const QString& title, const std::string& text)
{
    // Made without a parent because addTab takes the page over.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(ReadOnlyText(page, text, 1020));
    m_tabs->addTab(page, title);
}

void CPropery::BuildMailPage()
{
    const MailPageTexts t = MakeMailPageTexts(KindText, FilePath, ListId, Item, Entry, &AddressBook);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    auto* kind = new QLabel(ToQString(t.kind), page);
    SetControlId(kind, 1097);
    outer->addWidget(kind);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    // The captures are references to locals of this function, so the helper must not be kept for a
    // later call.
    auto line = [&](int id, const char* caption, const std::string& text) {
        auto* edit = new QLineEdit(ToQString(text), page);
        edit->setReadOnly(true);
        SetControlId(edit, id);
        form->addRow(ToQString(caption), edit);
        return edit;
    };
    auto multi = [&](int id, const char* caption, const std::string& text) {
        QPlainTextEdit* edit = ReadOnlyText(page, text, id);
        // A long recipient list scrolls within this height instead of pushing the rows below it
        // out of the sheet.
        edit->setMaximumHeight(48);
        form->addRow(ToQString(caption), edit);
    };
    line(1021, "Date:", t.date);
    line(1527, "ﾒｰﾙｻｰﾊﾞｰ"_sj, t.server);
    line(1029, "From:", t.from);
    multi(1031, "To:", t.to);
    multi(1034, "Cc:", t.cc);
    multi(1060, "Bcc:", t.bcc);
    line(20001, "Reply-to:", t.replyTo);
    line(1037, "重要度"_sj, t.priority);
    line(1036, "ｻｲｽﾞ"_sj, t.size);
    auto* attachButton = new QPushButton(ToQString("添付ﾌｧｲﾙ"_sj), page);
    SetControlId(attachButton, 1069);
    // This box is more than display: OnAttachments reads the names back from it through id 1007.
    QPlainTextEdit* attachments = ReadOnlyText(page, t.attachments, 1007);
    attachments->setMaximumHeight(48);
    form->addRow(attachButton, attachments);
    auto* fileButton = new QPushButton(ToQString("ﾌｧｲﾙ"_sj), page);
    SetControlId(fileButton, 1068);
    auto* path = new QLineEdit(ToQString(t.path), page);
    path->setReadOnly(true);
    SetControlId(path, 1035);
    form->addRow(fileButton, path);
    auto* receipt = new QLabel(ToQString("開封確認"_sj), page);
    SetControlId(receipt, 1154);
    // Hiding it explicitly keeps the label hidden when the page itself is shown later.
    receipt->setVisible(t.receiptRequested);
    outer->addWidget(receipt);
    // Decided once, while the page is built: a saveAttachments handler set after OnInitDialog
    // leaves the button disabled.
    attachButton->setEnabled(!t.attachments.empty() && static_cast<bool>(saveAttachments));
    connect(attachButton, &QPushButton::clicked, this, [this] { OnAttachments(); });
    connect(fileButton, &QPushButton::clicked, this, [this] { OnOpenFile(); });
    m_tabs->addTab(page, ToQString("ﾒｰﾙのﾌﾟﾛﾊﾟﾃｨ"_sj));
}

void CPropery::BuildAddressPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_addresses = new QTreeWidget(page);
    SetControlId(m_addresses, 1003);
    m_addresses->setColumnCount(3);
    m_addresses->setHeaderLabels({ToQString("ﾒｰﾙｱﾄﾞﾚｽ"_sj), ToQString("名前"_sj), ToQString("場所"_sj)});
    m_addresses->setColumnWidth(0, 200);
    m_addresses->setColumnWidth(1, 150);
    m_addresses->setColumnWidth(2, 50);
    m_addresses->setRootIsDecorated(false);
    m_addresses->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_addresses->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without this the header sends no sectionClicked, and OnColumnClick would not run.
    m_addresses->header()->setSectionsClickable(true);
    for (const RelatedAddress& row : CollectRelatedAddresses(Item, Entry, &AddressBook))
        m_addresses->addTopLevelItem(
            new QTreeWidgetItem({ToQString(row.address), ToQString(row.name), ToQString(row.place)}));
    layout->addWidget(m_addresses);
    connect(m_addresses->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    connect(m_addresses, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (m_addresses->selectedItems().isEmpty())
            return;
        QMenu menu(this);
        QAction* copy = menu.addAction(ToQString("ﾒｰﾙｱﾄﾞﾚｽをｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰする(&C)"_sj));
        // The position arrives in viewport coordinates, hence the mapping from the viewport. A
        // dismissed menu returns null, which does not equal the action, so nothing is copied.
        if (menu.exec(m_addresses->viewport()->mapToGlobal(at)) == copy)
            CopySelectedAddresses();
    });
    m_tabs->addTab(page, ToQString("関連ﾒｰﾙｱﾄﾞﾚｽ"_sj));
}

// The page index is needed beside the id, because ids repeat between pages: the header and route
// texts both use 1020. A page out of range gives null.
QWidget* CPropery::PageControl(int page, int id) const
{
    QWidget* w = page >= 0 && page < m_tabs->count() ? m_tabs->widget(page) : nullptr;
    return w ? FindControlById(w, id) : nullptr;
}

// A missing control, or one that is none of these three kinds, gives an empty string, because
// qobject_cast passes null through. Text from ReadOnlyText comes back with plain line feeds, not
// the CR LF pairs it was given.
QString CPropery::PageText(int page, int id) const
{
    QWidget* w = PageControl(page, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return text->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    return {};
}

// Sorts by taking the rows out and putting them back in order. One direction flag serves all
// columns and flips after each sort: if a click on column 0 sorts ascending, a following click on
// column 1 sorts descending. An empty list leaves the flag as it was.
void CPropery::OnColumnClick(int column)
{
    if (m_addresses->topLevelItemCount() == 0)
        return;
    std::vector<QTreeWidgetItem*> items;
    // The taken items belong to this vector until they are added again, so an early return between
    // the two loops would leak them.
    while (m_addresses->topLevelItemCount() > 0)
        items.push_back(m_addresses->takeTopLevelItem(0));
    const bool ascending = m_sortOrder == 1;
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int c = CompareTextNoCase(FromQString(a->text(column)), FromQString(b->text(column)));
        // Equal texts must give false in both directions, as std::stable_sort requires; such rows
        // then keep their present order.
        return ascending ? c < 0 : c > 0;
    });
    for (QTreeWidgetItem* item : items)
        m_addresses->addTopLevelItem(item);
    m_sortOrder = ascending ? 0 : 1;
}

void CPropery::CopySelectedAddresses()
{
    std::vector<RelatedAddress> rows;
    // Walking the list from the top gives the addresses in the order shown, whatever order they
    // were selected in.
    for (int i = 0; i < m_addresses->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_addresses->topLevelItem(i);
        if (item->isSelected())
            rows.push_back({FromQString(item->text(0)), FromQString(item->text(1)), {}});
    }
    const std::string text = JoinRelatedAddresses(rows);
    // With nothing to copy, the clipboard keeps its contents.
    if (!text.empty())
        CopyTextToClipboard(text);
}

void CPropery::OnAttachments()
{
    if (!saveAttachments)
        return;
    // The handler gets a fresh entry with just the attachment names filled in, not the mail's own
    // Entry, so it cannot count on other fields.
    CMailEntry entry;
    entry.m_attachments = FromQString(PageText(0, 1007));
    saveAttachments(entry);
}

// A plain file, or any file when there is no Entry, is opened where it lies. A scrambled one is
// first converted into a temporary .eml, since the desktop's program could not read it; if reading
// or writing fails, nothing opens.
void CPropery::OnOpenFile()
{
    std::string path = FilePath;
    if (Entry && IsScrambledMailFile(FilePath)) {
        std::string text;
        if (!ReadWholeFile(FilePath, text))
            return;
        ScrambleTextInPlace(text);
        // A copy of its own: two sheets never share one scratch file.
        if (!CreateUniqueFile(GetTempFolder(), "Tempc", ".eml", path) || !WriteScratchFile(path, text))
            return;
    }
    // fromLocalFile escapes characters such as # and %, which would otherwise be read as parts of
    // a URL.
    OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(path))));
}
