// The word search of the lists: the wildcard pattern of a search word, the search inside one
// stored mail or item file (its Cc, To or From, then its text line by line), and the search
// of many rows' files on several threads where the first hit in row order wins.
#pragma once

#include "app/mail_folder_import.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

// A parsed search word. Without `exact` ASCII letters match either case.
struct SearchPattern {
    std::string word;   // with its '*' wildcards
    int flags = 0;
    std::size_t part1 = 0;
    std::size_t part2 = 0;
    bool exact = false;

    // True when the text matches; `position` gets the byte offset of the match.
    bool Matches(std::string_view text, int* position = nullptr) const;
};

// "*word*" for a contains search, the word itself otherwise. False for a word the wildcard
// rules refuse ("**", or a second '*' inside).
bool MakeSearchPattern(std::string_view word, bool contains, bool exact, SearchPattern& out);

// The first cell that holds the word, -1 for none: `equals` compares whole cells with the
// word (ASCII case ignored unless the pattern is exact), else the pattern is matched.
int FindMatchingCell(const std::vector<std::string>& cells, const SearchPattern& pattern, std::string_view word,
                     bool equals);

// Where a word was found in a file.
inline constexpr int kHitInCc = -1;
inline constexpr int kHitInTo = -2;
inline constexpr int kHitInFrom = -3;
struct FileHit {
    int line = 0;     // line of the text from 0, or kHitInCc / kHitInTo / kHitInFrom
    int offset = -1;  // byte offset of the match inside the line (-1 for a header)
};

// The text searched line by line: CR dropped, LF ends a line, the last line also without one.
bool SearchTextLines(std::string_view text, const SearchPattern& pattern, FileHit& hit);

// Searches one file: a stored mail (`outboxListId` 0) through the parser, its Cc, then To,
// then the mail's text; an item file (1033, 1034, 1038) through `readItem`, its Cc, then From,
// then the body or, when the item forwards a stored mail that exists, that mail's text. A file
// that is gone or cannot be read is not a hit. Nothing is written (attachments stay unsaved).
bool SearchItemFile(const std::string& path, const SearchPattern& pattern, int outboxListId,
                    const ItemFileReader& readItem, FileHit& hit);

// The text the search reads of a stored mail: its parse with the text parts decoded as they
// stand, the line breaks of text made of HTML kept as "<br>" (the lines the preview marks) and
// its character references read as the page shows them. False when it cannot be read.
bool ParseMailSearchText(const std::string& path, CMailEntry& entry, std::string& text);

// The search of a stored mail by its parse alone, its bytes unchecked: its Cc, then To, then its
// text. SearchItemFile skips it for a mail MailMayHoldWord rules out.
bool SearchParsedMail(const std::string& path, const SearchPattern& pattern, FileHit& hit);

// Whether the parse of a mail's bytes could show the word (RawWordFilter): false only when no
// form of it stands in the bytes outside HTML, in a decoded base64 or quoted-printable text, in
// a line the parse decodes as header text, or in the text HTML or flowed lines make (character
// references read), and no part is a nested mail or in a set the check cannot follow. The
// search skips the parse of such a mail. The texts the check decodes take about `scratchBytes`
// at most: a mail that needs more is answered true.
bool MailMayHoldWord(std::string_view raw, const SearchPattern& pattern, std::size_t scratchBytes = SIZE_MAX);

// A mail larger than this is checked read in pieces of `kMailPieceBytes`, holding at most this of
// it: a mail is large by its attachments, whose bodies the check leaves out. A piece is small
// enough for the room of each large mail to come again from the memory its thread's heap already
// has: a room of 1 MB was mapped anew for each, and its 256 pages faulted in one by one made the
// reading of such a mail three to four times as costly.
inline constexpr std::size_t kLargeMailBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMailPieceBytes = std::size_t{128} << 10;

// MailMayHoldWord of a mail file read in pieces of `pieceBytes`: the base64 bodies of its
// attachments are looked through for the word's bytes piece by piece and left out, and the rest
// is checked, holding `keptBytes` of it at most (AttachmentlessMail). A mail whose rest is
// larger, or whose attachments hold the word's bytes, is answered true; one that cannot be read
// false.
bool MailFileMayHoldWord(const std::string& path, const SearchPattern& pattern, std::size_t pieceBytes = kMailPieceBytes,
                         std::size_t keptBytes = kLargeMailBytes);

// One row whose file is searched.
struct RowFile {
    int row = 0;
    std::string path;
    int outboxListId = 0;   // 0: a stored mail
};

struct RowFilesResult {
    int index = -1;   // into the searched rows; -1: no hit
    FileHit hit;
    bool cancelled = false;
};

// What a search of many files may hold at once of the stored mails it reads, checks and
// parses, counted by their sizes: a machine of 4 GB bears it beside the program.
inline constexpr std::uint64_t kSearchBytesInFlight = std::uint64_t{384} << 20;

// Searches the files on `threads` workers (at least one). Every file before the returned hit
// was searched without a hit, so the hit is the first in row order. `done`, when given,
// counts the files finished; `cancel` stops the search early. The mails in work at once hold
// about `bytesInFlight` at most; a larger one is searched alone.
RowFilesResult SearchRowFiles(const std::vector<RowFile>& files, const SearchPattern& pattern,
                              const ItemFileReader& readItem, const std::atomic<bool>& cancel,
                              std::atomic<int>* done, int threads,
                              std::uint64_t bytesInFlight = kSearchBytesInFlight);

// The threads a search of many files uses.
int SearchThreadCount();

} // namespace brl
