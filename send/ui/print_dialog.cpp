// The print dialog with its PDF choice.
#include "send/ui/print_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace brl {

namespace {

// The result code of the print dialog when its PDF button was pressed.
constexpr int kPdfChosen = 2;

} // namespace

bool ChoosePdfOutput(QPrinter& printer, QWidget* parent)
{
    QString file = QFileDialog::getSaveFileName(parent, QStringLiteral(u"PDFファイルに保存"), QString(),
                                                QStringLiteral(u"PDFファイル(*.pdf)"));
    if (file.isEmpty())
        return false;
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return true;
}

bool RunPrintDialog(QPrinter& printer, QWidget* parent, const QString& title)
{
    // A desktop without a printer can still keep what it would print.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return ChoosePdfOutput(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* pdf = buttons->addButton(QStringLiteral(u"PDFファイルに保存"), QDialogButtonBox::ActionRole);
        QObject::connect(pdf, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kPdfChosen); });
    }
    const int result = dialog.exec();
    if (result == kPdfChosen)
        return ChoosePdfOutput(printer, parent);
    return result == QDialog::Accepted;
}

} // namespace brl
