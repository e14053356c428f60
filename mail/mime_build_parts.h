// Pieces of a multipart body that the text and the HTML mail builders put together alike:
// boundaries, the preamble, the signed-text sink, attachment parts and the detached signature.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "mail/merge_hooks.h"
#include "mail/text_mime_builder.h"

namespace brl {

inline constexpr char kMultipartPreamble[] = "This is a multi-part message in MIME format.\r\n\r\n";

// "----=_NextPart_" and the two numbers in eight digits each.
std::string FormatMimeBoundary(int a, int b);

// Appends to the body and, when signing, to the text to be signed as well.
struct SignedSink {
    std::string& body;
    std::string* signedText;
    void operator+=(std::string_view text)
    {
        body += text;
        if (signedText)
            *signedText += text;
    }
};

// Tells the build's caller, when it listens, what made the build report an error.
inline void NoteBuildProblem(const MimeBuildHooks& hooks, std::string text)
{
    if (hooks.problems)
        hooks.problems->NoteProblem(std::move(text));
}

// One part per attachment of `in` ("|"-separated paths, keywords merged), each after CR LF and
// the `boundary` delimiter. A missing or unreadable file is left out, clears `ok` and calls
// `failed`: it never goes out empty or cut short.
void AppendAttachmentParts(const MimeBuildInput& in, const std::string& boundary, SignedSink& out, int& ok,
                           const std::function<void()>& failed);

// The detached signature of `signedText` without its final CR LF; micalg "sha-256" unless the
// signer names another. `ok` is cleared when there is no signer or it fails.
MimeSignature SignMimeEntity(const MimeBuildInput& in, std::string_view signedText, int& ok);

// The Content-Type lines of the top header of a signed mail.
std::string SignedContentTypeLines(const std::string& micalg, const std::string& boundary);

} // namespace brl
