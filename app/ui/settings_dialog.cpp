// The settings dialog and the copy-in, put-back and apply around it.
#include "app/ui/settings_dialog.h"

#include "app/ui/server_page.h"
#include "controls/ui/icon_list_box.h"
#include "controls/ui/icon_resources.h"
#include "controls/ui/ui_support.h"
#include "core/help_pages.h"
#include "core/settings.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Runs the settings dialog from opening to applying. RunSettingsDialog copies the settings and
// server entries, shows CSetupDlg modally, then either puts the copies back or saves and drives
// the main window through the hooks. CSetupDlg lists the page kinds that have a maker in the
// shared factory table and builds a page when it is first selected. Pages edit the live state
// through SettingsContext, some at once and some in OnOK, which is why the copies are needed.
// Makers have to be registered before the dialog is constructed, because the page list is filled
// there.
struct PageInfo {
    std::string_view text;
    int icon;
};

// Page list rows; the icons are the program's own pictures.
constexpr PageInfo kPageInfo[brl::kPageKinds] = {
    {"メールサーバー"_sjv, 596},
    {"表示カスタマイズ"_sjv, 602},
    {"署名"_sjv, 588},
    {"セキュリティ"_sjv, 288},
    {"リモート環境"_sjv, 590},
    {"電子署名、暗号化"_sjv, 659},
};

// The order in which OK asks the pages to write back.
constexpr int kOkOrder[] = {brl::kPageDigitalSign, brl::kPageRemote, brl::kPageWebSearch, brl::kPageDisplay,
                            brl::kPageServer,       brl::kPageSignature, brl::kPageSecurity};

// Guards the map behind Factories(); take it before touching the reference that function returns.
std::mutex g_factoryMutex;

std::map<int, brl::SettingsPageFactory>& Factories()
{
    static std::map<int, brl::SettingsPageFactory> factories{
        {brl::kPageServer, [](brl::SettingsContext& context, QWidget* parent) -> CSettingsPage* {
             return new CSetMail(context, parent);
         }},
    };
    return factories;
}

// Returns a copy, so the caller runs the maker after the lock is released and a maker may itself
// register pages. An unregistered kind yields an empty function, which tests as false.
brl::SettingsPageFactory FindFactory(int kind)
{
    std::lock_guard lock(g_factoryMutex);
    auto it = Factories().find(kind);
    return it == Factories().end() ? brl::SettingsPageFactory{} : it->second;
}

// The settings the dialog puts back on Cancel besides the server entries: every string
// setting and the three fonts. Pages write other values only in their OK.
constexpr std::string brl::MainSettings::* kStringBlock[] = {
    &brl::MainSettings::m_goDir,          &brl::MainSettings::m_backDir,     &brl::MainSettings::m_backupDir,
    &brl::MainSettings::m_editor,         &brl::MainSettings::m_findWord,    &brl::MainSettings::m_editorPara,
    &brl::MainSettings::m_windowsMailDir, &brl::MainSettings::m_ftpHost,     &brl::MainSettings::m_ftpAcc,
    &brl::MainSettings::m_ftpPass,        &brl::MainSettings::m_ftpFol,      &brl::MainSettings::m_nSendCsv,
    &brl::MainSettings::m_proxy,          &brl::MainSettings::m_maxDsp,      &brl::MainSettings::m_bpResp,
    &brl::MainSettings::m_imageFol,       &brl::MainSettings::m_pspSyncFol, &brl::MainSettings::m_syncExt,
    &brl::MainSettings::m_fontmf,         &brl::MainSettings::m_fontlf,      &brl::MainSettings::m_fontwf,
};
// Height, weight and italic flag only; the face names are strings and stand in the block above.
constexpr std::array<int, 4> brl::MainSettings::* kFontValues[] = {
    &brl::MainSettings::m_fontm, &brl::MainSettings::m_fontl, &brl::MainSettings::m_fontw};

// Restores only the members named in the two lists. A page that writes any other setting before OK
// would have that change survive Cancel unless the member is added here.
void PutBack(brl::MainSettings& settings, const brl::MainSettings& copy)
{
    for (auto member : kStringBlock)
        settings.*member = copy.*member;
    for (auto member : kFontValues)
        settings.*member = copy.*member;
}

} // namespace

CSettingsPage::CSettingsPage(brl::SettingsContext& context, QWidget* parent) : QWidget(parent), m_context(context) {}

QWidget* CSettingsPage::Control(int id) const
{
    return brl::FindControlById(const_cast<CSettingsPage*>(this), id);
}

void CSettingsPage::RegisterControl(int id, QWidget* widget)
{
    brl::SetControlId(widget, id);
    widget->setObjectName(QStringLiteral("id%1").arg(id));
}

namespace brl {

// Kinds outside 0 to 6 are ignored without a message. A second registration replaces the first,
// the built-in server page included, and an empty factory makes the kind count as unregistered.
void RegisterSettingsPage(int kind, SettingsPageFactory factory)
{
    if (kind < 0 || kind > kPageWebSearch)
        return;
    std::lock_guard lock(g_factoryMutex);
    Factories()[kind] = std::move(factory);
}

bool IsSettingsPageRegistered(int kind)
{
    return static_cast<bool>(FindFactory(kind));
}

} // namespace brl

CSetupDlg::CSetupDlg(QWidget* parent, brl::SettingsContext& context) : IdDialog(parent), m_context(context)
{
    setWindowTitle(QStringLiteral(u"設定"));
    setFont(brl::MainDialogFont());
    ApplyFaceColor();

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_pageList = Register(kIdPageList, new CIconListBox(this));
    m_pageList->setIconSize(QSize(16, 16));
    left->addWidget(m_pageList, 1);
    auto* ok = Register(kIdOk, new QPushButton(QStringLiteral(u"OK"), this));
    ok->setDefault(true);
    auto* cancel = Register(kIdCancel, new QPushButton(QStringLiteral(u"キャンセル"), this));
    auto* help = Register(kIdHelp, new QPushButton(QStringLiteral(u"ヘルプ"), this));
    left->addWidget(ok);
    left->addWidget(cancel);
    left->addWidget(help);
    top->addLayout(left);
    m_sheet = new QStackedWidget(this);
    top->addWidget(m_sheet, 1);

    // Row, m_kinds and m_icons grow together, so a row number indexes all of them. With only kinds
    // 0 and 2 registered, m_kinds is {0, 2} and row 1 stands for kind 2.
    for (int kind = 0; kind < brl::kPageKinds; ++kind) {
        if (!brl::IsSettingsPageRegistered(kind))
            continue;
        m_kinds.push_back(kind);
        m_icons.push_back(brl::LoadIconResource(kPageInfo[kind].icon));
        m_pageList->AddString(std::string(kPageInfo[kind].text), m_icons.size() - 1);
    }
    m_pageList->SetImageList(&m_icons);
    // The column is 140 pixels wide, the buttons 50 and 30 high, or as large as their texts
    // need in the dialog's font.
    int column = std::max(140, m_pageList->WidthNeeded());
    // The widest text decides for the whole column: a list needing 120 and a button needing 160
    // give 160, not 140.
    for (QPushButton* b : {ok, cancel, help})
        column = std::max(column, b->sizeHint().width());
    m_pageList->setFixedWidth(column);
    ok->setFixedSize(column, std::max(50, ok->sizeHint().height()));
    for (QPushButton* b : {cancel, help})
        b->setFixedSize(column, std::max(30, b->sizeHint().height()));

    // Connected after the rows are in, so filling the list builds no page. The range check also
    // drops the row -1 that the list reports when nothing is current.
    connect(m_pageList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(m_kinds.size()))
            SelectPage(m_kinds[row]);
    });
    connect(ok, &QPushButton::clicked, this, &CSetupDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSetupDlg::reject);
    connect(help, &QPushButton::clicked, this, &CSetupDlg::OnHelp);

    int start = m_context.m_memory.m_lastPage;
    // A remembered 6 passes this test if that kind has a maker, but SelectPage then refuses it
    // because it has no row, and the first listed page opens instead.
    if (start < 0 || start > brl::kPageWebSearch || !brl::IsSettingsPageRegistered(start))
        start = brl::kPageServer;
    if (!SelectPage(start) && !m_kinds.empty())
        SelectPage(m_kinds.front());
    resize(std::max(sizeHint().width(), 700), std::max(sizeHint().height(), 520));
}

// Runs after OK and Cancel alike, so the page is remembered either way. The page widgets still
// exist here, as Qt deletes child widgets later, in the base destructor. With no page shown the
// old value stays.
CSetupDlg::~CSetupDlg()
{
    const int kind = CurrentPageKind();
    if (kind >= 0)
        m_context.m_memory.m_lastPage = kind;
}

bool CSetupDlg::SelectPage(int kind)
{
    auto it = std::find(m_kinds.begin(), m_kinds.end(), kind);
    if (it == m_kinds.end())
        return false;
    // A reference into m_pages, so the new page is stored by the assignment below. If the maker
    // returns null the slot stays empty and the next selection tries again.
    CSettingsPage*& page = m_pages[kind];
    if (!page) {
        const brl::SettingsPageFactory factory = FindFactory(kind);
        page = factory ? factory(m_context, m_sheet) : nullptr;
        if (!page)
            return false;
        // Row, font and place in the stack are set before OnInitDialog, so the page builds its
        // controls with the dialog's font already in force.
        page->m_row = static_cast<int>(it - m_kinds.begin());
        page->setFont(font());
        m_sheet->addWidget(page);
        page->OnInitDialog();
        page->m_initialised = 1;
    }
    m_sheet->setCurrentWidget(page);
    if (m_pageList->currentRow() != page->m_row) {
        // Setting the row would emit currentRowChanged and enter SelectPage again through the
        // connection made in the constructor.
        const QSignalBlocker block(m_pageList);
        m_pageList->setCurrentRow(page->m_row);
    }
    return true;
}

int CSetupDlg::CurrentPageKind() const
{
    // The null test matters: with an empty stack currentWidget() is null and would otherwise match
    // a page that was not built.
    for (int kind = 0; kind <= brl::kPageWebSearch; ++kind)
        if (m_pages[kind] && m_sheet->currentWidget() == m_pages[kind])
            return kind;
    return -1;
}

CSettingsPage* CSetupDlg::Page(int kind) const
{
    return kind >= 0 && kind <= brl::kPageWebSearch ? m_pages[kind] : nullptr;
}

void CSetupDlg::accept()
{
    // OnOK returns nothing, so a page cannot keep the dialog open; the dialog closes after the
    // last one.
    for (int kind : kOkOrder)
        if (m_pages[kind] && m_pages[kind]->m_initialised)
            m_pages[kind]->OnOK();
    IdDialog::accept();
}

void CSetupDlg::OnHelp()
{
    // The frame set's right frame lies in the help folder; the web-search page lies beside it.
    const std::string page = brl::GetSettingsHelpPage(CurrentPageKind());
    // Paths are made relative to the help folder: "help/a.htm" becomes "a.htm", while "b.htm"
    // becomes "../b.htm". An empty name opens nothing.
    if (page.starts_with("help/"))
        brl::OpenHelpFrameSet(std::string_view(page).substr(5), this);
    else if (!page.empty())
        brl::OpenHelpFrameSet("../" + page, this);
}

namespace brl {

bool RunSettingsDialog(QWidget* parent, SettingsContext& context, const SettingsApplyHooks& hooks)
{
    MainState& state = context.m_state;
    MainSettings& settings = state.m_settings;
    const int tone = state.m_style;
    const int folderOptions = settings.m_brelFlag & 0x6;

    // Bit 0x40 is rebuilt from kOwnAddress and 0x80 cleared before the copies are taken, so this
    // adjustment also outlasts a Cancel.
    for (CServerEntry& entry : state.m_servers) {
        entry.m_srvFlag &= ~0xC0;
        if (entry.m_srvFlag & CServerEntry::kOwnAddress)
            entry.m_srvFlag |= 0x40;
    }
    const MainSettings settingsCopy = settings;
    const ServerTable serversCopy = state.m_servers;
    context.m_memory.m_fontChangeFlags = 0;
    // Keeps the identifier from before editing next to the one being edited. It is cleared on
    // Cancel, and on OK only after refreshProjectControls, so that hook can still see both.
    for (CServerEntry& entry : state.m_servers)
        entry.m_prevIdent = entry.m_srvIdent;

    int result;
    {
        // The block destroys the dialog and its pages before the state they refer to is restored
        // or applied.
        CSetupDlg dialog(parent, context);
        ++state.m_modalDialogOpen;
        result = hooks.run ? hooks.run(dialog) : dialog.exec();
        --state.m_modalDialogOpen;
    }

    if (result != QDialog::Accepted) {
        PutBack(settings, settingsCopy);
        state.m_servers = serversCopy;
        for (CServerEntry& entry : state.m_servers)
            entry.m_prevIdent.clear();
        return false;
    }

    // A failed save reports itself; the main window is brought up to date regardless.
    SaveSettings(state.m_paths.m_dataFolder, settings, state.m_servers);
    // The help pages follow the window font.
    WriteUserHelpStylesheet(settings.m_fontwf);

    CListSlotTable& slotTable = state.m_listSlots;
    // Brings the slot number into the used range: with 5 used slots 7 becomes 4, and with none it
    // becomes 0.
    state.m_currentSlot = std::clamp(state.m_currentSlot, 0, std::max(slotTable.CountUsedSlots() - 1, 0));
    CListSlot* slot = slotTable.FindListSlotById(state.m_currentSlot);
    if (slot)
        state.m_currentListId = slot->m_controlId;

    if (hooks.refreshProjectControls)
        hooks.refreshProjectControls();
    for (CServerEntry& entry : state.m_servers)
        entry.m_prevIdent.clear();
    if ((context.m_memory.m_fontChangeFlags & SettingsDialogMemory::kFontChanged) && hooks.rebuildFonts)
        hooks.rebuildFonts();

    // The hook passed by the caller wins; the one kept in the main state is the fallback, and both
    // may be empty.
    const auto& buildTree = hooks.buildFolderTree ? hooks.buildFolderTree : state.m_hooks.buildFolderTree;
    if (buildTree)
        buildTree(0);
    if (state.m_style != tone)
        context.m_memory.m_restartPending = true;
    // With a restart pending the running program keeps its old face colour, since the new tone
    // waits for the restart.
    if (!context.m_memory.m_restartPending && hooks.recreateFaceBrush)
        hooks.recreateFaceBrush();

    if (slot && !slot->m_inUse) {
        state.m_currentSlot = 0;
        state.m_currentListId = CListSlotTable::kFirstId;
        if (hooks.selectFolderTreeRow)
            hooks.selectFolderTreeRow(0);
    }
    if (hooks.showCurrentViews)
        hooks.showCurrentViews();
    // A second build with flag 1 follows only when one of the bits 0x2 and 0x4 changed. Ticking
    // the mail store option, for example, turns the masked value from 0 to 2.
    if ((settings.m_brelFlag & 0x6) != folderOptions && buildTree)
        buildTree(1);

    // Asked last, when everything is already saved and applied. Answering OK closes the main
    // window and skips the relayout; any other answer goes on to it.
    if (state.m_style != tone) {
        if (ShowMessage("プログラムの再起動が必要です、今終了してもいいですか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION)
            == IDOK) {
            // The close that follows ends the program instead of hiding it in the tray.
            settings.m_bpFlag2 |= 0x2;
            if (hooks.closeMainWindow)
                hooks.closeMainWindow();
            return true;
        }
    }
    if (hooks.relayout)
        hooks.relayout();
    return true;
}

} // namespace brl
