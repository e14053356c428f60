// The web engine, starting, sets a variable of the process's environment for the graphics
// driver. Added while other threads run, a variable makes the C library move the whole
// environment and free the old one under any thread reading it (a date reads TZ, so does every
// local time of the C library and of Qt), which then crashes. Programs set those variables to
// the engine's own values before they start any thread: the engine's write then only replaces.
//
// The web views draw in software (see DrawWebViewsInSoftware), so the X platform is told to
// load no OpenGL: its driver would take over a tenth of a second of every start for nothing.
//
// What the program sets for itself is not handed to the programs it starts (an editor, the
// desktop's opener and what it opens): a program of Qt told to load no OpenGL might not draw.
#pragma once

#include <QProcessEnvironment>

#include <string>
#include <vector>

namespace brl {

// Sets what the web engine sets for itself when it starts, and the X platform's choice of no
// OpenGL, where the user has not set them. Called first thing in main(), before any thread exists.
void PresetWebEngineEnvironment();

// Sets `name` to `value` for the program itself where the user has not set it, before any thread
// exists; programs it starts do not get it. True when it was set here.
bool SetOwnVariable(const char* name, const char* value);

// The process's environment as "NAME=value" entries, without the variables the program set
// for itself above; a variable the user had set goes on as it was.
std::vector<std::string> EnvironmentForOtherPrograms();
// The same for a QProcess (its values kept as the bytes they are).
QProcessEnvironment ProcessEnvironmentForOtherPrograms();

} // namespace brl
