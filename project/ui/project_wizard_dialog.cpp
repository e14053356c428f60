// The project creation wizard's pages and buttons.
#include "project/ui/project_wizard_dialog.h"

#include "controls/ui/fit_to_screen.h"
#include "controls/ui/picture_ex.h"
#include "controls/ui/ui_support.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"
#include "project/project_wizard.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace brl;

namespace {

// The room the start and end pictures take at the left of every page, so that the pages'
// controls begin at one place.
constexpr int kPictureSide = 128;
// Also the unit for the gaps between controls and for the border of the button row.
constexpr int kPictureMargin = 10;
// The header is at least this high on the pages after the first.
constexpr int kHeaderHeight = 70;

// The header's white box; on the first page it runs on into the page below it.
const char* const kHeaderStyle = "QLabel { background: white; color: black; border: 1px solid gray; }";
// The missing bottom border here and the missing top border of kStartPageStyle make the header and
// the first page look like one box.
const char* const kOpenHeaderStyle =
    "QLabel { background: white; color: black; border: 1px solid gray; border-bottom: none; }";
// The selector names the page's object, so the border is drawn around the page and not around each
// control in it. The object name set in the constructor must match.
const char* const kStartPageStyle =
    "#wizardStartPage { background: white; border: 1px solid gray; border-top: none; }";

void Warn(const std::string& text)
{
    ShowMessage(text, MB_ICONWARNING);
}

// The width of `characters` full-width characters in `w`'s font: the least width of a field.
int FieldWidth(const QWidget* w, int characters)
{
    // U+3042 stands for a full-width character. Measuring it in the widget's own font makes the
    // fields grow with that font.
    return w->fontMetrics().horizontalAdvance(QChar(u'\u3042')) * characters;
}

// The header: at least kHeaderHeight high, and as high as its lines need in its font. A least
// height set on the label would stand in the layout for the height of its text, so a window
// the screen keeps low would cut the header's last line.
class WizardHeader : public QLabel {
public:
    using QLabel::QLabel;
    // expandedTo takes the larger value in each direction, and the width of 0 leaves the label's
    // own width alone. Text that needs 40 gives a height of 70; text that needs 100 keeps 100.
    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(QSize(0, kHeaderHeight)); }
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint().expandedTo(QSize(0, kHeaderHeight)); }
};

// A path and its browse button side by side.
QHBoxLayout* PathRow(QLineEdit* path, QPushButton* browse)
{
    // Twenty characters are the least; the stretch of 1 below gives the field whatever width the
    // button leaves over.
    path->setMinimumWidth(FieldWidth(path, 20));
    auto* row = new QHBoxLayout;
    row->addWidget(path, 1);
    row->addWidget(browse);
    return row;
}

// A page: the picture column (a picture, or its room) and the column of the page's controls.
QVBoxLayout* MakePage(QWidget* page, CPictureEx* picture)
{
    // The layout is installed on the page itself, so this may run once for a page. The column
    // returned to the caller is where that page's controls are added. A null picture reserves the
    // picture's width instead.
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(kPictureMargin, kPictureMargin, kPictureMargin * 2, kPictureMargin);
    row->setSpacing(kPictureMargin);
    if (picture) {
        picture->setFixedSize(kPictureSide, kPictureSide);
        row->addWidget(picture, 0, Qt::AlignTop);
    } else {
        row->addSpacing(kPictureSide);
    }
    auto* column = new QVBoxLayout;
    row->addLayout(column, 1);
    return column;
}

} // namespace

// Builds every page and connects the controls, but takes nothing from the project or server table
// yet. OnInitDialog has to run after it to set the starting values, fill the lists and show page
// 0.
NewPrj::NewPrj(ProjectTable& projects, const ServerTable& servers, std::string projectFolder, NewPrjHooks hooks,
               QWidget* parent)
    : QDialog(parent), m_projects(projects), m_servers(servers), m_projectFolder(std::move(projectFolder)),
      m_hooks(std::move(hooks))
{
    setWindowTitle(ToQString("プロジェクト作成ウィザード"_sj));

    // The header above the pages, the pages one over the other, the buttons under them; every
    // part takes the room its texts need in the font the wizard has.
    m_header = WithControlId(new WizardHeader(this), 1440);
    m_header->setAutoFillBackground(true);
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_header->setMargin(2);
    m_separator = WithControlId(new QFrame(this), 1465);
    static_cast<QFrame*>(m_separator)->setFrameShape(QFrame::HLine);
    m_stack = new QStackedWidget(this);
    // The loop variable is a reference to the pointer, so the array itself is filled. Pages enter
    // the stack in array order, which makes the array index, the stack index and the number in
    // Page the same; ShowPage relies on this. The stack becomes the owner of the pages.
    for (QWidget*& page : m_pageWidgets) {
        page = new QWidget;
        m_stack->addWidget(page);
    }

    // Page 0: the base project, on the header's white.
    QWidget* start = m_pageWidgets[0];
    start->setObjectName(QStringLiteral("wizardStartPage"));
    start->setAttribute(Qt::WA_StyledBackground);
    start->setStyleSheet(QString::fromLatin1(kStartPageStyle));
    // The page is white whatever the desktop's colours are. Its text colour is fixed to black as
    // well, or the label above the base list could come out light on white under a dark theme.
    QPalette blackOnWhite = start->palette();
    blackOnWhite.setColor(QPalette::WindowText, Qt::black);
    start->setPalette(blackOnWhite);
    m_startPicture = WithControlId(new CPictureEx(start), 1472);
    m_startPicture->LoadFromResource(299);
    QVBoxLayout* column = MakePage(start, m_startPicture);
    m_intro = WithControlId(new QLabel(start), 1466);
    m_intro->setStyleSheet(QStringLiteral("background: white; color: black;"));
    m_intro->setText(ToQString("\nこのウィザードを使うとプロジェクトが作成できます。\n　　ここで設定するのはプロジェクトの基本情報です。\n"
                       "　　プロジェクト名以外はウィザード終了後でも設定できます。\n\n続行するには「次へ」をクリックしてください。"_sj));
    column->addWidget(m_intro);
    column->addSpacing(kPictureMargin);
    auto* baseLabel = WithControlId(new QLabel(ToQString("ベースとなるプロジェクト(&O)"_sj), start), 1476);
    column->addWidget(baseLabel);
    m_base = WithControlId(new QComboBox(start), 1354);
    m_base->setMinimumWidth(FieldWidth(m_base, 20));
    baseLabel->setBuddy(m_base);
    column->addWidget(m_base, 0, Qt::AlignLeft);
    column->addStretch(1);

    // Page 1: name and kind of list.
    QWidget* page = m_pageWidgets[1];
    column = MakePage(page, nullptr);
    auto* nameLabel = WithControlId(new QLabel(ToQString("プロジェクト名を設定してください(&A)"_sj), page), 1442);
    m_name = WithControlId(new QLineEdit(page), 1441);
    m_name->setMinimumWidth(FieldWidth(m_name, 22));
    nameLabel->setBuddy(m_name);
    auto* kindLabel = WithControlId(new QLabel(ToQString("送信名簿の種別を選択してください"_sj), page), 1445);
    m_folderRadio = WithControlId(new QRadioButton(ToQString("メールファイルやvCardファイルを名簿にします(&M)"_sj), page), 1443);
    m_csvRadio = WithControlId(new QRadioButton(ToQString("CSVファイルを名簿にします(&V)"_sj), page), 1444);
    // The kind of list and the way to get it are two independent choices, so each has its own
    // exclusive group.
    auto* kindGroup = new QButtonGroup(this);
    kindGroup->addButton(m_folderRadio);
    kindGroup->addButton(m_csvRadio);
    column->addWidget(nameLabel);
    column->addWidget(m_name);
    column->addSpacing(kPictureMargin * 2);
    column->addWidget(kindLabel);
    for (QRadioButton* r : {m_folderRadio, m_csvRadio}) {
        auto* indented = new QHBoxLayout;
        indented->addSpacing(kPictureMargin);
        indented->addWidget(r);
        column->addLayout(indented);
    }
    column->addStretch(1);

    // Page 2: the list.
    page = m_pageWidgets[2];
    column = MakePage(page, nullptr);
    m_newRadio = WithControlId(new QRadioButton(ToQString("新規に作成します(&H)"_sj), page), 1446);
    m_preparedRadio = WithControlId(new QRadioButton(ToQString("既に用意しています(&X)"_sj), page), 1447);
    m_skipRadio = WithControlId(new QRadioButton(ToQString("設定をスキップします(&K)"_sj), page), 1474);
    auto* modeGroup = new QButtonGroup(this);
    // The order of this loop is the order on the page. The handler below turns the checked button
    // into ListMode: 1 for the first, 0 for the second, 2 for the third.
    for (QRadioButton* r : {m_newRadio, m_preparedRadio, m_skipRadio}) {
        modeGroup->addButton(r);
        column->addWidget(r);
    }
    column->addSpacing(kPictureMargin * 2);
    m_listPath = WithControlId(new QLineEdit(page), 1451);
    m_listBrowse = WithControlId(new QPushButton(ToQString("参照(&U)"_sj), page), 1448);
    column->addLayout(PathRow(m_listPath, m_listBrowse));
    column->addStretch(1);

    // Page 3: the body.
    page = m_pageWidgets[3];
    column = MakePage(page, nullptr);
    auto* bodyText = WithControlId(new QLabel(ToQString("プロジェクトをオープンしたときに同時にオープンする\nメール本文ファイルを指定します。"_sj), page), 1464);
    m_body = WithControlId(new QLineEdit(page), 1454);
    auto* bodyBrowse = WithControlId(new QPushButton(ToQString("参照(&F)"_sj), page), 1449);
    column->addWidget(bodyText);
    column->addSpacing(kPictureMargin);
    column->addLayout(PathRow(m_body, bodyBrowse));
    column->addStretch(1);

    // Page 4: sender and server.
    page = m_pageWidgets[4];
    column = MakePage(page, nullptr);
    auto* senderNameLabel = WithControlId(new QLabel(ToQString("送付元名(&Y)"_sj), page), 1459);
    m_senderName = WithControlId(new QLineEdit(page), 1461);
    senderNameLabel->setBuddy(m_senderName);
    auto* senderAddressLabel = WithControlId(new QLabel(ToQString("送付元メールアドレス(&Z)"_sj), page), 1460);
    m_senderAddress = WithControlId(new QLineEdit(page), 1463);
    m_senderAddress->setMinimumWidth(FieldWidth(m_senderAddress, 24));
    senderAddressLabel->setBuddy(m_senderAddress);
    auto* serverLabel = WithControlId(new QLabel(ToQString("メールサーバー"_sj), page), 1467);
    m_server = WithControlId(new QLineEdit(page), 1468);
    // The field cannot be typed in: it shows the server picked in the list beside it, or the one
    // of the base project. OnOK takes the server from this field and not from the list.
    m_server->setReadOnly(true);
    m_serverList = WithControlId(new QComboBox(page), 1469);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(m_serverList, 1);
    // The casts give the braced list one element type; labels and edit fields mixed would not
    // deduce to one.
    for (QWidget* w : {static_cast<QWidget*>(senderNameLabel), static_cast<QWidget*>(m_senderName),
                       static_cast<QWidget*>(senderAddressLabel), static_cast<QWidget*>(m_senderAddress),
                       static_cast<QWidget*>(serverLabel)})
        column->addWidget(w);
    column->addLayout(serverRow);
    column->addStretch(1);

    // Page 5 asks nothing; page 6: the summary.
    page = m_pageWidgets[6];
    m_endPicture = WithControlId(new CPictureEx(page), 1473);
    m_endPicture->LoadFromResource(570);
    column = MakePage(page, m_endPicture);
    // The order of these labels must match the order of the lines in ShowPage: name, server,
    // sender, list, body.
    const int summaryIds[] = {1455, 1456, 1458, 1475, 1470};
    for (int i = 0; i < 5; ++i) {
        m_summary[i] = WithControlId(new QLabel(page), summaryIds[i]);
        column->addWidget(m_summary[i]);
    }
    column->addSpacing(kPictureMargin);
    m_customise = WithControlId(new QPushButton(ToQString("カスタマイズ(&D)"_sj), page), 1452);
    m_icon = WithControlId(new QPushButton(ToQString("アイコン設定(&I)"_sj), page), 1453);
    auto* afterRow = new QHBoxLayout;
    afterRow->addWidget(m_customise);
    afterRow->addWidget(m_icon);
    afterRow->addStretch(1);
    column->addLayout(afterRow);
    column->addStretch(1);

    // The buttons under the pages.
    auto* help = WithControlId(new QPushButton(QStringLiteral("?"), this), 1167);
    // At least as wide as it is high, and wider if the question mark with 16 pixels of room needs
    // it.
    help->setFixedWidth(std::max(help->sizeHint().height(), help->fontMetrics().horizontalAdvance(u'?') + 16));
    m_back = WithControlId(new QPushButton(ToQString("< 戻る(&B)"_sj), this), 1319);
    m_next = WithControlId(new QPushButton(ToQString("次へ(&N) >"_sj), this), 1439);
    m_finish = WithControlId(new QPushButton(ToQString("作成(&E)"_sj), this), 1);
    // 作成 keeps its place at the right while 次へ is shown beside it.
    QSizePolicy keepPlace = m_finish->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_finish->setSizePolicy(keepPlace);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kPictureMargin, kPictureMargin, kPictureMargin, kPictureMargin);
    buttons->addWidget(help);
    buttons->addStretch(1);
    for (QPushButton* b : {m_back, m_next, m_finish})
        buttons->addWidget(b);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(m_header);
    top->addWidget(m_separator);
    // The pages have the only stretch in this column, so extra window height goes to them while
    // header and buttons keep theirs.
    top->addWidget(m_stack, 1);
    top->addLayout(buttons);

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
    // The body and sender fields are copied into the wizard's values at each change, including
    // changes made by setText from code. That is how OnServerSelected and OnBrowseBody reach
    // SenderName, SenderAddress and BodyFile without assigning them.
    connect(m_body, &QLineEdit::textChanged, this, [this](const QString& t) { BodyFile = FromQString(t); });
    connect(m_senderName, &QLineEdit::textChanged, this, [this](const QString& t) { SenderName = FromQString(t); });
    connect(m_senderAddress, &QLineEdit::textChanged, this, [this](const QString& t) { SenderAddress = FromQString(t); });
    // The list path is not copied here; ValidatePage stores it when the user leaves page 2. A
    // change just re-examines whether the Next button may be used.
    connect(m_listPath, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // One handler serves both groups and reads all the buttons afresh. m_filling keeps it quiet
    // while code sets the buttons, because at that moment one group may already be set and the
    // other not, and the handler would write the stale one back into FolderList or ListMode.
    auto radios = [this] {
        if (m_filling)
            return;
        FolderList = m_folderRadio->isChecked() ? 1 : 0;
        ListMode = m_newRadio->isChecked() ? 1 : m_preparedRadio->isChecked() ? 0 : 2;
        UpdateButtons();
    };
    for (QRadioButton* r : {m_folderRadio, m_csvRadio, m_newRadio, m_preparedRadio, m_skipRadio})
        connect(r, &QRadioButton::toggled, this, radios);
    // Entry 0 is the line for no base, so it and the -1 of a cleared list both give an empty
    // BaseName.
    connect(m_base, &QComboBox::currentIndexChanged, this, [this](int index) {
        BaseName = index > 0 ? FromQString(m_base->itemText(index)) : std::string();
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex. ShowPage can
    // therefore select the base project's server without its sender being replaced by the
    // server's.
    connect(m_serverList, &QComboBox::activated, this, [this](int index) { OnServerSelected(index); });
}

QWidget* NewPrj::Control(int id) const
{
    return FindControlById(const_cast<NewPrj*>(this), id);
}

// Resets the wizard to its start. DefaultListKind is read here, so it must be set earlier: 0
// preselects the folder list, any other value the CSV list.
void NewPrj::OnInitDialog()
{
    FolderList = DefaultListKind == 0 ? 1 : 0;
    ListMode = kWizardListSkipped;
    Created = 0;
    Page = 0;
    ProjectName = ProposeNewProjectName(m_projects);
    m_name->setText(ToQString(ProjectName));
    // Derived from the proposed name: a proposal "abc" gives "abc.csv". ShowPage puts it into the
    // path field when page 2 is shown with that field empty.
    ListPath = ProjectName + ".csv";

    m_base->clear();
    m_base->addItem(ToQString("ベースを選択しない"_sj));
    for (const CProject& p : m_projects.m_projects)
        if (!p.m_name.empty())
            m_base->addItem(m_hooks.projectIcon ? m_hooks.projectIcon(p) : QIcon(), ToQString(p.m_name));
    m_base->setCurrentIndex(0);

    // On the first run neither kind button is checked yet. Without the guard, checking this one
    // would call the handler, which would find the folder button off and set FolderList to 0 even
    // where the default had just made it 1.
    m_filling = true;
    m_skipRadio->setChecked(true);
    m_filling = false;
    // Servers lacking an identifier or an SMTP name are not offered. OnServerSelected applies the
    // same SMTP test when it looks the chosen entry up again.
    m_serverList->clear();
    for (const CServerEntry& s : m_servers)
        if (!s.m_srvIdent.empty() && !s.m_svrSmtpName.empty())
            m_serverList->addItem(ToQString(s.m_srvIdent));
    // Selecting by code does not send activated, so the server's name and sender are filled in by
    // an explicit call. With no usable server the fields are left alone.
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

// The one place where the page changes. Page is set first because UpdateButtons, which also runs
// through the signals of fields changed below, decides by it. Then the page is given its values
// and header, the buttons are updated, and a visible window is fitted again.
void NewPrj::ShowPage(int page)
{
    Page = page;
    m_stack->setCurrentIndex(page);
    // Next and the finish button exclude each other: the summary is the last page and the one
    // where the project is created.
    m_next->setVisible(page != 6);
    m_finish->setVisible(page == 6);
    m_header->setStyleSheet(QString::fromLatin1(page == 0 ? kOpenHeaderStyle : kHeaderStyle));
    m_separator->setVisible(page != 0);

    // The base is chosen on page 0, so its settings are taken over on arrival at page 1, before
    // the pages that show them. Index 0 means no base and skips this.
    if (page == 1 && m_base->currentIndex() > 0) {
        BaseName = FromQString(m_base->currentText());
        for (const CProject& p : m_projects.m_projects) {
            if (p.m_name != BaseName)
                continue;
            // Without the isFolderList hook a base project counts as one with a CSV list.
            FolderList = m_hooks.isFolderList && m_hooks.isFolderList(p) ? 1 : 0;
            BodyFile = p.m_prjText;
            ServerId = p.m_srvr;
            SenderAddress = p.m_mail;
            SenderName = p.m_senderName;
        }
        m_body->setText(ToQString(BodyFile));
        if (!ServerId.empty()) {
            // A server missing from the list, for example one without an SMTP name, gives -1. The
            // list then keeps its selection, while the read-only field still shows the base
            // project's server and OnOK will store it.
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
    // The buttons follow the values here, not the other way round. The guard is needed since
    // FolderList may just have come from the base project and differ from the button checked so
    // far.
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
        // Filled when empty, so a path the user entered survives going back and forth between the
        // pages.
        if (m_listPath->text().isEmpty())
            m_listPath->setText(ToQString(ListPath));
        break;
    case 3: m_header->setText(ToQString("\n\tプロジェクトに付随するメール本文ファイルを指定します。"_sj)); break;
    case 4: m_header->setText(ToQString("\n\tメール送信に関する情報を設定します。"_sj)); break;
    case 6: {
        // The summary is shown twice: before creation it asks for the create button, after it the
        // text speaks of customising and closing. Created must be up to date before this page is
        // shown.
        m_header->setText(Created ? ToQString("\n\t　　背景色、アイコンなどのカスタマイズができます。\n\t　　「終了」クリックするとウィザードを終了します。"_sj)
                                  : ToQString("\n\t　　　　「作成」をクリックすると\n\t　　　　新規にプロジェクトが作成されます。\t"_sj));
        const WizardSummary s = MakeWizardSummary(ProjectName, FromQString(m_server->text()), SenderName, SenderAddress,
                                                  FolderList != 0, ListPath, BodyFile);
        // Same order as the labels made in the constructor; a new line needs a change in both
        // places.
        const std::string* lines[] = {&s.name, &s.server, &s.sender, &s.list, &s.body};
        for (int i = 0; i < 5; ++i)
            m_summary[i]->setText(ToQString(*lines[i]));
        break;
    }
    default: break;
    }
    UpdateButtons();
    // A page that asks for more room than the screen has (a long path in the summary)
    // scrolls, with the buttons in sight.
    if (isVisible()) {
        // The page's new texts reach the window's size at once, not at the next layout pass.
        if (QLayout* pageLayout = m_pageWidgets[page]->layout())
            pageLayout->activate();
        // Sizes are renewed from the inside out: the page's layout, then the stack around it, then
        // the window's layout. RefitShownWindowToScreen thus works from the new size.
        m_stack->updateGeometry();
        layout()->activate();
        RefitShownWindowToScreen(this);
    }
}

// Derives what can be clicked from Page, ListMode, Created and the list path. It runs after each
// page change and whenever a radio button or the list path changes, so it must not depend on what
// was enabled before.
void NewPrj::UpdateButtons()
{
    m_next->setEnabled(true);
    // Once the project exists there is no way back from the summary: the earlier pages would
    // change values the creation has already used.
    m_back->setEnabled(Page != 0 && !(Page == 6 && Created));
    m_base->setEnabled(Page == 0);
    if (Page == 1) {
        // The whole name is selected so that typing replaces the proposal.
        m_name->selectAll();
        m_name->setFocus();
    }
    if (Page == 2) {
        const bool skip = ListMode == kWizardListSkipped;
        m_listBrowse->setEnabled(!skip);
        m_listPath->setEnabled(!skip);
        // Skipping needs no path; the other two modes hold the user here until the path has some
        // text. Whether the path is acceptable is checked later, by ValidatePage.
        m_next->setEnabled(skip || !m_listPath->text().isEmpty());
    }
    m_customise->setEnabled(Created != 0);
    m_icon->setEnabled(Created != 0);
}

// Takes the current page's fields into the wizard's values and checks them. The checks answer with
// a message, and an empty one means the page may be left. Pages without a case pass. OnNext is the
// caller; going back checks nothing.
bool NewPrj::ValidatePage()
{
    std::string message;
    switch (Page) {
    case 1:
        ProjectName = FromQString(m_name->text());
        message = CheckWizardProjectName(m_projects, ProjectName);
        break;
    case 2:
        // Skipping also drops the path from field and value, so that createProject and the summary
        // receive an empty list path and not the proposed file name.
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
        // An empty address is allowed, as the sender can be set after the wizard. Without the
        // isValidAddress hook any text passes.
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

// Moves on if the page's check passes; otherwise the user stays on the page after the warning.
void NewPrj::OnNext()
{
    if (!ValidatePage())
        return;
    // Page 5 has nothing to ask: the sender page leads to the summary.
    ShowPage(Page == 4 ? 6 : std::min(Page + 1, 6));
    // Next has just been hidden, so the focus moves to the button that takes its place.
    if (Page == 6)
        m_finish->setFocus();
}

// The reverse of OnNext, with the same jump over page 5: 6 leads to 4, 4 to 3, and 0 stays 0.
void NewPrj::OnBack()
{
    ShowPage(Page == 6 ? 4 : std::max(Page - 1, 0));
    // Back is disabled on the first page and cannot keep the focus.
    if (Page == 0)
        m_next->setFocus();
}

// One button with two tasks. The first click creates the project and keeps the wizard open for
// customising; the next one, when Created is set, closes it.
void NewPrj::OnOK()
{
    if (Created) {
        accept();
        return;
    }
    if (!m_hooks.createProject)
        return;
    // An empty BaseName means no base project. The project's path is its name under the project
    // folder, and an empty ListPath or BodyFile stands for a part left out.
    CreatedProject = m_hooks.createProject(BaseName, JoinPath(m_projectFolder, ProjectName), ListPath, BodyFile);
    if (!CreatedProject) {
        // Its own message has been shown; the name is what the user can change.
        ShowPage(1);
        return;
    }
    // Sender and server are not among the arguments of createProject, so they are written into the
    // new record afterwards. OnCustomise uses this record again, so it must stay valid while the
    // wizard is open.
    CreatedProject->m_mail = SenderAddress;
    CreatedProject->m_senderName = SenderName;
    CreatedProject->m_srvr = FromQString(m_server->text());
    m_finish->setText(ToQString("終了(&E)"_sj));
    // Set before ShowPage, which chooses the header text by it and, through UpdateButtons, enables
    // the customise and icon buttons and disables Back.
    Created = 1;
    ShowPage(6);
}

void NewPrj::OnCustomise()
{
    // Customising works on the project's list slot, so a project without one is passed over
    // silently.
    if (!CreatedProject || !CreatedProject->m_listSlot || !m_hooks.customiseList)
        return;
    m_hooks.customiseList(CreatedProject->m_listSlot->m_controlId);
    // The name is read back from the record in case it was changed meanwhile; ShowPage then
    // rebuilds the summary with it.
    ProjectName = CreatedProject->m_name;
    ShowPage(6);
}

void NewPrj::OnSetIcon()
{
    if (m_hooks.setProjectIcon)
        m_hooks.setProjectIcon();
}

// Shows the server and replaces the sender's name and address with those of its entry, overwriting
// what was typed there. If several entries share the identifier, the first with an SMTP name
// supplies them. A negative index means no selection.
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
    // The hook learns whether a folder or a CSV file is wanted and whether it is to be new. An
    // empty answer keeps the present path; any other goes into the field, whose change signal lets
    // UpdateButtons enable Next.
    const std::string path = m_hooks.browseList(this, FolderList != 0, ListMode == kWizardListNew);
    if (!path.empty())
        m_listPath->setText(ToQString(path));
}

void NewPrj::OnBrowseBody()
{
    if (!m_hooks.browseBody)
        return;
    // The chosen path is written to the field alone; the field's change signal carries it into
    // BodyFile.
    const std::string path = m_hooks.browseBody(this);
    if (!path.empty())
        m_body->setText(ToQString(path));
}
