// The folder customisation dialog's colour texts and its rename.
#include "project/folder_customise.h"

#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"

#include <cctype>

namespace brl {

// Backs a folder's colour choice and its renaming with plain functions that need no window. The
// two swatch tables pair button ids with fixed colours, while the text functions turn a colour
// into its hexadecimal form and back or read a single decimal component. The rename stands apart:
// it goes through the name checks in order, returns at the first that settles the matter, and
// changes the disk only after they have passed.
const std::array<ColorSwatch, 10> kBackgroundSwatches = {{
    {1132, 0xFCE7F5}, {1133, 0xDFF1CC}, {1134, 0xFEEBD7}, {1118, 0x7FDBFE}, {1116, 0xC6E1F9},
    {1119, 0x88E5C7}, {1120, 0xFFCBCB}, {1121, 0xEBEBEB}, {1122, 0xF0FFFF}, {1123, 0xFFFFFF},
}};

const std::array<ColorSwatch, 5> kTextSwatches = {{
    {1135, 0x000000}, {1136, 0x8B4548}, {1137, 0x000080}, {1139, 0x008000}, {1140, 0x808080},
}};

std::string FormatHexColor(ColorRef color)
{
    return Format("%02x%02x%02x", RedOf(color), GreenOf(color), BlueOf(color));
}

bool ParseHexColor(std::string_view text, ColorRef& color)
{
    if (text.size() != 6)
        return false;
    // The cast matters because typed text may hold CP932 bytes, which are negative where plain
    // char is signed, and isxdigit is undefined for such values.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    color = MakeRgb(HexPairToByte(text.substr(0, 2)), HexPairToByte(text.substr(2, 2)), HexPairToByte(text.substr(4, 2)));
    return true;
}

bool ParseColorComponent(std::string_view text, int& component)
{
    if (text.empty())
        return false;
    int value = 0;
    // "12a" fails at the letter with `component` untouched, since the running value is stored only
    // after the last digit.
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    component = value % 256;
    return true;
}

FolderRenameResult CheckAndRenameFolder(const FolderRenameRequest& request)
{
    FolderRenameResult result;
    const std::string& name = request.newName;
    if (name.empty()) {
        result.message = "プロジェクト名を設定して下さい"_sj;
        return result;
    }
    // newPath stays empty on this way out, so a caller has to look at `renamed` before using it.
    if (name == request.folderName) {
        result.ok = true;
        return result;
    }
    if (const char bad = FindInvalidFileNameChar(name); bad != 0) {
        result.message = Format("フォルダ名として使用できない文字が含まれています\n\n%c"_sj, bad);
        return result;
    }
    // Names that would leave the parent folder are refused as well.
    if (name == "." || name == ".." || name.find_first_of("\r\n\t") != std::string::npos) {
        result.message = Format("フォルダ名として使用できない文字が含まれています\n\n%s"_sj, name.c_str());
        return result;
    }
    const std::string parent = ParentPath(request.folderPath);
    const std::string newPath = JoinPath(parent, name);
    const std::string oldPath = JoinPath(parent, request.folderName);
    // Renaming "abc" to "ABC" skips the existence test: on a file system that ignores case the
    // test would find the folder itself.
    if (CompareTextNoCase(name, request.folderName) != 0 && IsDirectory(newPath)) {
        result.message = "このフォルダは既に存在します"_sj;
        return result;
    }
    const int renamed = CListSlotTable::IsSlotId(request.listId) ? RenameProjectFolder(oldPath, newPath)
                                                                  : RenameMailFolder(oldPath, newPath, request.mailRoot);
    if (!renamed) {
        result.message = "フォルダ名の変更に失敗しました"_sj;
        return result;
    }
    result.ok = true;
    result.renamed = true;
    result.newPath = newPath;
    return result;
}

} // namespace brl
