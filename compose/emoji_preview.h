// The pages of the carrier emoji preview: subject and body of the current mail merged for a
// placeholder recipient of each carrier, its emoji shown as that carrier's pictures, and a
// page for an address of no carrier. Nothing is sent to the placeholder recipients.
#pragma once

#include "compose/merge_context.h"
#include "compose/send_job.h"

#include <array>
#include <string>
#include <string_view>

namespace brl {

// The pages in the order of the preview's tabs.
inline constexpr int kPreviewDocomo = 0;
inline constexpr int kPreviewAu = 1;
inline constexpr int kPreviewSoftbank = 2;
inline constexpr int kPreviewOther = 3;
inline constexpr int kPreviewPages = 4;

// Addresses in each carrier's mobile mail domain, so that the merge converts each emoji tag for
// that carrier; empty for the page of other addresses.
std::string_view CarrierPreviewAddress(int page);
// "HtmlDocomo.htm", "HtmlAu.htm", "HtmlSB.htm", "HtmlOther.htm".
std::string_view CarrierPreviewFileName(int page);

struct CarrierPreview {
    std::array<std::string, kPreviewPages> pages;
    std::string sender;   // the sender name, else the sender address
    int emojiCount = 0;   // emoji tags in subject and body
};

// `job` holds the sender, subject, body and the recipient whose other fields the merge uses;
// `bodyKind` 0 is a text body, any other an HTML body (its source in job.m_body).
CarrierPreview BuildCarrierPreview(const CSendJob& job, int bodyKind, MergeContext& ctx, std::string_view fontFace,
                                   int points);

// Writes the pages into the temporary folder; a page that cannot be written is skipped.
// Returns the paths in tab order (empty for a page not written).
std::array<std::string, kPreviewPages> WriteCarrierPreviewPages(const CarrierPreview& preview);

} // namespace brl
