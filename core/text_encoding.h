// The one rule by which the program tells what encoding a text file is in (a byte-order mark,
// UTF-8, EUC-JP or Shift-JIS), and the reading of such a file into the internal Shift-JIS
// text and its writing back in the encoding it was read in.
#pragma once

#include "core/charset.h"
#include "platform/codec_jis.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

enum class TextEncoding { Cp932, Utf8, Utf8Bom, EucJp };

// Valid UTF-8 holding characters beyond ASCII that is no Shift-JIS text: it holds a character
// of three or more bytes, or its bytes are no whole CP932 text. (Two-byte UTF-8 alone reads as
// CP932 half-width katakana or kanji as well, and is then taken for CP932.)
bool IsUtf8RatherThanCp932(std::string_view bytes);
// Valid UTF-8 holding characters beyond ASCII, of any length. Where UTF-8 is the form the text
// is meant to have (a mail header, RFC 6532), this alone makes it UTF-8.
bool IsNonAsciiUtf8(std::string_view bytes);
// Well-formed EUC-JP holding characters beyond ASCII that is no Shift-JIS text: its bytes are
// no whole CP932 text, or hiragana and katakana are a quarter of its characters (as in Japanese
// prose; read as CP932 those would be runs of the half-width marks "､" and "･"), or its reading
// is the more plausible Japanese text of the two (kanji that CP932 would read as half-width
// katakana with two-byte characters between them and marks where katakana text has none; where
// every byte past ASCII is a half-width kana letter in CP932, the likelier of the half-width
// reading and the kanji by counts of names' readings and of words).
bool IsEucJpRatherThanCp932(std::string_view bytes);
// How likely the bytes past ASCII of `bytes` (CP932, each one of A1-DF) are as words in
// half-width katakana: each run of them weighed from its start to its end by how likely each
// kana follows the one in front in readings and katakana words (counted from a dictionary),
// the punctuation ｡｢｣､･ by hand. The natural log of the likelihood in quarter units (0 for
// ASCII alone; a two-kana word weighs about -40).
long HalfWidthKanaLikelihood(std::string_view bytes);
// Whether JIS X 0208 row `row` (1-94) holds codes that are no character of EUC-JP as the
// reading takes it (EucJpDefinedCodes); a text with no two-byte code in such a row holds none.
bool EucJpRowHasUndefinedCodes(unsigned row);
// A UTF-8 byte-order mark decides at once; then UTF-8 (also UTF-8 of three-byte characters
// with a defect here and there: a stray byte, a character cut at the end, an overlong form,
// at most one among sixteen characters), then EUC-JP; else Shift-JIS.
TextEncoding DetectTextEncoding(std::string_view bytes);
// "UTF-8", "EUC-JP" or "Shift-JIS", for messages.
const char* TextEncodingName(TextEncoding encoding);

// What stands in the converted text for a character CP932 lacks.
enum class StandIn {
    Question,     // '?'
    Geta,         // 〓 (CP932 0x81AC), which the reading can put back when the text is written
    CharRef,      // "&#<decimal>;", for HTML, which loses nothing
};

// Converts `text` (the file's bytes, a byte-order mark included) from `encoding` to CP932 in
// place. Every character CP932 lacks, and every byte that begins no character, is listed in
// `unmapped` with its offset in the result, where its stand-in begins.
void DecodeTextInPlace(std::string& text, TextEncoding encoding, StandIn standIn,
                       std::vector<UnmappedCharacter>& unmapped);

// Reads the file at `path` whole into `text` as CP932, by the rule of DetectTextEncoding and
// DecodeTextInPlace (the result is the same as theirs on the file read whole), and tells the
// encoding found; a file the program wrote and that is as it left it is read in the encoding
// it was written in (TextFileEncoding). A UTF-8 file is decoded as it is read, so that the memory the reading takes
// is that of the result alone; any other file is read whole and then decoded. False when the
// file cannot be read. `pieceBytes` is the size of the pieces a UTF-8 file is read in.
bool ReadTextFileDecoded(std::string_view path, std::string& text, TextEncoding& encoding, StandIn standIn,
                         std::vector<UnmappedCharacter>& unmapped, std::size_t pieceBytes = 256 * 1024);

// How a text file was read, kept so that it can be written back the same way.
struct TextFileReading {
    TextEncoding encoding = TextEncoding::Cp932;
    StandIn standIn = StandIn::Geta;
    // The characters CP932 lacks, in order; offsets into the text as read.
    std::vector<UnmappedCharacter> unmapped;
    // The 〓 of the text as read (the file's own and the stand-ins), and for each entry of
    // `unmapped` with a 〓 stand-in its place among them.
    std::size_t getaCount = 0;
    std::vector<std::size_t> standInPlaces;
    // Every line of the file ended in LF alone; the text is written back so.
    bool lfLineEnds = false;
    // Which of 〜 − ‖ — ¢ £ ¬ the file wrote in their JIS forms (Cp932ToUtf8): UTF-8 that
    // holds them so, and EUC-JP. Written back so, and so sent as UTF-8.
    unsigned jisForms = 0;
    // A UTF-8 file that holds both forms of one of them: the form of each occurrence of the
    // seven (JisFormsOfUtf8) in `jisFormsText`, the text as read or as last written.
    JisFormsEach jisFormsEach;
    std::string jisFormsText;
};

// The bytes as CP932 text by DetectTextEncoding, characters CP932 lacks as `standIn`.
std::string ReadTextFileBytes(std::string bytes, TextFileReading& reading, StandIn standIn = StandIn::Geta);
// The bytes of the file at `path` as CP932 text, characters CP932 lacks as `standIn`: in the
// encoding the program wrote the file in while it is as the program left it (TextFileEncoding),
// else by DetectTextEncoding.
std::string ReadTextFileBytes(std::string_view path, std::string bytes, TextFileReading& reading,
                              StandIn standIn = StandIn::Geta);
// The same for bytes whose encoding is already known.
std::string ReadTextFileBytesAs(std::string bytes, TextEncoding encoding, TextFileReading& reading,
                                StandIn standIn = StandIn::Geta);

// The 〓 stand-ins the text still holds: its 〓 beyond the file's own.
std::size_t StandInsLeft(std::string_view text, const TextFileReading& reading);

// The bytes that write `text` back in the encoding it was read in. While the text holds as many
// 〓 as it was read with, each stand-in becomes its character again (UTF-8 only); `lost`, when
// given, receives how many stand-ins are written as 〓 instead. In UTF-8, character references
// of the characters a reading put in as references become those characters again. UTF-8 that would no longer read
// as UTF-8 (non-ASCII text of two-byte characters only) gets a byte-order mark.
// A text read from a file of LF lines is written with LF lines.
std::string TextFileBytes(std::string_view text, const TextFileReading& reading, std::size_t* lost = nullptr);

// `text` (CP932) in the encoding of `reading`, as a piece of a file: no byte-order mark, no
// stand-in put back, line breaks as they stand.
std::string EncodeTextAs(std::string_view text, const TextFileReading& reading);
// Whether UTF-8 text needs a byte-order mark to read as UTF-8 again (its characters beyond
// ASCII are two-byte ones that read as Shift-JIS as well).
bool NeedsUtf8Mark(std::string_view utf8);

// The form of each of 〜 − ‖ — ¢ £ ¬ in `text`, the text of the reading or that text changed
// (JisFormsEachAfterEdit); empty where the reading's `jisForms` tell every form.
JisFormsEach JisFormsEachOf(std::string_view text, const TextFileReading& reading);

// The reading as it stands once `text` was written with TextFileBytes: when its 〓 are no
// longer those it was read with, the file holds them as 〓 now, and nothing stands in; the
// forms of 〜 − ‖ — ¢ £ ¬ are those written.
void NoteTextWritten(TextFileReading& reading, std::string_view text);

// The UTF-8 form of the code point `cp`, appended to `out`.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace brl
