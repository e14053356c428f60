// The project creation wizard's pages and buttons.
#include "project/ui/project_wizard_dialog.h"

#include "controls/ui/picture_ex.h"
#include "controls/ui/ui_support.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"
#include "project/project_wizard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace brl;

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 420;
constexpr int kHeaderHeight = 70;
constexpr int kLeft = 150;    // page controls begin right of the picture

void Warn(const std::string& text)
{
    ShowMessage(text, MB_ICONWARNING);
}

} // namespace

NewPrj::NewPrj(ProjectTable& projects, const ServerTable& servers, std::string projectFolder, NewPrjHooks hooks,
               QWidget* parent)
    : QDialog(parent), m_projects(projects), m_servers(servers), m_projectFolder(std::move(projectFolder)),
      m_hooks(std::move(hooks))
{
    setWindowTitle(ToQString("プロジェクト作成ウィザード"_sj));
    setFixedSize(kWidth, kHeight);

    m_header = WithControlId(new QLabel(this), 1440);
    m_header->setAutoFillBackground(true);
    m_header->setStyleSheet(QStringLiteral("background: white; color: black; border: 1px solid gray;"));
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_header->setWordWrap(true);
    m_separator = WithControlId(new QFrame(this), 1465);
    static_cast<QFrame*>(m_separator)->setFrameShape(QFrame::HLine);
    m_separator->setGeometry(0, kHeaderHeight, kWidth, 2);

    // Page 0: the base project.
    m_startPicture = WithControlId(new CPictureEx(this), 1472);
    m_startPicture->setGeometry(10, 160, 128, 128);
    m_startPicture->LoadFromResource(299);
    AddToPage(0, m_startPicture);
    m_intro = WithControlId(new QLabel(this), 1466);
    m_intro->setStyleSheet(QStringLiteral("background: white; color: black;"));
    m_intro->setWordWrap(true);
    m_intro->setText(ToQString("\nこのウィザードを使うとプロジェクトが作成できます。\n　　ここで設定するのはプロジェクトの基本情報です。\n"
                       "　　プロジェクト名以外はウィザード終了後でも設定できます。\n\n続行するには「次へ」をクリックしてください。"_sj));
    m_intro->setGeometry(kLeft, 110, kWidth - kLeft - 20, 130);
    AddToPage(0, m_intro);
    auto* baseLabel = WithControlId(new QLabel(ToQString("ベースとなるプロジェクト(&O)"_sj), this), 1476);
    baseLabel->setGeometry(kLeft, 250, 300, 20);
    AddToPage(0, baseLabel);
    m_base = WithControlId(new QComboBox(this), 1354);
    m_base->setGeometry(kLeft, 275, 300, 24);
    baseLabel->setBuddy(m_base);
    AddToPage(0, m_base);

    // Page 1: name and kind of list.
    auto* nameLabel = WithControlId(new QLabel(ToQString("プロジェクト名を設定してください(&A)"_sj), this), 1442);
    nameLabel->setGeometry(kLeft, 100, 340, 20);
    m_name = WithControlId(new QLineEdit(this), 1441);
    m_name->setGeometry(kLeft, 125, 340, 24);
    nameLabel->setBuddy(m_name);
    auto* kindLabel = WithControlId(new QLabel(ToQString("送信名簿の種別を選択してください"_sj), this), 1445);
    kindLabel->setGeometry(kLeft, 170, 340, 20);
    m_folderRadio = WithControlId(new QRadioButton(ToQString("メールファイルやvCardファイルを名簿にします(&M)"_sj), this), 1443);
    m_folderRadio->setGeometry(kLeft + 10, 195, 360, 22);
    m_csvRadio = WithControlId(new QRadioButton(ToQString("CSVファイルを名簿にします(&V)"_sj), this), 1444);
    m_csvRadio->setGeometry(kLeft + 10, 220, 360, 22);
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->addButton(m_folderRadio);
    kindGroup->addButton(m_csvRadio);
    for (QWidget* w : {static_cast<QWidget*>(nameLabel), static_cast<QWidget*>(m_name), static_cast<QWidget*>(kindLabel),
                       static_cast<QWidget*>(m_folderRadio), static_cast<QWidget*>(m_csvRadio)})
        AddToPage(1, w);

    // Page 2: the list.
    m_newRadio = WithControlId(new QRadioButton(ToQString("新規に作成します(&H)"_sj), this), 1446);
    m_preparedRadio = WithControlId(new QRadioButton(ToQString("既に用意しています(&X)"_sj), this), 1447);
    m_skipRadio = WithControlId(new QRadioButton(ToQString("設定をスキップします(&K)"_sj), this), 1474);
    auto* modeGroup = new QButtonGroup(this);
    int y = 100;
    for (QRadioButton* r : {m_newRadio, m_preparedRadio, m_skipRadio}) {
        modeGroup->addButton(r);
        r->setGeometry(kLeft, y, 300, 22);
        y += 26;
        AddToPage(2, r);
    }
    m_listPath = WithControlId(new QLineEdit(this), 1451);
    m_listPath->setGeometry(kLeft, 200, 300, 24);
    m_listBrowse = WithControlId(new QPushButton(ToQString("参照(&U)"_sj), this), 1448);
    m_listBrowse->setGeometry(kLeft + 310, 200, 80, 24);
    AddToPage(2, m_listPath);
    AddToPage(2, m_listBrowse);

    // Page 3: the body.
    auto* bodyText = WithControlId(new QLabel(ToQString("プロジェクトをオープンしたときに同時にオープンする\nメール本文ファイルを指定します。"_sj), this), 1464);
    bodyText->setGeometry(kLeft, 100, 380, 40);
    m_body = WithControlId(new QLineEdit(this), 1454);
    m_body->setGeometry(kLeft, 150, 300, 24);
    auto* bodyBrowse = WithControlId(new QPushButton(ToQString("参照(&F)"_sj), this), 1449);
    bodyBrowse->setGeometry(kLeft + 310, 150, 80, 24);
    for (QWidget* w : {static_cast<QWidget*>(bodyText), static_cast<QWidget*>(m_body), static_cast<QWidget*>(bodyBrowse)})
        AddToPage(3, w);

    // Page 4: sender and server.
    auto* senderNameLabel = WithControlId(new QLabel(ToQString("送付元名(&Y)"_sj), this), 1459);
    senderNameLabel->setGeometry(kLeft, 95, 160, 20);
    m_senderName = WithControlId(new QLineEdit(this), 1461);
    m_senderName->setGeometry(kLeft, 115, 380, 24);
    senderNameLabel->setBuddy(m_senderName);
    auto* senderAddressLabel = WithControlId(new QLabel(ToQString("送付元メールアドレス(&Z)"_sj), this), 1460);
    senderAddressLabel->setGeometry(kLeft, 145, 200, 20);
    m_senderAddress = WithControlId(new QLineEdit(this), 1463);
    m_senderAddress->setGeometry(kLeft, 165, 380, 24);
    senderAddressLabel->setBuddy(m_senderAddress);
    auto* serverLabel = WithControlId(new QLabel(ToQString("メールサーバー"_sj), this), 1467);
    serverLabel->setGeometry(kLeft, 200, 160, 20);
    m_server = WithControlId(new QLineEdit(this), 1468);
    m_server->setReadOnly(true);
    m_server->setGeometry(kLeft, 220, 180, 24);
    m_serverList = WithControlId(new QComboBox(this), 1469);
    m_serverList->setGeometry(kLeft + 190, 220, 190, 24);
    for (QWidget* w : {static_cast<QWidget*>(senderNameLabel), static_cast<QWidget*>(m_senderName),
                       static_cast<QWidget*>(senderAddressLabel), static_cast<QWidget*>(m_senderAddress),
                       static_cast<QWidget*>(serverLabel), static_cast<QWidget*>(m_server),
                       static_cast<QWidget*>(m_serverList)})
        AddToPage(4, w);

    // Page 6: the summary.
    const int summaryIds[] = {1455, 1456, 1458, 1475, 1470};
    for (int i = 0; i < 5; ++i) {
        m_summary[i] = WithControlId(new QLabel(this), summaryIds[i]);
        m_summary[i]->setGeometry(kLeft, 100 + i * 26, kWidth - kLeft - 10, 22);
        AddToPage(6, m_summary[i]);
    }
    m_endPicture = WithControlId(new CPictureEx(this), 1473);
    m_endPicture->setGeometry(10, 160, 128, 128);
    m_endPicture->LoadFromResource(570);
    AddToPage(6, m_endPicture);
    m_customise = WithControlId(new QPushButton(ToQString("カスタマイズ(&D)"_sj), this), 1452);
    m_customise->setGeometry(kLeft, 250, 140, 26);
    m_icon = WithControlId(new QPushButton(ToQString("アイコン設定(&I)"_sj), this), 1453);
    m_icon->setGeometry(kLeft + 150, 250, 140, 26);
    AddToPage(6, m_customise);
    AddToPage(6, m_icon);

    // The buttons under the pages.
    auto* help = WithControlId(new QPushButton(QStringLiteral("?"), this), 1167);
    help->setGeometry(10, kHeight - 40, 30, 28);
    m_back = WithControlId(new QPushButton(ToQString("< 戻る(&B)"_sj), this), 1319);
    m_back->setGeometry(kWidth - 290, kHeight - 40, 90, 28);
    m_next = WithControlId(new QPushButton(ToQString("次へ(&N) >"_sj), this), 1439);
    m_next->setGeometry(kWidth - 195, kHeight - 40, 90, 28);
    m_finish = WithControlId(new QPushButton(ToQString("作成(&E)"_sj), this), 1);
    m_finish->setGeometry(kWidth - 100, kHeight - 40, 90, 28);

    connect(help, &QPushButton::clicked, this, [this] {
        if (m_hooks.openHelp)
            m_hooks.openHelp();
    });
    connect(m_back, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_customise, &QPushButton::clicked, this, [this] { OnCustomise(); });
    connect(m_icon, &QPushButton::clicked, this, [this] { OnSetIcon(); });
    connect(m_listBrowse, &QPushButton::clicked, this, [this] { OnBrowseList(); });
    connect(bodyBrowse, &QPushButton::clicked, this, [this] { OnBrowseBody(); });
    connect(m_body, &QLineEdit::textChanged, this, [this](const QString& t) { BodyFile = FromQString(t); });
    connect(m_senderName, &QLineEdit::textChanged, this, [this](const QString& t) { SenderName = FromQString(t); });
    connect(m_senderAddress, &QLineEdit::textChanged, this, [this](const QString& t) { SenderAddress = FromQString(t); });
    connect(m_listPath, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    auto radios = [this] {
        if (m_filling)
            return;
        FolderList = m_folderRadio->isChecked() ? 1 : 0;
        ListMode = m_newRadio->isChecked() ? 1 : m_preparedRadio->isChecked() ? 0 : 2;
        UpdateButtons();
    };
    for (QRadioButton* r : {m_folderRadio, m_csvRadio, m_newRadio, m_preparedRadio, m_skipRadio})
        connect(r, &QRadioButton::toggled, this, radios);
    connect(m_base, &QComboBox::currentIndexChanged, this, [this](int index) {
        BaseName = index > 0 ? FromQString(m_base->itemText(index)) : std::string();
    });
    connect(m_serverList, &QComboBox::activated, this, [this](int index) { OnServerSelected(index); });
}

void NewPrj::AddToPage(int page, QWidget* widget)
{
    m_pages[page].push_back(widget);
}

QWidget* NewPrj::Control(int id) const
{
    return FindControlById(const_cast<NewPrj*>(this), id);
}

void NewPrj::OnInitDialog()
{
    FolderList = DefaultListKind == 0 ? 1 : 0;
    ListMode = kWizardListSkipped;
    Created = 0;
    Page = 0;
    ProjectName = ProposeNewProjectName(m_projects);
    m_name->setText(ToQString(ProjectName));
    ListPath = ProjectName + ".csv";

    m_base->clear();
    m_base->addItem(ToQString("ベースを選択しない"_sj));
    for (const CProject& p : m_projects.m_projects)
        if (!p.m_name.empty())
            m_base->addItem(m_hooks.projectIcon ? m_hooks.projectIcon(p) : QIcon(), ToQString(p.m_name));
    m_base->setCurrentIndex(0);

    m_filling = true;
    m_skipRadio->setChecked(true);
    m_filling = false;
    m_serverList->clear();
    for (const CServerEntry& s : m_servers)
        if (!s.m_srvIdent.empty() && !s.m_svrSmtpName.empty())
            m_serverList->addItem(ToQString(s.m_srvIdent));
    if (m_serverList->count() > 0) {
        m_serverList->setCurrentIndex(0);
        OnServerSelected(0);
    }
    ShowPage(0);
    m_startPicture->Draw();
    m_endPicture->Draw();
    m_next->setDefault(true);
    m_next->setFocus();
}

void NewPrj::ShowPage(int page)
{
    Page = page;
    for (int p = 0; p < kPageCount; ++p)
        for (QWidget* w : m_pages[p])
            w->setVisible(p == page);
    m_next->setVisible(page != 6);
    m_finish->setVisible(page == 6);
    m_header->setGeometry(0, 0, kWidth, page == 0 ? kHeight - 60 : kHeaderHeight);
    m_separator->setVisible(page != 0);
    m_header->lower();

    if (page == 1 && m_base->currentIndex() > 0) {
        BaseName = FromQString(m_base->currentText());
        for (const CProject& p : m_projects.m_projects) {
            if (p.m_name != BaseName)
                continue;
            FolderList = m_hooks.isFolderList && m_hooks.isFolderList(p) ? 1 : 0;
            BodyFile = p.m_prjText;
            ServerId = p.m_srvr;
            SenderAddress = p.m_mail;
            SenderName = p.m_senderName;
        }
        m_body->setText(ToQString(BodyFile));
        if (!ServerId.empty()) {
            const int index = m_serverList->findText(ToQString(ServerId));
            if (index >= 0)
                m_serverList->setCurrentIndex(index);
            m_server->setText(ToQString(ServerId));
        }
        if (!SenderName.empty())
            m_senderName->setText(ToQString(SenderName));
        if (!SenderAddress.empty())
            m_senderAddress->setText(ToQString(SenderAddress));
    }
    m_filling = true;
    (FolderList ? m_folderRadio : m_csvRadio)->setChecked(true);
    (ListMode == 1 ? m_newRadio : ListMode == 0 ? m_preparedRadio : m_skipRadio)->setChecked(true);
    m_filling = false;

    switch (page) {
    case 0: m_header->setText(ToQString("\n\n　　　プロジェクト作成ウィザードの開始..."_sj)); break;
    case 1: m_header->setText(ToQString("\n\tプロジェクト名と送信名簿の種別を指定してください。"_sj)); break;
    case 2:
        m_header->setText(FolderList ? ToQString("\n\tメールを格納するフォルダを新規に作成しますか、\n\tあるいは既に用意されていますか。"_sj)
                                     : ToQString("\n\t送信名簿（CSVファイル）を新規に作成しますか、\n\tあるいは既に用意されていますか。"_sj));
        if (m_listPath->text().isEmpty())
            m_listPath->setText(ToQString(ListPath));
        break;
    case 3: m_header->setText(ToQString("\n\tプロジェクトに付随するメール本文ファイルを指定します。"_sj)); break;
    case 4: m_header->setText(ToQString("\n\tメール送信に関する情報を設定します。"_sj)); break;
    case 6: {
        m_header->setText(Created ? ToQString("\n\t　　背景色、アイコンなどのカスタマイズができます。\n\t　　「終了」クリックするとウィザードを終了します。"_sj)
                                  : ToQString("\n\t　　　　「作成」をクリックすると\n\t　　　　新規にプロジェクトが作成されます。\t"_sj));
        const WizardSummary s = MakeWizardSummary(ProjectName, FromQString(m_server->text()), SenderName, SenderAddress,
                                                  FolderList != 0, ListPath, BodyFile);
        const std::string* lines[] = {&s.name, &s.server, &s.sender, &s.list, &s.body};
        for (int i = 0; i < 5; ++i)
            m_summary[i]->setText(ToQString(*lines[i]));
        break;
    }
    default: break;
    }
    UpdateButtons();
}

void NewPrj::UpdateButtons()
{
    m_next->setEnabled(true);
    m_back->setEnabled(Page != 0 && !(Page == 6 && Created));
    m_base->setEnabled(Page == 0);
    if (Page == 1) {
        m_name->selectAll();
        m_name->setFocus();
    }
    if (Page == 2) {
        const bool skip = ListMode == kWizardListSkipped;
        m_listBrowse->setEnabled(!skip);
        m_listPath->setEnabled(!skip);
        m_next->setEnabled(skip || !m_listPath->text().isEmpty());
    }
    m_customise->setEnabled(Created != 0);
    m_icon->setEnabled(Created != 0);
}

bool NewPrj::ValidatePage()
{
    std::string message;
    switch (Page) {
    case 1:
        ProjectName = FromQString(m_name->text());
        message = CheckWizardProjectName(m_projects, ProjectName);
        break;
    case 2:
        if (ListMode == kWizardListSkipped) {
            m_listPath->clear();
            ListPath.clear();
            return true;
        }
        ListPath = FromQString(m_listPath->text());
        message = CheckWizardListPage(FolderList != 0, ListMode, ListPath);
        break;
    case 3:
        BodyFile = FromQString(m_body->text());
        message = CheckWizardBodyFile(BodyFile);
        break;
    case 4:
        SenderAddress = FromQString(m_senderAddress->text());
        if (!SenderAddress.empty() && m_hooks.isValidAddress && !m_hooks.isValidAddress(SenderAddress))
            message = "メールアドレスに誤りがあります。"_sj;
        break;
    default: break;
    }
    if (message.empty())
        return true;
    Warn(message);
    return false;
}

void NewPrj::OnNext()
{
    if (!ValidatePage())
        return;
    // Page 5 has nothing to ask: the sender page leads to the summary.
    ShowPage(Page == 4 ? 6 : std::min(Page + 1, 6));
    if (Page == 6)
        m_finish->setFocus();
}

void NewPrj::OnBack()
{
    ShowPage(Page == 6 ? 4 : std::max(Page - 1, 0));
    if (Page == 0)
        m_next->setFocus();
}

void NewPrj::OnOK()
{
    if (Created) {
        accept();
        return;
    }
    if (!m_hooks.createProject)
        return;
    CreatedProject = m_hooks.createProject(BaseName, JoinPath(m_projectFolder, ProjectName), ListPath, BodyFile);
    if (!CreatedProject) {
        // Its own message has been shown; the name is what the user can change.
        ShowPage(1);
        return;
    }
    CreatedProject->m_mail = SenderAddress;
    CreatedProject->m_senderName = SenderName;
    CreatedProject->m_srvr = FromQString(m_server->text());
    m_finish->setText(ToQString("終了(&E)"_sj));
    Created = 1;
    ShowPage(6);
}

void NewPrj::OnCustomise()
{
    if (!CreatedProject || !CreatedProject->m_listSlot || !m_hooks.customiseList)
        return;
    m_hooks.customiseList(CreatedProject->m_listSlot->m_controlId);
    ProjectName = CreatedProject->m_name;
    ShowPage(6);
}

void NewPrj::OnSetIcon()
{
    if (m_hooks.setProjectIcon)
        m_hooks.setProjectIcon();
}

void NewPrj::OnServerSelected(int index)
{
    if (index < 0)
        return;
    const std::string id = FromQString(m_serverList->itemText(index));
    m_server->setText(ToQString(id));
    ServerId = id;
    for (const CServerEntry& s : m_servers) {
        if (s.m_srvIdent == id && !s.m_svrSmtpName.empty()) {
            m_senderName->setText(ToQString(s.m_srvName));
            m_senderAddress->setText(ToQString(s.m_srvMail));
            break;
        }
    }
}

void NewPrj::OnBrowseList()
{
    if (!m_hooks.browseList)
        return;
    const std::string path = m_hooks.browseList(this, FolderList != 0, ListMode == kWizardListNew);
    if (!path.empty())
        m_listPath->setText(ToQString(path));
}

void NewPrj::OnBrowseBody()
{
    if (!m_hooks.browseBody)
        return;
    const std::string path = m_hooks.browseBody(this);
    if (!path.empty())
        m_body->setText(ToQString(path));
}
