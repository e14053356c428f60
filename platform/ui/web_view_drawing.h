// How the web views draw: in software, through Qt Quick's software renderer and the web
// engine's software compositing, never through OpenGL.
//
// A window drawn through OpenGL must get its OpenGL surface before it is first shown, or the
// toolkit makes the window again when the first web view comes (it shows twice and may move);
// and loading the OpenGL driver (Mesa's, with LLVM, on most machines without a graphics
// driver) took over a tenth of a second of every start. In software a web view comes into a
// plain window after its first paint and the window stays as it is. The pages the program
// shows (mails, help, the editor) need nothing OpenGL gives.
#pragma once

namespace brl {

// Called before the application object exists, after PresetWebEngineEnvironment.
void DrawWebViewsInSoftware();

} // namespace brl
