// The about box, the farewell dialog and the full-screen view, and their commands.
#include "app/ui/info_dialogs.h"

#include "app/startup.h"
#include "app/ui/command_router.h"
#include "app/ui/main_window.h"
#include "app/ui/server_change.h"
#include "controls/ui/desktop_open.h"
#include "controls/ui/hyperlink.h"
#include "controls/ui/picture_ex.h"
#include "controls/ui/ui_support.h"
#include "core/colors.h"
#include "core/settings.h"
#include "mail/ui/mail_web_view.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"
#include "project/default_project.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cstdio>

namespace {

brl::InfoDialogRunner& Runner()
{
    static brl::InfoDialogRunner runner;
    return runner;
}

std::function<void()>& FeedbackComposer()
{
    static std::function<void()> composer;
    return composer;
}

int Run(QDialog& dialog)
{
    return Runner() ? Runner()(dialog) : dialog.exec();
}

void SetBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

const std::string kVersion(brl::kSettingsVersion);
const std::string kProduct(brl::kTitleProductName);

} // namespace

namespace brl {

std::string OsVersionText()
{
    int major = 0, minor = 0;
    std::sscanf(QSysInfo::kernelVersion().toLatin1().constData(), "%d.%d", &major, &minor);
    return Format("OS(%d.%d)", major, minor);
}

void SetInfoDialogRunner(InfoDialogRunner runner)
{
    Runner() = std::move(runner);
}

void SetFeedbackComposer(std::function<void()> composer)
{
    FeedbackComposer() = std::move(composer);
}

void RegisterInfoCommands(CMain& window)
{
    CCommandRouter& router = window.Router();
    if (!router.HasCommandHandler(kCmdAbout))
        router.SetCommandHandler(kCmdAbout, [&window](int) {
            CAboutDlg dialog(&window);
            Run(dialog);
        });
    if (!router.HasCommandHandler(kCmdFeedback))
        router.SetCommandHandler(kCmdFeedback, [&window](int) {
            CBye dialog(&window, window.State().m_paths.m_settingsFolder);
            // Esc or the close box composes nothing.
            if (Run(dialog) == QDialog::Accepted && FeedbackComposer())
                FeedbackComposer()();
        });
    if (!router.HasCommandHandler(kCmdServerRotation))
        router.SetCommandHandler(kCmdServerRotation, [&window](int) {
            MainState& state = window.State();
            CServerChange dialog(&window, state.m_servers);
            ++state.m_modalDialogOpen;
            Run(dialog);
            --state.m_modalDialogOpen;
        });
}

} // namespace brl

CAboutDlg::CAboutDlg(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(brl::ToQString(brl::Format("%s のバージョン情報"_sj, kProduct.c_str())));
    setFont(brl::MainDialogFont());
    SetBackground(this, Qt::white);

    auto* top = new QHBoxLayout(this);
    auto* picture = Register(kIdPicture, new CPictureEx(this));
    picture->SetBkColor(brl::MakeRgb(255, 255, 255));
    picture->setFixedSize(64, 64);
    // Without its picture the box shows an empty place.
    if (picture->LoadFromResource(299))
        picture->Draw();
    top->addWidget(picture);
    auto* column = new QVBoxLayout;
    column->addWidget(Register(kIdVersion, new QLabel(brl::ToQString(brl::Format("%s     Version %s", kProduct.c_str(),
                                                                                    kVersion.c_str())),
                                                      this)));
    column->addWidget(Register(kIdWebLink, new CHyperLink(this, brl::kMakerWebPage, brl::kMakerWebPage)));
    column->addWidget(Register(kIdMailLink, new CHyperLink(this, "Mail              ",
                                                            std::string("mailto:") + brl::kMakerContactAddress)));
    top->addLayout(column, 1);
    auto* close = Register(1, new QPushButton(QStringLiteral(u"閉じる(&C)"), this));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &CAboutDlg::accept);
    top->addWidget(close, 0, Qt::AlignTop);
}

CBye::CBye(QWidget* parent, std::string folder) : IdDialog(parent), m_folder(std::move(folder))
{
    setWindowTitle(QStringLiteral(u"ブレルベーンメーラーの削除にあたって..."));
    setFont(brl::MainDialogFont());
    const std::string os = brl::OsVersionText();
    const std::string text = brl::Format(
        "ブレルベーンメーラー２ (Version %s) をご利用いただき、ありがとうございました。\r\n\r\n"
        "プログラムの削除は、インストールに使ったパッケージ管理ツール（ソフトウェアセンターや apt など）から行ってください。\r\n\r\n"
        "送信名簿やメールなどのデータは自動では削除されません。データも削除する場合は、"
        "「フォルダ」ボタンで開くフォルダ（Mardolin）の中の Brelvane フォルダ、またはそのフォルダごと削除してください。\r\n\r\n"
        "今後の改善のため、ご意見をお聞かせください。「ご意見」ボタンから、または %s 宛てに、"
        "件名に「ブレルベーンメーラー２ %s %s」と書いてメールでお送りください。"_sj,
        kVersion.c_str(), brl::kMakerContactAddress, kVersion.c_str(), os.c_str());
    auto* top = new QVBoxLayout(this);
    auto* body = Register(kIdText, new QPlainTextEdit(this));
    body->setReadOnly(true);
    body->setPlainText(brl::ToQString(text));
    SetBackground(body, QColor(255, 255, 220));
    top->addWidget(body, 1);
    auto* link = Register(kIdMailLink, new CHyperLink(this, brl::kMakerContactAddress,
                                                        std::string("mailto:") + brl::kMakerContactAddress));
    link->hide();
    auto* row = new QHBoxLayout;
    auto* opinion = Register(kIdOpinion, new QPushButton(QStringLiteral(u"ご意見(&A)"), this));
    auto* openFolder = Register(kIdFolder, new QPushButton(QStringLiteral(u"フォルダ(&F)"), this));
    auto* mailer = Register(kIdMailer, new QPushButton(QStringLiteral(u"標準ﾒｰﾗｰ"), this));
    mailer->hide();
    row->addWidget(opinion);
    row->addWidget(openFolder);
    row->addStretch(1);
    top->addLayout(row);
    connect(opinion, &QPushButton::clicked, this, &CBye::accept);
    connect(openFolder, &QPushButton::clicked, this, [this] {
        brl::OpenUrlWithDesktop(QUrl::fromLocalFile(brl::ToQString(m_folder)));
    });
    connect(mailer, &QPushButton::clicked, this, [] {
        brl::OpenUrlWithDesktop(QUrl(QString::fromLatin1("mailto:") + QString::fromLatin1(brl::kMakerContactAddress)));
    });
    resize(560, 380);
}

CFullSrcreen::CFullSrcreen(QWidget* parent, const QString& address, const QString& title) : IdDialog(parent)
{
    setWindowTitle(title.isEmpty() ? QStringLiteral(u"全画面表示") : title);
    ApplyFaceColor();
    m_browser = Register(kIdBrowser, new brl::MailWebView(this));
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(0, 0, available.width() - 20, available.height() - 20);
    m_browser->setGeometry(10, 10, width() - 45, height() - 70);
    m_browser->load(QUrl::fromUserInput(address));
}

void CFullSrcreen::resizeEvent(QResizeEvent* event)
{
    IdDialog::resizeEvent(event);
    m_browser->setGeometry(10, 10, event->size().width() - 15, event->size().height() - 30);
}
