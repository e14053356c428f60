// The password prompt "パスワードの入力".
#include "controls/ui/password_prompt.h"

#include "platform/codec.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brl {

// Builds a modal password dialog on the stack, runs it and turns the way it ended into an answer.
// The click handlers only close the dialog or set a flag; the answer is filled in after exec()
// returns, while the input widgets still exist as children of the dialog. Any other way of closing
// leaves the defaults: kClosed, no password, save false.
PasswordPromptAnswer ShowPasswordPrompt(const std::string& server, bool ftp)
{
    PasswordPromptAnswer answer;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("PasswordPrompt"));
    dialog.setWindowTitle(QStringLiteral(u"パスワードの入力"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral(u"ｻｰﾊﾞｰ:") + ToQString(server), &dialog));
    layout->addWidget(new QLabel(ftp ? QStringLiteral(u"FTPパスワード") : QStringLiteral(u"POP3パスワード"), &dialog));
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("id1020"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    auto* save = new QCheckBox(QStringLiteral(u"パスワードを保存する(&S)"), &dialog);
    save->setObjectName(QStringLiteral("id1700"));
    layout->addWidget(save);
    // The box's accepted and rejected signals are not connected, so a button closes the dialog
    // only through its clicked handler below.
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral(u"OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("id1"));
    QPushButton* stop = buttons->addButton(QStringLiteral(u"中止する(&P)"), QDialogButtonBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("id1068"));
    ok->setDefault(true);
    layout->addWidget(buttons);
    password->setFocus();
    // reject() gives the same result code as Escape, so this flag is what tells kStop from
    // kClosed.
    bool stopped = false;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // OK without a password asks again.
        if (!password->text().isEmpty())
            dialog.accept();
    });
    QObject::connect(stop, &QPushButton::clicked, &dialog, [&] {
        stopped = true;
        dialog.reject();
    });
    const int result = dialog.exec();
    if (stopped) {
        answer.result = PasswordPromptAnswer::kStop;
    } else if (result == QDialog::Accepted) {
        answer.result = PasswordPromptAnswer::kOk;
        answer.password = FromQString(password->text());
        answer.save = save->isChecked();
    }
    return answer;
}

} // namespace brl
