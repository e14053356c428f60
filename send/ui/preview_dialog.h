// "受信プレビュー": the broadcast mail as one recipient receives it, with its header fields,
// the merged body (as text or rendered), the attachments and inline files, and a note on the
// mail format. Modal; it changes nothing but its remembered window rectangle.
#pragma once

#include "compose/send_job.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabBar;
class QTreeWidget;

namespace brl {

class MailWebView;

// What the opener prepared for the recipient loaded into the job.
struct PreviewContent {
    std::string bodyText;                  // field 1031
    std::string pagePath;                  // the rendered body (stored mail and HTML bodies)
    std::string sizeText;                  // field 6155
    std::string subject;                   // merged for the recipient
    std::string sender;                    // "name<address>"
    std::vector<std::string> attachments;  // full paths, merged
    std::vector<std::string> inlineFiles;  // files the HTML body uses
};

class CPreview : public QDialog {
    Q_OBJECT
public:
    // `rect` (left, top, width, height) is applied when it has a size and written back when
    // the dialog moves, is resized or closes.
    CPreview(QWidget* parent, const CSendJob& job, int bodyKind, const PreviewContent& content,
             std::array<int, 4>& rect);
    ~CPreview() override;

    // The tab captions, in order.
    QStringList TabCaptions() const;
    void SelectPage(int page);
    int CurrentPage() const { return m_page; }
    // A field of the dialog by its id (1161 ... 1037, 1365, 1366, 6154, 6155, 1075, 1031).
    std::string FieldText(int id) const;
    QTreeWidget* AttachmentList() const { return m_attachments; }
    MailWebView* Browser() const { return m_browser; }
    // The header row's field at position `row` (0: 送信サーバー ... 11: サイズ).
    QLineEdit* HeaderField(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void LayOut();
    void RememberRect();

    std::array<int, 4>& m_rect;
    int m_page = 0;
    QTabBar* m_tabs = nullptr;
    bool m_leastSet = false;
    QGroupBox* m_frame = nullptr;
    MailWebView* m_browser = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QTreeWidget* m_attachments = nullptr;
    QLabel* m_note = nullptr;
    std::vector<std::pair<QLabel*, QLineEdit*>> m_rows;
};

} // namespace brl
