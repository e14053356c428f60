// Attachments as the save dialog lists, opens and copies them.
#include "store/attachment_files.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "platform/fs.h"
#include "platform/paths.h"

#include <algorithm>

namespace brl {

// Turns an attachment field into rows, tells vCards by extension and copies attachments out; a
// field "a|b||c" gives c, b, a.
std::vector<std::string> AttachmentRows(std::string_view field)
{
    std::vector<std::string> rows = SplitSjisFields(field, '|', EmptyField::Skip);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

bool IsVcardAttachment(std::string_view path)
{
    // Only the first three letters count, so "vcfx" passes too.
    return MatchPrefixNoCase(GetExtensionFromPath(path), "vcf") == 3;
}

bool SaveAttachmentCopy(const std::string& source, const std::string& target)
{
    if (!CopyFileWithConfirm(source, target, true))
        return false;
    // Reached only after a successful copy, so a refused one leaves the existing target's mode
    // alone.
    ClearExecuteBits(target);
    return true;
}

} // namespace brl
