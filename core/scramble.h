// Stored form of passwords in settings files, and the byte scrambling of stored mail files
// marked scrambled. Neither is encryption: they keep data from being read at a glance.
#pragma once

#include <string>
#include <string_view>

// scramble = 1: the stored form (prefix, the bytes reversed, suffix) of `text`;
// scramble = 0: the plain form of a stored text. A stored text without the prefix is taken
// as plain and returned unchanged. Empty gives empty.
std::string ScramblePassword(std::string_view text, int scramble);

// Scrambles or unscrambles in place; the same call does both. Every byte becomes its
// complement and CR LF pairs stay, so line structure remains visible. Byte sequences whose
// complement would be read back differently (0x00, 0xFF, the pair 0xF2 0xF5) are written
// in a form that comes back exactly; every byte sequence round-trips.
void ScrambleText(std::string& buf);
void ScrambleTextInPlace(std::string& buf);
void ScrambleStringText(std::string& text);
void ScrambleStringText2(std::string& text);
