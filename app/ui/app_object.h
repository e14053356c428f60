// The application object: reads the colour tone, makes sure one instance runs per user
// (a later start hands its command line to the running one and ends), shows message
// boxes on the UI thread, and runs the main window until it closes.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

class QMessageBox;

class CToviApp {
public:
    CToviApp() = default;
    CToviApp(const CToviApp&) = delete;
    CToviApp& operator=(const CToviApp&) = delete;

    // Runs the program with the process's arguments (the first is the program itself);
    // returns the exit code. Needs a QApplication.
    int InitInstance(const QStringList& arguments);

    // The menu drawing mode of the colour tone: 11 for the tones 1 and 2, else 2.
    static int MenuDrawModeForTone(int tone) { return tone == 1 || tone == 2 ? 11 : 2; }
    static int MenuDrawMode();
    // Reads "Style" from the profile into the program's colour tone and sets the menu drawing
    // mode of that tone; returns the tone.
    static int ReadColorTone();

private:
    std::string m_commandLine;   // UTF-8, double quotes removed
};

namespace brl {

// The arguments after the program joined by blanks, every double quote left out.
std::string MakeCommandLineCopy(const std::vector<std::string>& arguments);

// Message boxes of the program: a QMessageBox on the UI thread (a worker waits for the
// answer), with the caption given, the icon and buttons of the flags.
void InstallMessageBoxHandler();

// Gives `box` the text, caption, icon and buttons of a message (Japanese button texts).
void SetUpMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, unsigned flags);
// The program's answer (IDOK, IDCANCEL, IDYES, IDNO) for the button a box returned.
int MessageResultOf(int standardButton);

} // namespace brl
