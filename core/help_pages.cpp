// The help pages and the per-user help folder.
#include "core/help_pages.h"

#include "core/file_helpers.h"
#include "core/sjis_view.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <utility>
#include <vector>

namespace brl {

namespace {

// The one file in the help folders that is written per user. LinkFolder passes over this name both
// when it links and when it removes, so a refresh keeps the user's font.
constexpr std::string_view kStylesheet = "fnc_style.css";
// Must match the font line that HelpStylesheetText writes, byte for byte, including the blanks
// around the colon. If the two differ, HelpStylesheetFace no longer finds the stored font and
// falls back to the default.
constexpr std::string_view kFaceKey = "font-family : \"";
// Counted in bytes: 32 single-byte or 16 double-byte characters.
constexpr std::size_t kMaxFace = 32;

// A static inside the function is constructed at first use, so the holder does not depend on the
// initialisation order of other globals.
std::function<void()>& PendingPreparation()
{
    static std::function<void()> pending;
    return pending;
}

// Every installed file of `sub` gets a link of the same name in the user's `sub`, except the
// stylesheet, which is the user's own; a link whose page is no longer installed goes.
bool LinkFolder(const std::string& user, std::string_view sub)
{
    const std::string from = JoinPath(ProgramFolder(), sub);
    const std::string to = JoinPath(user, sub);
    if (!IsDirectory(to) && !CreateDirectories(to))
        return false;
    std::vector<std::string> names;
    if (ListDirectory(from, names, ListFilter::FilesOnly))
        for (const std::string& name : names)
            if (name != kStylesheet && !MakeSymbolicLink(JoinPath(from, name), JoinPath(to, name)))
                return false;
    std::vector<std::string> linked;
    if (ListDirectory(to, linked))
        for (const std::string& name : linked)
            if (name != kStylesheet && !PathExists(JoinPath(from, name)))
                RemoveFile(JoinPath(to, name));
    return true;
}

} // namespace

std::string GetHelpFolder()
{
    return JoinPath(ProgramFolder(), "help");
}

// Empty until the data folder is set. The functions below test for that first, since a path joined
// to an empty folder would point elsewhere.
std::string GetUserHelpFolder()
{
    const std::string data = GetDataFolderPath();
    return data.empty() ? std::string() : JoinPath(data, "Help");
}

// `mainTab` matters in mode 10 alone, where a value outside 0-3 gives an empty name. Modes without
// a page of their own give an empty name too.
std::string ViewHelpPageName(int viewMode, int mainTab)
{
    if (viewMode == 10) {
        static constexpr const char* kTabs[] = {"dsp_list.htm", "dsp_text.htm", "dsp_send.htm", "dsp_info.htm"};
        return mainTab >= 0 && mainTab < 4 ? kTabs[mainTab] : "";
    }
    if (viewMode == 11)
        return "dsp_NSend.htm";
    if (viewMode == 14)
        return "dsp_Winm.htm";
    return {};
}

// The frame addresses are relative, so the result works from a folder that has "help" below it;
// WriteHelpFrameSet stores it in the user's help folder for that reason. `pageName` is inserted as
// it is, without escaping.
std::string HelpFrameSetText(std::string_view pageName)
{
    // Appended piece by piece: clang 14 crashes on the literal inside one long + chain.
    std::string out = "<HTML>\r\n<HEAD>\r\n"
                      "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
                      "<TITLE>";
    // The title has to be Shift_JIS bytes, because the META line above declares that charset for
    // the whole page.
    out += "Brelvane Mailerヘルプ"_sjv;
    out += "</TITLE>\r\n</HEAD>\r\n"
           "<FRAMESET cols=\"198px,50%\" frameborder=\"0\" border=\"0\" framespacing=\"0\">\r\n"
           "<FRAME src=\"help/menu.htm\" name=\"menu\" noresize>\r\n"
           "<FRAME src=\"help/";
    out += pageName;
    out += "\" name=\"view\">\r\n</FRAMESET>\r\n</HTML>\r\n";
    return out;
}

std::string HelpStylesheetText(std::string_view face)
{
    // A stylesheet file holds rules only: a <STYLE> wrapper around them would make browsers
    // drop the first rule, and with it the user's font for the body text.
    const std::string f(face);
    // The face fills both %s places, BODY and TABLE. As the rules are a format string, a literal
    // percent sign added to them must be written as "%%".
    return Format("BODY{\r\n\tfont-size : 10pt;\r\n\tfont-family : \"%s\";\r\n}\r\n"
                  "TABLE{\r\n\tfont-size : 10pt;\r\n\tfont-family : \"%s\";\r\n}\r\n"
                  "p{\r\n\tmargin-left : 20px;\r\n\tmargin-right : 20px;\r\n}\r\n"
                  "H2{\r\n\tfont-size : 13pt;\r\n\tcolor : #191970;\r\n\tbackground-color : #b0c4de;\r\n"
                  "\tpadding : 3px 6px;\r\n\tborder-top : 2px solid #e6eef6;\r\n\tborder-left : 2px solid #e6eef6;\r\n"
                  "\tborder-bottom : 2px solid #6a86a8;\r\n\tborder-right : 2px solid #6a86a8;\r\n}\r\n"
                  "H3{\r\n\tfont-size : 11pt;\r\n\tcolor : #191970;\r\n\tbackground-color : #b0c4de;\r\n"
                  "\tpadding : 2px 6px;\r\n\tborder-top : 1px solid #e6eef6;\r\n\tborder-left : 1px solid #e6eef6;\r\n"
                  "\tborder-bottom : 1px solid #6a86a8;\r\n\tborder-right : 1px solid #6a86a8;\r\n}\r\n",
                  f.c_str(), f.c_str());
}

// Reads the face back from a stylesheet of the form HelpStylesheetText writes; the first match is
// the BODY rule. Without a closing quote the rest of the text is taken and then shortened. A
// missing or empty face gives the default at the end.
std::string HelpStylesheetFace(std::string_view css)
{
    const std::size_t at = SjisView(css).Find(kFaceKey);
    if (at != std::string_view::npos) {
        const std::size_t start = at + kFaceKey.size();
        const std::size_t end = css.find('"', start);
        std::string_view face = css.substr(start, end == std::string_view::npos ? css.npos : end - start);
        if (face.size() > kMaxFace) {
            // Cut on a character boundary: a lead byte never stays without its trail byte.
            std::size_t i = 0;
            while (i < face.size()) {
                const auto b = static_cast<unsigned char>(face[i]);
                const std::size_t w = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
                // With 31 single-byte characters followed by a double-byte one, i is 31 and 31 + 2
                // exceeds 32, so the face ends after 31 bytes.
                if (i + w > kMaxFace)
                    break;
                i += w;
            }
            face = face.substr(0, i);
        }
        if (!face.empty())
            return std::string(face);
    }
    return "HGSｺﾞｼｯｸE"_sj;
}

// Stops at the first failure and leaves the links already made. The two top pages are linked if
// they are installed; a missing one is no failure.
bool RefreshUserHelpFolder()
{
    const std::string user = GetUserHelpFolder();
    if (user.empty() || (!IsDirectory(user) && !CreateDirectories(user)))
        return false;
    if (!LinkFolder(user, "help") || !LinkFolder(user, "helpit"))
        return false;
    for (std::string_view page : {"help.htm", "helpit.htm"}) {
        const std::string installed = JoinPath(ProgramFolder(), page);
        if (FileExists(installed) && !MakeSymbolicLink(installed, JoinPath(user, page)))
            return false;
    }
    return true;
}

bool WriteUserHelpStylesheet(std::string_view face)
{
    const std::string user = GetUserHelpFolder();
    if (user.empty() || !CreateDirectories(JoinPath(user, "help")))
        return false;
    // The stylesheet is written before the links are refreshed, so the font is stored even when
    // linking fails. False therefore does not mean that the old font is still in place.
    if (!WriteFileAtomic(JoinPath(user, "help", kStylesheet), HelpStylesheetText(face)))
        return false;
    return RefreshUserHelpFolder();
}

// Stores the work without running it. A second call before the first use replaces the earlier
// function, and an empty function cancels it.
void PrepareUserHelpFolderLater(std::function<void()> prepare)
{
    PendingPreparation() = std::move(prepare);
}

// The exchange empties the holder before the function runs. A nested call from WriteHelpFrameSet
// or ResolveHelpFile then finds nothing pending and returns, so the work cannot recurse and runs
// once per registration.
void PrepareUserHelpFolder()
{
    // Taken first: what it runs may ask for a page itself.
    if (std::function<void()> prepare = std::exchange(PendingPreparation(), nullptr))
        prepare();
}

std::string WriteHelpFrameSet(std::string_view pageName)
{
    // Pending work comes first, so that the pages the frames point to are prepared before the
    // frame set is handed out.
    PrepareUserHelpFolder();
    const std::string user = GetUserHelpFolder();
    if (user.empty() || !CreateDirectories(user))
        return {};
    const std::string path = JoinPath(user, "helpf.htm");
    return WriteFileAtomic(path, HelpFrameSetText(pageName)) ? path : std::string();
}

std::string ResolveHelpFile(std::string_view relative, std::string* installed)
{
    PrepareUserHelpFolder();
    const std::string original = JoinPath(ProgramFolder(), relative);
    // Filled in before the existence test, so the caller has the expected path even when the
    // result is empty.
    if (installed)
        *installed = original;
    if (!FileExists(original))
        return {};
    const std::string user = GetUserHelpFolder();
    const std::string linked = user.empty() ? std::string() : JoinPath(user, relative);
    // The user's copy is preferred because the user's stylesheet lies in that folder. Without a
    // data folder, or when the link is missing, the installed page serves instead.
    return !linked.empty() && FileExists(linked) ? linked : original;
}

// The paths are relative, in the form ResolveHelpFile joins to the program folder and the user's
// help folder. An unknown page number gives an empty text.
std::string GetSettingsHelpPage(int page)
{
    switch (page) {
    case 0: return "help/set_server.htm";
    case 1: return "help/set_customd.htm";
    case 2: return "help/set_sign.htm";
    case 3: return "help/set_security.htm";
    case 4: return "help/set_remote.htm";
    case 5: return "help/set_signango.htm";
    case 6: return "helpit/set_itwon.htm";
    default: return {};
    }
}

} // namespace brl
