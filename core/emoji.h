// Code forms of the carriers' emoji, their pictures in the program's Emoji folder, and the
// replacement of carrier emoji characters by pictures for previews.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// au: Shift-JIS form (0xF340-0xF7FC) to mail form (0xEB40-0xEEFC) and back.
int AuEmojiSjisToMailCode(int code);
int AuEmojiMailCodeToSjis(int code);

// SoftBank web code (four hex digits: page letter byte, cell byte) to its Unicode
// private-use character (0xE001-0xE53E).
int SoftbankWebcodeToUnicode(std::string_view hex);

// The emoji at the start of `p` (a Shift-JIS text), else 0. DoCoMo: the Shift-JIS code;
// au: the Shift-JIS form of a mail-form code; SoftBank: the Unicode character.
int DocomoEmojiCodeAt(std::string_view p);
int AuEmojiCodeAt(std::string_view p);
int SoftbankEmojiUnicodeAt(std::string_view p);

// "<IMG src=\"path\" border=\"0\" align=\"middle\">" of the emoji's picture; carriers 1 and 2
// name it by the code ("f89f.gif"), carrier 4 by page letter and cell (high and low byte of
// `code`, "G6a.gif"). Empty for any other carrier.
std::string FormatEmojiImageTag(int code, int carrier);

// The picture file of an emoji: the file in the Emoji folder whose name matches without
// regard to case, else the path as formatted.
std::string GetEmojiPicturePath(int code, int carrier);

std::string ReplaceDocomoEmojiWithImages(std::string_view text);
std::string ReplaceAuEmojiWithImages(std::string_view text);
std::string ReplaceSoftbankEmojiWithImages(std::string_view text);

// Matches of "<EM " (plain) or of "&lt;EM " and "<IMG" (html).
int CountEmojiTags(std::string_view text, bool html);

namespace brl {

// CP932 keeps the Unicode private-use area U+E000-U+E757 in its user-defined rows
// 0xF040-0xF9FC. Returns the Shift-JIS pair (0 when outside) and its inverse (0 when the
// pair is not in those rows).
int PrivateUseToSjis(int unicode);
int SjisToPrivateUse(int sjis);

} // namespace brl
