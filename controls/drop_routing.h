// How the drag-and-drop list and edit controls answer a drag and hand a drop on.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brl {

// The drop effects, as the OLE values.
enum DropEffect : int { kDropEffectNone = 0, kDropEffectCopy = 1, kDropEffectMove = 2 };

// A list takes files (a move with Shift held, else a copy) and text (a copy).
int ListDropEffect(bool hasFiles, bool hasText, bool shiftHeld);
// An edit takes files and text, always as a copy.
int EditDropEffect(bool hasFiles, bool hasText);

// The edits whose dropped files go to the main window (body, list-file and field edits).
bool IsFileDropEditId(int controlId);

// Hands the names one by one to `handler` in the order of the drop and stops after the
// first call that returns 0. Returns the number of calls made.
int RouteDroppedFiles(const std::vector<std::string>& names, const std::function<int(const std::string&)>& handler);

} // namespace brl
