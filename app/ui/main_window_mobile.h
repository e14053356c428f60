// The mobile mail tools of the body page: the content summary "ｺﾝﾃﾝﾂ量" (6098) and the check
// against the carriers' handsets "確認" (6167), shown in a report window, and the sample
// templates of the combo 6014.
#pragma once

#include "compose/carrier_adapt.h"

#include <QObject>
#include <QPointer>

#include <string>

class CMain;
class QDialog;

namespace brl {

class MailWebView;

inline constexpr int kCmdContentSummary = 6098;
inline constexpr int kCmdCheckMobileLimits = 6167;
inline constexpr int kMailTemplateComboId = 6014;

class MainWindowMobile : public QObject {
public:
    // Registers 6098 and 6167 and fills the template combo; the body area exists.
    explicit MainWindowMobile(CMain& window);

    // Measures `html` for the first selected recipient and writes Keitai1.htm; the report
    // window shows it when it is open (`show` opens it).
    void BuildContentSummary(const std::string& html, bool show);
    // 6098: the summary of the page the HTML editor holds now, its lines broken at blocks.
    void RefreshContentSummary();
    // 6167: the summary refreshed and checked against the handset profiles (Keitai2.htm).
    void CheckMobileLimits();
    // A template of the combo: the sample is written into the Text folder and becomes the
    // body; only while the body is a mobile mail, and a changed body is kept unless the user
    // agrees to drop it.
    void OnMailTemplateSelected(int index);

    const MobileContent& Content() const { return m_content; }
    // The report page shown last, and the window showing it (null until one was asked for).
    const std::string& ReportPage() const { return m_reportPage; }
    QDialog* ReportWindow() const { return m_reportWindow; }

private:
    void ShowReport(const std::string& page, bool show);

    CMain& m_window;
    MobileContent m_content;
    std::string m_reportPage;
    QPointer<QDialog> m_reportWindow;
    QPointer<MailWebView> m_reportView;
};

} // namespace brl
