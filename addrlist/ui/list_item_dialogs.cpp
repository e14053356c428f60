// The small dialogs of the address lists.
#include "addrlist/ui/list_item_dialogs.h"

#include "core/mail_records.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brl {

// ---- CDohoUpd -----------------------------------------------------------------------

CDohoUpd::CDohoUpd(QWidget* parent) : IdDialog(parent)
{
    // This title survives Prepare only with handMadeMode set and notSendMode 0; the other
    // combinations replace it.
    setWindowTitle(QStringLiteral(u"送信名簿項目の変更/追加"));
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(Register(1018, new QLabel(QStringLiteral(u"メールアドレス"), this)), 0, 0);
    m_address = Register(kIdAddress, new QLineEdit(this));
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(Register(1019, new QLabel(QStringLiteral(u"名前"), this)), 1, 0);
    m_name = Register(kIdName, new QLineEdit(this));
    grid->addWidget(m_name, 1, 1);
    top->addLayout(grid);

    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK(&O)"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"ｷｬﾝｾﾙ"), this));
    cancel->hide();   // the Esc key cancels
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // The mail content lies below the pair; the not-send commands cut the window above it.
    m_content = new QWidget(this);
    // The subject and body controls are children of m_content, so hiding that one widget takes
    // them all out of the layout.
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(Register(1263, new QLabel(QStringLiteral(u"メール内容"), m_content)));
    m_subject = Register(kIdSubject, new QLineEdit(m_content));
    // Both mail boxes start read-only; Prepare opens them for hand-made entries alone.
    m_subject->setReadOnly(true);
    content->addWidget(m_subject);
    m_body = Register(kIdBody, new QPlainTextEdit(m_content));
    m_body->setReadOnly(true);
    m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->addWidget(m_body, 1);
    top->addWidget(m_content, 1);

    connect(ok, &QPushButton::clicked, this, &CDohoUpd::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(345, 413);
}

void CDohoUpd::Prepare()
{
    // Set first, so that exec does not fill the boxes again when the caller has already run
    // Prepare and perhaps changed something since.
    m_prepared = true;
    if (entry) {
        // setText also clears a line edit's modified flag, so values loaded here do not count as
        // edits when OnOk asks isModified. An empty field leaves its box as it is.
        if (!entry->m_fromName.empty())
            m_name->setText(ToQString(entry->m_fromName));
        if (!entry->m_fromAddress.empty())
            m_address->setText(ToQString(entry->m_fromAddress));
    }
    if (notSendMode)
        setWindowTitle(QStringLiteral(u"不送信リスト項目の追加"));
    bool cut = false;
    if (handMadeMode) {
        m_subject->setText(QStringLiteral(u"同報メールの名簿追加機能で追加されたアイテムです"));
        // bodyText holds this note from here on, even if the dialog is then cancelled; OnOk sets
        // it again from the body box.
        bodyText = "このアイテムは手動で追加されたものです。"_sj;
        m_body->setPlainText(ToQString(bodyText));
        m_subject->setReadOnly(false);
        m_body->setReadOnly(false);
        cut = true;
    } else {
        setWindowTitle(QStringLiteral(u"送信名簿項目の変更"));
        // Calling an empty std::function throws, so the renderer is tested first; without it, or
        // without an entry, the body box stays blank.
        if (entry && renderMailText)
            m_body->setPlainText(ToQString(renderMailText(*entry)));
        if (entry && !entry->m_subject.empty())
            m_subject->setText(ToQString(entry->m_subject));
        // An existing entry shows its mail content unless it is edited for the not-send list; a
        // hand-made one is cut in either mode.
        cut = notSendMode != 0;
    }
    if (cut) {
        // Hidden boxes keep their text, and OnOk still reads them: the body into bodyText, and for
        // a hand-made entry the subject into the entry.
        m_content->hide();
        // Only the height is fixed, at 170 instead of the constructor's 413; the width can still
        // be changed.
        setFixedHeight(kCutHeight);
    }
    // With the old address selected, the first key typed replaces it.
    m_address->selectAll();
    m_address->setFocus();
}

int CDohoUpd::exec()
{
    if (!m_prepared)
        Prepare();
    return IdDialog::exec();
}

void CDohoUpd::OnOk()
{
    // The flag records editing, not a difference in text: a letter typed and then deleted still
    // makes the field count as changed.
    const bool nameChanged = m_name->isModified();
    const bool addressChanged = m_address->isModified();
    // OK on an untouched existing entry ends as a cancel, so the caller sees no change to save. A
    // hand-made entry goes on, since its prefilled values may be accepted as they stand.
    if (!handMadeMode && !nameChanged && !addressChanged) {
        reject();
        return;
    }
    // This comes after the test for no change, so an existing entry with a blank address that
    // nobody edited closes without the warning. The return keeps the dialog open, with the entry
    // not yet written.
    if (m_address->text().isEmpty()) {
        ShowMessage("メールアドレスは省略できません"_sj, MB_ICONWARNING);
        return;
    }
    if (entry) {
        // Only edited fields are written back; an untouched one keeps its stored bytes instead of
        // going through QString and back.
        if (nameChanged)
            entry->m_fromName = FromQString(m_name->text());
        if (addressChanged)
            entry->m_fromAddress = FromQString(m_address->text());
        if (handMadeMode)
            entry->m_subject = FromQString(m_subject->text());
    }
    bodyText = FromQString(m_body->toPlainText());
    accept();
}

// ---- CDomain ------------------------------------------------------------------------

CDomain::CDomain(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"不送信ドメイン"));
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    top->addWidget(Register(1018, new QLabel(QStringLiteral(u"不送信ドメイン名を指定します"), this)));
    auto* row = new QHBoxLayout;
    // The box starts empty: a value the caller puts in `domain` beforehand is not shown.
    m_edit = Register(kIdDomain, new QLineEdit(this));
    row->addWidget(m_edit, 1);
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK(&O)"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"キャンセル"), this));
    cancel->hide();
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    top->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &CDomain::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->selectAll();
    m_edit->setFocus();
}

void CDomain::OnOk()
{
    // `domain` is overwritten before the check, so an empty OK followed by a cancel leaves it
    // empty. The dialog's result, not this string, tells whether a name was given.
    domain = FromQString(m_edit->text());
    if (domain.empty()) {
        ShowMessage("ドメイン名を指定してください。"_sj, MB_ICONQUESTION);
        return;
    }
    accept();
}

// ---- CKeyword -----------------------------------------------------------------------

CKeyword::CKeyword(QWidget* parent, CProject* project) : IdDialog(parent), m_project(project)
{
    setWindowTitle(QStringLiteral(u"メールファイルからのキーワード抽出"));
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    top->addWidget(Register(1018, new QLabel(QStringLiteral(u"送信者(From:)を限定するため送信者のメールアドレス\n"
                                                            u"　　カンマで区切って複数指定できます"),
                                             this)));
    // The four edits are kept in no member; OnOk finds them again by the ids registered here, so
    // an id must change in both places together.
    auto* senders = Register(kIdSenders, new QLineEdit(this));
    top->addWidget(senders);
    top->addWidget(Register(1019, new QLabel(QStringLiteral(u"無指定の場合はすべてのメールについて抽出操作を行います。"), this)));
    top->addWidget(Register(1263, new QLabel(QStringLiteral(u"名前抽出キーワード(送信先名に表示)"), this)));
    auto* nameKey = Register(kIdNameKey, new QLineEdit(this));
    top->addWidget(nameKey);
    top->addWidget(Register(1277, new QLabel(QStringLiteral(u"メール抽出キーワード(メールアドレスに表示)"), this)));
    auto* mailKey = Register(kIdMailKey, new QLineEdit(this));
    top->addWidget(mailKey);
    top->addWidget(Register(1278, new QLabel(QStringLiteral(u"その他情報抽出キーワード(件名に表示)"), this)));
    auto* otherKey = Register(kIdOtherKey, new QLineEdit(this));
    top->addWidget(otherKey);

    auto* buttons = new QHBoxLayout;
    auto* help = Register(kIdHelp, new QPushButton(QStringLiteral(u"ヘルプ(&H)"), this));
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"ｷｬﾝｾﾙ"), this));
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CKeyword::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Help neither accepts nor rejects: the dialog stays open with what was typed.
    connect(help, &QPushButton::clicked, this, [this] { OpenHelpPage("fnc_keyword.htm", this); });

    // Without a project the boxes start empty, and OnOk closes the dialog without storing
    // anything.
    if (m_project) {
        nameKey->setText(ToQString(m_project->m_keySrcN));
        mailKey->setText(ToQString(m_project->m_keySrcM));
        otherKey->setText(ToQString(m_project->m_keySrcJ));
        senders->setText(ToQString(m_project->m_keySrcS));
    }
}

void CKeyword::OnOk()
{
    if (m_project) {
        // The text is stored unchecked: a box left empty clears the earlier keyword, and several
        // senders stay one string with their commas. Cancel never comes here, so the project then
        // keeps its old values.
        m_project->m_keySrcN = FromQString(ControlAs<QLineEdit>(kIdNameKey)->text());
        m_project->m_keySrcM = FromQString(ControlAs<QLineEdit>(kIdMailKey)->text());
        m_project->m_keySrcJ = FromQString(ControlAs<QLineEdit>(kIdOtherKey)->text());
        m_project->m_keySrcS = FromQString(ControlAs<QLineEdit>(kIdSenders)->text());
    }
    accept();
}

} // namespace brl
