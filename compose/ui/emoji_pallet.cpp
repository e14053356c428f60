// The emoji palette.
#include "compose/ui/emoji_pallet.h"

#include "controls/ui/button_st.h"
#include "controls/ui/picture_ex.h"
#include "core/file_helpers.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Shows the emoji definitions as buttons on three carrier tabs and inserts the selected one as a
// tag or as a picture, by command button or by dragging. The same entry has the same index on
// every tab, so m_selected, m_entries and each list in m_buttons go together. BuildButtons makes
// the buttons hidden, SelectTab shows one tab's set and LoadTab fills in its pictures through a
// single loader. Caption edits stay in m_entries, marked by m_changed, until OnSave writes them.
// The target's mobile flag decides which way of inserting is open: tag commands with it, dragging
// without it.
constexpr int kTabs = 3;

// Auto-default is switched off because Enter in the caption field would otherwise press one of the
// dialog's buttons.
QPushButton* CommandButton(brl::IdDialog* dialog, const QString& caption)
{
    auto* button = new QPushButton(caption, dialog);
    button->setAutoDefault(false);
    return button;
}

} // namespace

CEmoji::CEmoji(brl::PaletteTarget target, QWidget* parent) : brl::IdDialog(parent), m_target(std::move(target))
{
    setWindowTitle(QStringLiteral(u"絵文字入力パレット"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(m_target.font);
    ApplyFaceColor();
    resize(384, 587);
    m_loader = new brl::PictureFileLoader(this);

    auto* layout = new QVBoxLayout(this);
    m_tabs = Register(kIdTabs, new QTabBar(this));
    for (const char* tab : {"DoCoMo", "au", "SoftBank"})
        m_tabs->addTab(QString::fromLatin1(tab));
    layout->addWidget(m_tabs);
    m_grid = new QWidget(this);
    // The grid holds a whole row of its cells, whatever the window's font makes of the rest.
    m_grid->setMinimumSize(16 + kColumns * kCell, 400);
    layout->addWidget(m_grid, 1);

    auto* fields = new QGridLayout;
    // The order matches the tabs, so the column also serves as the carrier index of m_previews.
    // The preview pictures stand in columns 3 to 5, right of the three code fields.
    const std::pair<int, const char*> codes[] = {{kIdDocomoCode, "DoCoMo"}, {kIdAuCode, "Au"}, {kIdSoftbankCode, "SoftBank"}};
    int column = 0;
    for (const auto& [id, label] : codes) {
        fields->addWidget(new QLabel(QString::fromLatin1(label), this), 0, column);
        auto* field = Register(id, new QLineEdit(this));
        field->setReadOnly(true);
        fields->addWidget(field, 1, column);
        m_previews[static_cast<std::size_t>(column)] = new CPictureEx(this);
        m_previews[static_cast<std::size_t>(column)]->setFixedSize(kCell, kCell);
        fields->addWidget(m_previews[static_cast<std::size_t>(column)], 1, column + 3);
        ++column;
    }
    auto* caption = Register(kIdCaption, new QLineEdit(this));
    fields->addWidget(caption, 2, 0, 1, 3);
    layout->addLayout(fields);
    auto* size = Register(kIdSizeNote, new QLabel(this));
    layout->addWidget(size);

    auto* buttons = new QGridLayout;
    const std::pair<int, QString> commands[] = {
        {kIdChange, QStringLiteral(u"変更")},
        {kIdSave, QStringLiteral(u"保存")},
        {kIdReset, QStringLiteral(u"初期値に戻す")},
        {kIdInsertBody, QStringLiteral(u"絵文字挿入(本文)")},
        {kIdInsertSubject, QStringLiteral(u"絵文字挿入(件名)")},
        {kIdInsertPicture, QStringLiteral(u"画像で挿入(本文)")},
        {kIdPreview, QStringLiteral(u"プレビュー")},
        {kIdHelp, QStringLiteral(u"ヘルプ")},
    };
    int n = 0;
    for (const auto& [id, text] : commands) {
        // Three buttons to a row: the eighth, n = 7, goes to row 2, column 1.
        buttons->addWidget(Register(id, CommandButton(this, text)), n / 3, n % 3);
        ++n;
    }
    layout->addLayout(buttons);

    // Looks the button up by id, so it works only for buttons registered above.
    auto on = [this](int id, auto fn) { connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this, fn); };
    on(kIdChange, [this] { OnChangeCaption(); });
    on(kIdSave, [this] { OnSave(); });
    on(kIdReset, [this] { OnReset(); });
    on(kIdInsertBody, [this] { InsertTag(false); });
    on(kIdInsertSubject, [this] { InsertTag(true); });
    on(kIdInsertPicture, [this] { OnInsertPicture(); });
    on(kIdPreview, [this] {
        // The owner may leave this callback empty; the button then does nothing.
        if (m_target.postCommand)
            m_target.postCommand(1835);
    });
    on(kIdHelp, [this] { brl::OpenHelpPage("fnc_emoji.htm", this); });
    // Also fires when the code fills or clears the field, so the insert buttons follow the caption
    // without further calls.
    connect(caption, &QLineEdit::textChanged, this, [this] { UpdateEnableStates(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { SelectTab(tab); });

    connect(m_loader, &brl::PictureFileLoader::finished, this, [this] {
        // A tab chosen while another loaded gets its pictures now.
        const int current = CurrentTab();
        // A tab that has been loaded is skipped; otherwise every finished load would start the
        // next one for the same tab, without end.
        if (current >= 0 && !m_loaded[static_cast<std::size_t>(current)])
            LoadTab(current);
    });

    // The order counts: BuildButtons needs the entries to know how many buttons to make, and
    // SelectTab needs the buttons to show and fill.
    brl::LoadEmojiDefinitions(m_entries);
    BuildButtons();
    SelectTab(0);
    UpdateEnableStates();
}

CEmoji::~CEmoji()
{
    // The loader's worker ends before the buttons it reports to.
    m_loader->Stop();
}

bool CEmoji::IsLoading() const
{
    return m_loader->IsRunning();
}

int CEmoji::CurrentTab() const
{
    return m_tabs->currentIndex();
}

// Gives null for a tab or index out of range, including the -1 that stands for no tab or no
// selection; callers test for it.
CXPStyleButtonST* CEmoji::EmojiButton(int tab, int index) const
{
    if (tab < 0 || tab >= kTabs || index < 0 || index >= static_cast<int>(m_buttons[static_cast<std::size_t>(tab)].size()))
        return nullptr;
    return m_buttons[static_cast<std::size_t>(tab)][static_cast<std::size_t>(index)];
}

int CEmoji::PicturesShown(int tab) const
{
    return tab >= 0 && tab < kTabs ? m_picturesShown[static_cast<std::size_t>(tab)] : 0;
}

// Throws away all buttons and makes them anew from m_entries, on opening and after a reset. The
// new ones are hidden and without pictures, so a SelectTab call has to follow.
void CEmoji::BuildButtons()
{
    // The loader's callback looks up buttons by index, so it must be quiet before they are
    // deleted.
    m_loader->Stop();
    for (auto& tab : m_buttons) {
        for (CXPStyleButtonST* b : tab)
            delete b;
        tab.clear();
    }
    // The new buttons have no pictures yet; with the old flags SelectTab would take their tabs for
    // loaded.
    m_loaded = {};
    m_picturesShown = {};
    // One count serves all three tabs, even where a carrier has no picture for an entry.
    m_shown = brl::CountShownEmoji(m_entries);
    for (int tab = 0; tab < kTabs; ++tab) {
        for (int i = 0; i < m_shown; ++i) {
            // Found through m_buttons: a rebuild deletes them, so they stay out of the id table.
            auto* button = new CXPStyleButtonST(m_grid);
            button->setObjectName(QStringLiteral("id%1").arg(kFirstButton + tab * brl::kMaxEmojiEntries + i));
            button->setGeometry(8 + (i % kColumns) * kCell, 4 + (i / kColumns) * kCell, kCell, kCell);
            button->setToolTip(brl::ToQString(m_entries[static_cast<std::size_t>(i)].caption));
            auto* picture = new CPictureEx(button);
            picture->setObjectName(QStringLiteral("id%1").arg(4000 + tab * brl::kMaxEmojiEntries + i));
            // Lets the button under the picture receive the clicks and drags.
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            picture->hide();
            // Dragging starts on the buttons, so their mouse events go through eventFilter first.
            button->installEventFilter(this);
            // The tab is not needed here, as index i means the same entry on all tabs.
            connect(button, &QPushButton::clicked, this, [this, i] { SelectEntry(i); });
            button->hide();
            m_buttons[static_cast<std::size_t>(tab)].push_back(button);
        }
    }
    ColorButtons();
}

// Being selected comes before being an emoji of all carriers. All tabs are coloured, so the
// selection stays visible after a change of tab.
void CEmoji::ColorButtons()
{
    if (!m_target.colorButton)
        return;
    for (auto& tab : m_buttons) {
        for (std::size_t i = 0; i < tab.size(); ++i) {
            const CEmojiEntry& e = m_entries[i];
            m_target.colorButton(tab[i], static_cast<int>(i) == m_selected ? brl::PaletteButtonLook::Selected
                                         : e.allCarriers                    ? brl::PaletteButtonLook::Emoji
                                                                            : brl::PaletteButtonLook::Palette);
        }
    }
}

void CEmoji::SelectTab(int tab)
{
    if (tab < 0 || tab >= kTabs)
        return;
    // Comes back into SelectTab through currentChanged; the index is equal by then, which ends the
    // recursion.
    if (m_tabs->currentIndex() != tab)
        m_tabs->setCurrentIndex(tab);
    for (int t = 0; t < kTabs; ++t)
        for (CXPStyleButtonST* b : m_buttons[static_cast<std::size_t>(t)])
            b->setVisible(t == tab);
    if (!m_loaded[static_cast<std::size_t>(tab)])
        LoadTab(tab);
}

void CEmoji::LoadTab(int tab)
{
    if (m_loader->IsRunning())
        return;   // the tab is loaded when the running load ends (see finished below)
    // Marked at the start rather than the end, so neither a second visit nor the finished handler
    // loads the tab again.
    m_loaded[static_cast<std::size_t>(tab)] = true;
    std::vector<std::pair<int, std::string>> files;
    for (int i = 0; i < m_shown; ++i) {
        const std::string path = brl::EmojiEntryPicturePath(m_entries[static_cast<std::size_t>(i)], tab);
        // An entry without a picture path is left out, but each file carries its entry index, so
        // the pictures after it still reach the right buttons.
        if (!path.empty())
            files.emplace_back(i, path);
    }
    m_loader->Start(std::move(files), [this, tab](int index, const QByteArray& data) {
        CXPStyleButtonST* button = EmojiButton(tab, index);
        auto* picture = button ? button->findChild<CPictureEx*>() : nullptr;
        // Data that cannot be read leaves the button without a picture and is not counted.
        if (!picture || !picture->Load(data))
            return;
        const brl::CellPlacement at = brl::FitPictureInCell(picture->GetSize().width(), picture->GetSize().height(), kCell);
        picture->setGeometry(at.x, at.y, at.width, at.height);
        picture->Draw();
        picture->show();
        ++m_picturesShown[static_cast<std::size_t>(tab)];
    });
}

// Reached by a click and, for dragging, already by the press of the button. Fills the fields and
// previews for all carriers, whichever tab is open.
void CEmoji::SelectEntry(int index)
{
    if (index < 0 || index >= m_shown)
        return;
    m_selected = index;
    const CEmojiEntry& e = m_entries[static_cast<std::size_t>(index)];
    // Codes appear in hexadecimal without a prefix: 255 reads "ff". A missing code reads "0", so
    // this field is empty only while nothing is selected.
    ControlAs<QLineEdit>(kIdDocomoCode)->setText(brl::ToQString(brl::Format("%x", static_cast<unsigned>(e.docomo))));
    ControlAs<QLineEdit>(kIdAuCode)->setText(brl::ToQString(brl::Format("%x", static_cast<unsigned>(e.au))));
    // Skips the first character and shows the next three: "abcde" would read "bcd".
    ControlAs<QLineEdit>(kIdSoftbankCode)->setText(brl::ToQString(e.HasSoftbank() ? e.softbank.substr(1, 3) : "0"));
    ControlAs<QLineEdit>(kIdCaption)->setText(brl::ToQString(e.caption));
    for (int tab = 0; tab < kTabs; ++tab) {
        CPictureEx* preview = m_previews[static_cast<std::size_t>(tab)];
        const std::string path = brl::EmojiEntryPicturePath(e, tab);
        if (!path.empty() && brl::FileExists(path) && preview->LoadFromFile(path)) {
            preview->Draw();
            preview->show();
        } else {
            // Drops the picture of the entry selected before, which would otherwise remain in the
            // preview.
            preview->UnLoad();
            preview->hide();
        }
    }
    // The size belongs to the open tab's picture, and an entry without one counts as 0 bytes.
    const std::string shown = brl::EmojiEntryPicturePath(e, CurrentTab());
    ControlAs<QLabel>(kIdSizeNote)->setText(brl::ToQString(
        brl::Format("画像ｻｲｽﾞ %dﾊﾞｲﾄ"_sj, static_cast<int>(shown.empty() ? 0 : GetFileSizeOf(shown)))));
    ColorButtons();
    UpdateEnableStates();
}

// Takes the typed caption into the entry in memory only. An empty or unchanged caption is passed
// over without a message, one with forbidden characters with a warning, and in these cases
// m_changed stays as it was.
void CEmoji::OnChangeCaption()
{
    if (m_selected < 0)
        return;
    const std::string caption = brl::FromQString(ControlAs<QLineEdit>(kIdCaption)->text());
    CEmojiEntry& e = m_entries[static_cast<std::size_t>(m_selected)];
    if (!caption.empty() && caption != e.caption) {
        if (!brl::IsValidEmojiCaption(caption)) {
            brl::ShowMessage("使用できない文字(ﾌﾞﾗﾝｸ,<,>,\",\\など)が指定されています"_sj, brl::MB_ICONWARNING);
        } else {
            e.caption = caption;
            m_changed = true;
            if (CXPStyleButtonST* b = EmojiButton(CurrentTab(), m_selected))
                b->setToolTip(brl::ToQString(caption));
        }
    }
    UpdateEnableStates();
}

void CEmoji::OnSave()
{
    std::string error;
    if (!brl::SaveEmojiDefinitions(m_entries, error)) {
        // The captions stay marked as changed: nothing of them reached the disk.
        brl::ShowMessage(error, brl::MB_ICONSTOP);
    } else {
        m_changed = false;
    }
    UpdateEnableStates();
}

void CEmoji::OnReset()
{
    if (brl::ShowMessage("キャプションデータを初期値に戻しますか?"_sj, brl::MB_OKCANCEL | brl::MB_ICONINFORMATION) != brl::IDOK)
        return;
    const std::string path = brl::EmojiUserDefinitionPath();
    brl::RemoveFile(path);
    // Success is judged by the file being gone, so a user file that never existed is no error.
    if (brl::FileExists(path))
        brl::ShowMessage("キャプションデータの初期化に失敗しました"_sj, brl::MB_ICONSTOP, path);
    // The shipped definitions replace every entry, also those beyond their last line.
    m_entries = {};
    brl::LoadEmojiDefinitions(m_entries);
    m_changed = false;
    // The old selection must go before BuildButtons, which colours the new buttons by m_selected.
    m_selected = -1;
    for (int id : {kIdDocomoCode, kIdAuCode, kIdSoftbankCode, kIdCaption})
        ControlAs<QLineEdit>(id)->clear();
    BuildButtons();
    // The tab itself does not change, so no signal comes; this call shows the new buttons and
    // starts their pictures.
    SelectTab(CurrentTab());
    UpdateEnableStates();
}

// Builds the tag for the selected entry, or returns an empty string, on which the callers stop.
// The caption comes from the field, so text typed there counts even before it is taken over with
// the change button.
std::string CEmoji::CurrentTag()
{
    if (ControlAs<QLineEdit>(kIdDocomoCode)->text().isEmpty() || m_selected < 0)
        return {};
    const CEmojiEntry& e = m_entries[static_cast<std::size_t>(m_selected)];
    if (e.docomo == 0) {
        // A tag needs the DoCoMo code: without it the emoji cannot be inserted as a tag.
        brl::ShowMessage("絵文字を選択してください"_sj, brl::MB_ICONINFORMATION);
        return {};
    }
    return brl::BuildEmojiTag(e.docomo, e.au, e.SoftbankPage(), e.SoftbankCell(),
                              brl::FromQString(ControlAs<QLineEdit>(kIdCaption)->text()));
}

// The subject and a plain body (bodyKind 0) take the tag as it is. For the other kinds it goes
// through EscapeDocumentText first, because InsertHtmlAtCaret expects HTML.
void CEmoji::InsertTag(bool subject)
{
    const std::string tag = CurrentTag();
    if (tag.empty())
        return;
    if (subject)
        brl::InsertTextAtCaret(m_target.subject, tag);
    else if (m_target.bodyKind == 0)
        brl::InsertTextAtCaret(m_target.textEditor, tag);
    else
        brl::InsertHtmlAtCaret(m_target.htmlEditor, brl::EscapeDocumentText(tag));
}

void CEmoji::OnInsertPicture()
{
    if (m_selected < 0)
        return;
    // The open tab decides which carrier's picture is inserted, not just the selected entry.
    const std::string path = brl::EmojiEntryPicturePath(m_entries[static_cast<std::size_t>(m_selected)], CurrentTab());
    if (path.empty() || !brl::FileExists(path))
        return;
    brl::InsertHtmlAtCaret(m_target.htmlEditor, brl::Format("<IMG src=\"%s\" border=0>", path.c_str()));
}

// The end of a drag: offers the tag to the body editor and the subject field at the release point.
// It needs both fields, and returns null when one is missing, the target is mobile or there is no
// tag.
QWidget* CEmoji::DropTag(QPoint globalPos)
{
    if (m_target.mobile || !m_target.textEditor || !m_target.subject)
        return nullptr;
    const std::string tag = CurrentTag();
    if (tag.empty())
        return nullptr;
    return brl::DropTextAt({m_target.textEditor.data(), m_target.subject.data()}, globalPos, tag);
}

// Has to run after anything that changes the caption, m_changed or the user's definition file, as
// the states are worked out from these alone.
void CEmoji::UpdateEnableStates()
{
    const bool hasCaption = !ControlAs<QLineEdit>(kIdCaption)->text().isEmpty();
    auto enable = [this](int id, bool on) { Control(id)->setEnabled(on); };
    if (m_target.mobile) {
        enable(kIdSave, m_changed);
        for (int id : {kIdChange, kIdInsertBody, kIdInsertSubject, kIdInsertPicture})
            enable(id, hasCaption);
        // Resetting removes the user's definition file, so it is offered only while that file
        // exists.
        enable(kIdReset, brl::FileExists(brl::EmojiUserDefinitionPath()));
        enable(kIdCaption, true);
    } else {
        // Without the mobile flag captions cannot be edited or inserted as tags by button; only
        // the picture command stays, once an entry has filled the caption.
        for (int id : {kIdSave, kIdChange, kIdInsertBody, kIdInsertSubject, kIdReset, kIdCaption})
            enable(id, false);
        enable(kIdInsertPicture, hasCaption);
    }
}

// Asks only while there are unsaved captions. Returning without the base call keeps the dialog
// open and the edits with it.
void CEmoji::reject()
{
    if (m_changed
        && brl::ShowMessage("キャプションデータを変更していますが、このまま終了しますか?"_sj,
                            brl::MB_OKCANCEL | brl::MB_ICONINFORMATION)
               != brl::IDOK)
        return;
    brl::IdDialog::reject();
}

// Turns press, move and release on an emoji button into a drag of its tag. It passes each event on
// to the base class, so the button still works as a button.
bool CEmoji::eventFilter(QObject* watched, QEvent* event)
{
    auto* button = qobject_cast<CXPStyleButtonST*>(watched);
    if (!button || m_target.mobile)
        return brl::IdDialog::eventFilter(watched, event);
    // Every event passes here; only the mouse cases below may read it as a mouse event.
    const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse()->button() == Qt::LeftButton) {
            // The tab index is -1 when no tab is current; the lower bound keeps the array access
            // in range.
            const auto& tab = m_buttons[static_cast<std::size_t>(std::max(CurrentTab(), 0))];
            const auto it = std::find(tab.begin(), tab.end(), button);
            if (it != tab.end()) {
                // The place in the tab's list is the entry index. Selecting at the press means the
                // drag has its tag ready at the release.
                SelectEntry(static_cast<int>(it - tab.begin()));
                m_dragging = true;
            }
        }
        break;
    case QEvent::MouseMove:
        // Override cursors pile up in Qt and each needs its own restore. Setting it only once per
        // drag lets the single restore below bring the normal cursor back.
        if (m_dragging && !QApplication::overrideCursor())
            QApplication::setOverrideCursor(m_target.dragCursor);
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            // Cleared before DropTag, which can open a message box through CurrentTag; mouse moves
            // arriving meanwhile no longer count as dragging.
            m_dragging = false;
            if (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            // A release over the same button is a plain click and drops nothing.
            if (!button->rect().contains(mouse()->position().toPoint()))
                DropTag(mouse()->globalPosition().toPoint());
        }
        break;
    default:
        break;
    }
    return brl::IdDialog::eventFilter(watched, event);
}
