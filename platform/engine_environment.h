// The web engine, starting, sets a variable of the process's environment for the graphics
// driver. Added while other threads run, a variable makes the C library move the whole
// environment and free the old one under any thread reading it (a date reads TZ, so does every
// local time of the C library and of Qt), which then crashes. Programs set those variables to
// the engine's own values before they start any thread: the engine's write then only replaces.
#pragma once

namespace brl {

// Sets what the web engine sets for itself when it starts, where it is not set already. Called
// first thing in main(), before any thread exists.
void PresetWebEngineEnvironment();

} // namespace brl
