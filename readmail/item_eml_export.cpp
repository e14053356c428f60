// Items written as mail files.
#include "readmail/item_eml_export.h"

#include "core/sjis.h"
#include "mail/header_decode.h"
#include "mail/html_mime_builder.h"
#include "mail/server_slot.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "readmail/composed_send.h"
#include "send/recipient_mail.h"
#include "store/eml_files.h"
#include "store/mail_item_file.h"

namespace brl {

// Fits the stored item up as if it came from the compose window: file name, MIME body for HTML,
// server entry and list id. SendComposedMail then writes the mail to m_outputFile.
std::string ExportItemToEml(const std::string& itemPath, const std::string& folder, bool numbered,
                            const ServerTable& servers, int listId, std::string* error)
{
    // Gives the empty result of a failure and stores the reason when the caller passed a string
    // for it.
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return std::string();
    };
    CMailItem item;
    if (!ReadMailItemFile(itemPath, item))
        return fail("アイテムファイルを読み込めません"_sj);
    const std::string target = ItemEmlFileName(item.m_subject, folder, numbered);

    // An HTML body is turned into MIME text before the send routine sees it. Its pictures are
    // looked for in the item's own folder.
    if (IsHtml4Doctype(item.m_body)) {
        item.m_isHtml = 1;
        MimeBuildInput in;
        in.body = item.m_body;
        in.imageFolder = ItemFolderOf(itemPath);
        in.attachments = item.m_attachments;
        int ok = 1;
        SplitMimeText(BuildHtmlMimeMessage(in, ok), item.m_saveHeader, item.m_mimeBody);
    }

    std::string address, name;
    SplitNameAndAddress(item.m_from, address, name);
    // An item without a server name is matched by its sender address instead. If no slot fits,
    // env.server keeps its default values.
    const int slot = item.m_server.empty() ? FindServerSlot(servers, address, 0) : FindServerSlot(servers, item.m_server, 2);
    ComposeSendEnv env;
    if (slot >= 0 && slot < static_cast<int>(servers.size()))
        env.server = servers[static_cast<std::size_t>(slot)];
    item.m_serverIndex = slot;
    item.m_listId = listId;
    item.m_outputFile = target;
    int written = 0;
    const std::string result = SendComposedMail(env, item, written);
    // Success needs both the routine's flag and the file itself. Otherwise what was written so far
    // is removed.
    if (!written || !FileExists(target)) {
        RemoveFile(target);
        return fail(result.empty() ? "メールファイルを書き込めません"_sj : result);
    }
    return target;
}

} // namespace brl
