// The help pages: where the installed pages lie, the per-user help folder in the data folder
// (the frame set, the stylesheet with the user's font, and links to the installed pages so
// that relative links between them resolve), the page of each view and settings page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace brl {

// The installed help folder: "help" in the program folder.
std::string GetHelpFolder();
// The per-user help folder: "Help" in the data folder (empty while the data folder is not known).
std::string GetUserHelpFolder();

// The page shown for a view: project view tabs 0-3, the not-send view 11 and the mail-store
// view 14; every other view has none (an empty name).
std::string ViewHelpPageName(int viewMode, int mainTab);

// The frame set "helpf.htm" showing the page menu on the left and `pageName` on the right.
std::string HelpFrameSetText(std::string_view pageName);
// The stylesheet "fnc_style.css" naming `face` for the body and table text.
std::string HelpStylesheetText(std::string_view face);
// The face the stylesheet names (at most 32 characters); "HGSｺﾞｼｯｸE" when it names none.
std::string HelpStylesheetFace(std::string_view css);

// Lays out the per-user help folder: "help" and "helpit" hold links to every installed page
// beside the user's stylesheet, and "help.htm" and "helpit.htm" link to the installed ones.
// False when the folder cannot be written.
bool RefreshUserHelpFolder();
// Writes the user's stylesheet with `face` and refreshes the links; false when it cannot.
bool WriteUserHelpStylesheet(std::string_view face);
// Writes "helpf.htm" for `pageName` into the per-user folder; its path, or empty on failure.
std::string WriteHelpFrameSet(std::string_view pageName);

// The per-user folder laid out when it is first needed rather than at once (a start shows its
// window first): `prepare` runs once, at the next PrepareUserHelpFolder, which the frame set
// and the page lookup below call first. A later call replaces a `prepare` that has not run;
// an empty one drops it. UI thread only, as help is.
void PrepareUserHelpFolderLater(std::function<void()> prepare);
void PrepareUserHelpFolder();

// The file to open for a page given relative to the program folder ("help.htm",
// "help/fnc_shortcut.htm"): the per-user folder's link when that folder is laid out, else
// the installed page. Empty (with `installed` set) when the installation lacks the page.
std::string ResolveHelpFile(std::string_view relative, std::string* installed = nullptr);

// The help page of settings page 0-6: "help/set_*.htm", page 6 "helpit/set_itwon.htm";
// relative to the program folder, empty for other pages.
std::string GetSettingsHelpPage(int page);

} // namespace brl
