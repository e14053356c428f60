// Prints a body as plain text on a printer: the header block on the first page, then the body
// wrapped to the page in the body font, page after page.
#pragma once

#include "send/body_print.h"

#include <QFont>

#include <ctime>
#include <string>

class QPrinter;

namespace brl {

struct BodyPrintJob {
    std::string text;          // the body, CP932
    BodyPrintHeader header;
    QFont textFont;            // the window's text font; the body prints at 3/4 of its pixel size in points
    std::tm now{};
    std::string documentName;  // the body file path
};

enum class BodyPrintResult {
    Printed,
    StartFailed,   // the printer refused the document
};

// Prints the job on `printer` (set up by the caller); the number of pages printed goes to
// `pages` when given.
BodyPrintResult PrintBodyText(QPrinter& printer, const BodyPrintJob& job, int* pages = nullptr);

// The font of the header block: the program's Gothic face at 9 points, weight 600, italic.
QFont PrintHeaderFont();

} // namespace brl
