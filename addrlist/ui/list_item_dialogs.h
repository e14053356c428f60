// The small dialogs of the address lists: CDohoUpd (one name and address), CDomain (one
// not-send domain) and CKeyword (the keywords that take list entries from received mail).
#pragma once

#include "addrlist/ui/dialog_support.h"

#include <functional>
#include <string>

class CMailEntry;
class CProject;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace brl {

class CDohoUpd : public IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdAddress = 1025;
    static constexpr int kIdName = 1028;
    static constexpr int kIdSubject = 1514;
    static constexpr int kIdBody = 1031;
    static constexpr int kCutHeight = 170;   // pixels: only the address and name boxes show

    explicit CDohoUpd(QWidget* parent);

    CMailEntry* entry = nullptr;   // the pair being edited; owned by the caller
    int notSendMode = 0;
    int handMadeMode = 0;
    std::string bodyText;          // the body box's text after OK (CP932)
    // Renders the entry's mail file as text for the body box (the stored-mail parser).
    std::function<std::string(const CMailEntry&)> renderMailText;

    // Fills the controls from the entry and the modes; run before showing (exec does it).
    void Prepare();
    int exec() override;
    void OnOk();

private:
    QLineEdit* m_address = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QWidget* m_content = nullptr;
    bool m_prepared = false;
};

class CDomain : public IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdDomain = 1020;

    explicit CDomain(QWidget* parent);
    std::string domain;   // CP932; not empty after OK

    void OnOk();

private:
    QLineEdit* m_edit = nullptr;
};

class CKeyword : public IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdSenders = 1043;
    static constexpr int kIdNameKey = 1028;
    static constexpr int kIdMailKey = 1025;
    static constexpr int kIdOtherKey = 1514;
    static constexpr int kIdHelp = 1167;

    // `project` is the current project's record; OK stores KeySrcS, KeySrcN, KeySrcM and
    // KeySrcJ into it.
    CKeyword(QWidget* parent, CProject* project);

    void OnOk();

private:
    CProject* m_project;
};

} // namespace brl
