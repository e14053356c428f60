// The body's helper windows in the main window.
#include "app/ui/main_window_palettes.h"

#include "addrlist/ui/color_list.h"
#include "app/ui/command_router.h"
#include "app/ui/main_controls.h"
#include "app/ui/main_layout.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "app/ui/main_window_lists.h"
#include "compose/body_files.h"
#include "compose/emoji_preview.h"
#include "compose/send_box_fill.h"
#include "compose/ui/body_area.h"
#include "compose/ui/cond_pallet.h"
#include "compose/ui/cond_test_dlg.h"
#include "compose/ui/emoji_image_pallet.h"
#include "compose/ui/emoji_keitai.h"
#include "compose/ui/emoji_pallet.h"
#include "compose/ui/palette_support.h"
#include "compose/ui/yoyaku_pallet.h"
#include "controls/ui/button_st.h"
#include "mail/mail_view_page.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <algorithm>

namespace brl {

// Opens the body's helper windows (condition analyser, palettes, emoji preview) and hands them the
// editor fields and recipient data they work on. RegisterPaletteCommands creates the object as a
// child of the main window and routes the commands to it; PalettesOf finds it again by the object
// name set here. A palette gets a PaletteTarget made at its opening, so opening normally replaces
// the old window. The analyser is built once and asks for current state through its host
// callbacks. It and the preview both rely on PrepareJob, which refuses while a list is loading.
MainWindowPalettes::MainWindowPalettes(CMain& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("MainWindowPalettes"));
}

MainWindowPalettes::~MainWindowPalettes()
{
    // The helper windows are children of the main window, not of this object, so they would
    // outlive it if they were not deleted here. Deleting a null pointer does nothing, so windows
    // never opened need no test.
    ClosePalettes(true);
    delete m_analyser.data();
}

// Reads the body's kind and editors once, so the target describes the body at the moment of the
// call. Without a body those fields keep their defaults, while the command and colour callbacks
// are still set.
PaletteTarget MainWindowPalettes::MakeTarget() const
{
    PaletteTarget target;
    MainWindowBody* body = m_window.Body();
    if (body) {
        BodyArea& area = body->Area();
        target.bodyKind = area.Kind();
        target.mobile = area.IsMobile();
        target.textEditor = area.TextEditor();
        target.subject = area.SubjectField();
        target.attachments = area.AttachmentField();
        target.htmlEditor = area.HtmlEditor();
    }
    CMain* window = &m_window;
    target.postCommand = [window](int id) { window->Router().PostCommand(id); };
    // Copied into the colour callback by value, because the callback is used after this function
    // has returned.
    const int osKind = m_window.State().m_osKind;
    target.colorButton = [osKind](CButtonST* button, PaletteButtonLook look) {
        switch (look) {
        case PaletteButtonLook::Command: ApplyButtonColors(button); break;
        case PaletteButtonLook::Palette: ApplyPaletteButtonColors(button); break;
        case PaletteButtonLook::Emoji: ApplyEmojiButtonColors(button, osKind); break;
        case PaletteButtonLook::Selected: ApplyToneButtonColors(button, osKind); break;
        }
    };
    if (MainControls* controls = m_window.Controls())
        target.font = controls->WindowFont();
    return target;
}

// Builds the job for one recipient: the body's fields first, then the recipient's data on top. On
// false the job has not been touched.
bool MainWindowPalettes::PrepareJob(int row, CSendJob& job)
{
    MainWindowBody* body = m_window.Body();
    MainState& state = m_window.State();
    AddressListModel* list = m_window.Lists().CurrentAddressList();
    // Both lists must be idle because both are handed to LoadRecipientIntoJob below.
    if (!body || !list || list->LoadState.load() != kLoadIdle || state.m_sendBox.LoadState.load() != kLoadIdle)
        return false;
    job = body->Area().GatherJob();
    // Has to follow GatherJob, which assigns the whole job and would overwrite the HTML source set
    // here.
    if (body->Kind() == kBodyHtml)
        job.m_body = body->Area().HtmlBodySource();
    RecipientListChoice choice;
    choice.sendBoxRemembered = m_window.Layout().SendBoxActive();
    LoadRecipientIntoJob(job, row, *list, state.m_sendBox, state.m_sendState.load() != kSendIdle,
                         m_window.Layout().MainTab(), choice);
    return true;
}

void MainWindowPalettes::OnConditionAnalysis()
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    CSendJob job;
    if (!PrepareJob(-1, job))
        return;
    // The setting travels in the job, so it can be tested only after PrepareJob. With body
    // conditions off, the analyser is neither created nor given a new body.
    if (!job.m_textCond) {
        ShowMessage("「本文条件を使用しない」の設定になっています。"_sj, MB_ICONINFORMATION);
        return;
    }
    // The callbacks read the state when called, so an analyser left open follows later list and
    // tab changes. Some capture this, which is why the destructor deletes the analyser as well.
    if (!m_analyser) {
        CondTestHost host;
        CMain* window = &m_window;
        host.prepareJob = [this](int row, CSendJob& j) { return PrepareJob(row, j); };
        host.recipients = [this]() -> const AddressListModel* {
            MainState& state = m_window.State();
            // A running send always selects the send box. Otherwise it takes a main tab above 1
            // with the send box active: tab 2 with it active gives the send box, tab 1 gives the
            // current address list.
            const bool sendBox = state.m_sendState.load() != kSendIdle
                                 || (m_window.Layout().MainTab() > 1 && m_window.Layout().SendBoxActive());
            return sendBox ? &state.m_sendBox : m_window.Lists().CurrentAddressList();
        };
        host.recipientsFromSendBox = [this] {
            MainState& state = m_window.State();
            // Must stay the same test as in recipients, or the analyser would be told a different
            // source than the list it reads.
            return state.m_sendState.load() != kSendIdle
                   || (m_window.Layout().MainTab() > 1 && m_window.Layout().SendBoxActive());
        };
        host.selectRow = [window](int row) {
            if (CColorList* list = window->Lists().CurrentSlotList())
                list->SelectOnly(row);
        };
        host.mergeSettings = [window] {
            MergeSettings settings = window->Body()->MakeMergeContext().Settings();
            // The two condition options come from the values storeOptions saves, replacing those
            // in the body's settings. Only the local copy changes.
            settings.condWildcards = window->State().m_settings.m_condWCardT;
            settings.condCaseSensitive = window->State().m_settings.m_condUpLowT;
            return settings;
        };
        host.wildcards = [window] { return window->State().m_settings.m_condWCardT; };
        host.caseSensitive = [window] { return window->State().m_settings.m_condUpLowT; };
        host.storeOptions = [window](int wildcards, int caseSensitive) {
            window->State().m_settings.m_condWCardT = wildcards;
            window->State().m_settings.m_condUpLowT = caseSensitive;
        };
        // Posted as a message; the handler registered in RegisterPaletteCommands turns it into the
        // show-preview command.
        host.showPreview = [window] { window->Router().PostMessage(kMsgAnalyserPreview); };
        m_analyser = new CCondTestDlg(std::move(host), &m_window);
        // Makes it a top-level window although it has a parent, which still owns it.
        m_analyser->setWindowFlag(Qt::Window);
    }
    // Runs for an analyser that is already open too, so repeating the command analyses the body as
    // it is now.
    m_analyser->AnalyzeBody(job);
    m_analyser->show();
    m_analyser->raise();
}

void MainWindowPalettes::OpenConditionPalette()
{
    // An open palette is replaced rather than raised, since its target may describe an earlier
    // body kind or editor.
    delete m_condition.data();
    m_condition = new CCondPallet(MakeTarget(), &m_window);
    // Set before show, because changing the window flags hides a visible widget. A tool window
    // stays above its parent and leaves it usable.
    m_condition->setWindowFlag(Qt::Tool);
    m_condition->show();
}

void MainWindowPalettes::OpenKeywordPalette()
{
    delete m_keyword.data();
    m_keyword = new CYoyakuPallet(MakeTarget(), &m_window);
    m_keyword->setWindowFlag(Qt::Tool);
    m_keyword->show();
}

void MainWindowPalettes::OpenEmojiPalette()
{
    // A palette still loading its pictures stays.
    if (m_emoji && m_emoji->IsLoading())
        return;
    delete m_emoji.data();
    m_emoji = new CEmoji(MakeTarget(), &m_window);
    m_emoji->setWindowFlag(Qt::Tool);
    m_emoji->show();
}

void MainWindowPalettes::OpenImageEmojiPalette()
{
    // While its pictures load, the command does nothing: the window is neither replaced nor
    // raised.
    if (m_image && m_image->IsLoading())
        return;
    delete m_image.data();
    m_image = new CEmojiImage(MakeTarget(), &m_window);
    m_image->setWindowFlag(Qt::Tool);
    m_image->show();
}

void MainWindowPalettes::ShowEmojiPreview(int firstTab)
{
    MainWindowBody* body = m_window.Body();
    CSendJob job;
    if (!body || !PrepareJob(-1, job))
        return;
    MergeContext ctx = body->MakeMergeContext();
    // Caps the size at 10 points: a body font of 12 gives 10, one of 9 stays 9.
    const int points = std::min(GetBodyFontPoints(), 10);
    const CarrierPreview preview = BuildCarrierPreview(job, body->Kind() == kBodyText ? 0 : 2, ctx,
                                                       m_window.State().m_settings.m_fontmf, points);
    CEmojiKeitai dialog(preview, firstTab, &m_window);
    if (MainControls* controls = m_window.Controls())
        dialog.setFont(controls->WindowFont());
    // When set, m_runPreview takes the place of the modal loop. The dialog lives on the stack, so
    // the callback must be done with it when it returns.
    if (m_runPreview)
        m_runPreview(dialog);
    else
        dialog.exec();
}

// The condition and keyword palettes close in either case, the two emoji palettes only with `all`.
// The analyser is left alone.
void MainWindowPalettes::ClosePalettes(bool all)
{
    delete m_condition.data();
    delete m_keyword.data();
    if (all) {
        delete m_emoji.data();
        delete m_image.data();
    }
}

void RegisterPaletteCommands(CMain& window)
{
    // The main window owns the object as its parent. The handlers below keep the raw pointer, so
    // it has to live as long as they can be called.
    auto* palettes = new MainWindowPalettes(window);
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdConditionAnalysis, [palettes](int) { palettes->OnConditionAnalysis(); });
    for (int id : {kCmdConditionPalette, kCmdConditionPalette2})
        router.SetCommandHandler(id, [palettes](int) { palettes->OpenConditionPalette(); });
    for (int id : {kCmdKeywordPalette, kCmdKeywordPalette2})
        router.SetCommandHandler(id, [palettes](int) { palettes->OpenKeywordPalette(); });
    router.SetCommandHandler(kCmdEmojiPalette, [palettes](int) { palettes->OpenEmojiPalette(); });
    router.SetCommandHandler(kCmdImageEmojiPalette, [palettes](int) { palettes->OpenImageEmojiPalette(); });
    for (int id : {kCmdEmojiPreview, kCmdEmojiPreview2})
        router.SetCommandHandler(id, [palettes](int) { palettes->ShowEmojiPreview(1); });
    // The analyser's preview is the merged preview of the recipient it shows.
    router.SetMessageHandler(kMsgAnalyserPreview, [&window](std::intptr_t, std::intptr_t) {
        window.Router().DispatchCommand(kCmdShowPreview);
    });
}

MainWindowPalettes* PalettesOf(CMain& window)
{
    // Searches the window's direct children only; the result is null until RegisterPaletteCommands
    // has run.
    return window.findChild<MainWindowPalettes*>(QStringLiteral("MainWindowPalettes"), Qt::FindDirectChildrenOnly);
}

} // namespace brl
