// The print dialog of the program: Qt's dialog with the title the caller names and a
// "PDFファイルに保存" button; where no printer exists, the PDF file dialog straight away.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace brl {

// Sets `printer` up as the user chooses: a printer of the system, or a PDF file. False when
// the user cancelled.
bool RunPrintDialog(QPrinter& printer, QWidget* parent, const QString& title);

// Asks for the PDF file ("PDFファイルに保存") and points `printer` at it; false when none was
// chosen. A name without the extension gets ".pdf".
bool ChoosePdfOutput(QPrinter& printer, QWidget* parent);

} // namespace brl
