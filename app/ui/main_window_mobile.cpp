// The mobile mail tools of the body page.
#include "app/ui/main_window_mobile.h"

#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_body.h"
#include "compose/ui/body_area.h"
#include "core/file_helpers.h"
#include "mail/mail_view_page.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>

namespace brl {

// Measures the body page's HTML as a mobile mail, shows the results as report pages in one window,
// and loads sample templates into the body. The summary and the limit check share m_content: the
// summary fills it from the editor's current source, and the check formats its own page from it.
// Report pages go to files first, and ShowReport then loads them by path. The template combo is
// looked up just once, here, so it has to exist before this object does.
MainWindowMobile::MainWindowMobile(CMain& window) : QObject(&window), m_window(window)
{
    CCommandRouter& router = window.Router();
    router.SetCommandHandler(kCmdContentSummary, [this](int) { RefreshContentSummary(); });
    router.SetCommandHandler(kCmdCheckMobileLimits, [this](int) { CheckMobileLimits(); });
    if (auto* combo = qobject_cast<QComboBox*>(window.GetControl(kMailTemplateComboId))) {
        combo->clear();
        combo->addItems({QStringLiteral(u"携帯ｻﾝﾌﾟﾙ1"), QStringLiteral(u"携帯ｻﾝﾌﾟﾙ2"), QStringLiteral(u"携帯ｻﾝﾌﾟﾙ3")});
        // Adding items to an empty combo makes the first one current, so the choice is cleared
        // again.
        combo->setCurrentIndex(-1);
        // Only a pick of the user loads a template; the combo shows none afterwards, so the
        // same template can be picked again.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            OnMailTemplateSelected(index);
            combo->setCurrentIndex(-1);
        });
    }
}

void MainWindowMobile::BuildContentSummary(const std::string& html, bool show)
{
    MainWindowBody* body = m_window.Body();
    if (!body)
        return;
    CSendJob job;
    const AddressListModel* used = nullptr;
    // While a list loads there is no recipient yet: the fields are measured unmerged.
    if (!body->GatherFirstRecipientJob(job, used))
        job = body->Area().GatherJob();
    MergeContext ctx = body->MakeMergeContext();
    m_content = MeasureMobileContent(html, job, ctx, GetFolderFromPath(body->Area().CurrentPath()));
    const std::string page = FormatMobileReportPage(FormatContentSummary(m_content),
                                                    m_window.State().m_settings.m_fontwf, GetBodyFontPoints());
    ShowReport(WriteMobileReportPage("Keitai1.htm", page), show);
}

void MainWindowMobile::RefreshContentSummary()
{
    if (MainWindowBody* body = m_window.Body())
        BuildContentSummary(BreakHtmlAfterBlocks(body->Area().HtmlBodySource()), true);
}

void MainWindowMobile::CheckMobileLimits()
{
    // Has to come first, since the limit report is formatted from the figures this call stores. It
    // also opens the window on the summary page, which the limit page then replaces.
    RefreshContentSummary();
    const std::string page = FormatMobileReportPage(FormatMobileLimitReport(m_content),
                                                    m_window.State().m_settings.m_fontwf, GetBodyFontPoints());
    ShowReport(WriteMobileReportPage("Keitai2.htm", page), true);
}

void MainWindowMobile::OnMailTemplateSelected(int index)
{
    MainWindowBody* body = m_window.Body();
    // The index goes to WriteMobileSample unchanged, so the second entry passes 1. Anything
    // outside 0 to 2 ends here, before a question is asked or a file written.
    if (!body || !body->IsMobile() || index < 0 || index > 2)
        return;
    BodyArea& area = body->Area();
    // Asked before the sample is written, so Cancel leaves both the body and the files as they
    // were. An unmodified body is replaced without a question.
    if (area.IsBodyModified()
        && ShowMessage("現在の内容を破棄し、読み込みしますか？"_sj, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    const MainState& state = m_window.State();
    FileFailure failure;
    const std::string path =
        WriteMobileSample(index, state.m_paths.m_dataFolder, state.m_settings.m_fontmf, false, &failure);
    // The body has not been touched at this point, so a failed write costs the user nothing but
    // the message.
    if (path.empty()) {
        ShowMessage(SaveFailureText("テンプレートのファイルを書き込めませんでした"_sj, failure), MB_ICONWARNING);
        return;
    }
    area.OpenBodyFile(path);
}

void MainWindowMobile::ShowReport(const std::string& page, bool show)
{
    // Recorded before the window is looked at, so ReportPage() names the newest page even when no
    // window exists.
    m_reportPage = page;
    if (!m_reportWindow && show) {
        m_reportWindow = new QDialog(&m_window);
        m_reportWindow->setWindowTitle(QStringLiteral(u"コンテンツ量"));
        auto* layout = new QVBoxLayout(m_reportWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        m_reportView = new MailWebView(m_reportWindow);
        layout->addWidget(m_reportView);
        m_reportWindow->resize(420, 520);
    }
    if (!m_reportWindow)
        return;
    // Also done with show false, so an existing window follows the newest page without being
    // raised over the others.
    m_reportView->ShowPageFile(page);
    if (show) {
        m_reportWindow->show();
        m_reportWindow->raise();
    }
}

} // namespace brl
