// One input through the stored-mail parser (every pass its callers use), the header
// decoder, the name splitter and the part-header reader. The fuzz target and the corpus
// replay of the ordinary test run share it.
#pragma once

#include "mail/header_decode.h"
#include "mail/stored_mail.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brl::fuzz {

inline void RunStoredMailInput(std::string_view input, const std::string& attachmentFolder)
{
    StoredMailWindow window;
    for (int flags : {0x20, 0x60, 0x82, 0x1B, 0x2020, 0x1080, 0x4000 | 0x8000 | 0x20}) {
        CMailEntry entry;
        entry.m_flags = kMailPathIsText;
        StoredMailRequest request;
        request.flags = flags;
        request.mailPath = std::string(input);
        request.attachmentFolder = attachmentFolder;
        request.window = &window;
        std::string output;
        ParseStoredMail(request, entry, output);
    }
    const std::string_view head = input.substr(0, 4096);
    std::string decoded;
    DecodeHeaderText(head, decoded, 0);
    DecodeHeaderText(head, decoded, 1);
    std::string address, name;
    SplitNameAndAddress(head, address, name);

    CMailEntry entry;
    CMailParseState state;
    state.Entry = &entry;
    state.AttachmentFolder = attachmentFolder;
    ParsePartHeaderLine(state, 0);
    state.CurrentLine = std::string(head);
    ParsePartHeaderLine(state, 1);
    ParsePartHeaderLine(state, 2);
}

} // namespace brl::fuzz
