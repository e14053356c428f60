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
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/default_project.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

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

QString CompiledDataNotice()
{
    // The program's own text, and the sources' notices as NOTICES holds them.
    return QStringLiteral(
        u"文字コードの判定に使う漢字の重み付けの表と、半角カナと漢字の確からしさの表は、次のデータから作られています。\n"
        u"\n"
        u"KANJIDIC\n"
        u"Copyright: James William Breen and The Electronic Dictionary Research and Development Group (EDRDG).\n"
        u"Licence: Creative Commons Attribution-ShareAlike 3.0 Unported (CC BY-SA 3.0), under the\n"
        u"EDRDG's General Dictionary Licence Statement: https://www.edrdg.org/edrdg/licence.html\n"
        u"Licence text: https://creativecommons.org/licenses/by-sa/3.0/legalcode\n"
        u"The table core/kanji_weights.inc is material based on KANJIDIC and is shared under the same\n"
        u"licence, CC BY-SA 3.0.\n"
        u"\n"
        u"mecab-ipadic (人名、名詞)\n"
        u"Copyright 2000, 2001, 2002, 2003 Nara Institute of Science\n"
        u"and Technology.  All Rights Reserved.\n"
        u"\n"
        u"Use, reproduction, and distribution of this software is permitted.\n"
        u"Any copy of this software, whether in its original form or modified,\n"
        u"must include both the above copyright notice and the following\n"
        u"paragraphs.\n"
        u"\n"
        u"Nara Institute of Science and Technology (NAIST),\n"
        u"the copyright holders, disclaims all warranties with regard to this\n"
        u"software, including all implied warranties of merchantability and\n"
        u"fitness, in no event shall NAIST be liable for\n"
        u"any special, indirect or consequential damages or any damages\n"
        u"whatsoever resulting from loss of use, data or profits, whether in an\n"
        u"action of contract, negligence or other tortuous action, arising out\n"
        u"of or in connection with the use or performance of this software.\n"
        u"\n"
        u"A large portion of the dictionary entries\n"
        u"originate from ICOT Free Software.  The following conditions for ICOT\n"
        u"Free Software applies to the current dictionary as well.\n"
        u"\n"
        u"Each User may also freely distribute the Program, whether in its\n"
        u"original form or modified, to any third party or parties, PROVIDED\n"
        u"that the provisions of Section 3 (\"NO WARRANTY\") will ALWAYS appear\n"
        u"on, or be attached to, the Program, which is distributed substantially\n"
        u"in the same form as set out herein and that such intended\n"
        u"distribution, if actually made, will neither violate or otherwise\n"
        u"contravene any of the laws and regulations of the countries having\n"
        u"jurisdiction over the User or the intended distribution itself.\n"
        u"\n"
        u"NO WARRANTY\n"
        u"\n"
        u"The program was produced on an experimental basis in the course of the\n"
        u"research and development conducted during the project and is provided\n"
        u"to users as so produced on an experimental basis.  Accordingly, the\n"
        u"program is provided without any warranty whatsoever, whether express,\n"
        u"implied, statutory or otherwise.  The term \"warranty\" used herein\n"
        u"includes, but is not limited to, any warranty of the quality,\n"
        u"performance, merchantability and fitness for a particular purpose of\n"
        u"the program and the nonexistence of any infringement or violation of\n"
        u"any right of any third party.\n"
        u"\n"
        u"Each user of the program will agree and understand, and be deemed to\n"
        u"have agreed and understood, that there is no warranty whatsoever for\n"
        u"the program and, accordingly, the entire risk arising from or\n"
        u"otherwise connected with the program is assumed by the user.\n"
        u"\n"
        u"Therefore, neither ICOT, the copyright holder, or any other\n"
        u"organization that participated in or was otherwise related to the\n"
        u"development of the program and their respective officials, directors,\n"
        u"officers and other employees shall be held liable for any and all\n"
        u"damages, including, without limitation, general, special, incidental\n"
        u"and consequential damages, arising out of or otherwise in connection\n"
        u"with the use or inability to use the program or any product, material\n"
        u"or result produced or otherwise obtained by using the program,\n"
        u"regardless of whether they have been advised of, or otherwise had\n"
        u"knowledge of, the possibility of such damages at any time during the\n"
        u"project or thereafter.  Each user will be deemed to have agreed to the\n"
        u"foregoing by his or her commencement of use of the program.  The term\n"
        u"\"use\" as used herein includes, but is not limited to, the use,\n"
        u"modification, copying and distribution of the program and the\n"
        u"production of secondary products from the program.\n"
        u"\n"
        u"In the case where the program, whether in its original form or\n"
        u"modified, was distributed or delivered to or received by a user from\n"
        u"any person, organization or entity other than ICOT, unless it makes or\n"
        u"grants independently of ICOT any specific warranty to the user in\n"
        u"writing, such person, organization or entity, will also be exempted\n"
        u"from and not be held liable to the user for any such damages as noted\n"
        u"above as far as the program is concerned.\n"
        u"\n"
        u"ほかのデータの出典とライセンスは、プログラムフォルダの NOTICES（%1）にあります。\n")
        .arg(brl::ToQString(brl::JoinPath(brl::ProgramFolder(), "NOTICES")));
}

} // namespace brl

CAboutDlg::CAboutDlg(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(brl::ToQString(brl::Format("%s のバージョン情報"_sj, kProduct.c_str())));
    setFont(brl::MainDialogFont());
    SetBackground(this, Qt::white);

    auto* whole = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    whole->addLayout(top);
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
    // What the program is made of: the data compiled into it, with its sources' notices.
    auto* notice = Register(kIdNotice, new QPlainTextEdit(this));
    notice->setReadOnly(true);
    notice->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notice->setPlainText(brl::CompiledDataNotice());
    // The notices are lines of Latin text: 64 of its characters wide (a Japanese font's average
    // character is a full-width one, twice as wide). The notice scrolls by itself, so a few lines
    // are its least and the box stays whole, its close button in sight, on a small screen.
    const QFontMetrics metrics(notice->font());
    notice->setMinimumSize(metrics.horizontalAdvance(QString(64, QLatin1Char('n'))), metrics.lineSpacing() * 4);
    whole->addWidget(notice, 1);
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
