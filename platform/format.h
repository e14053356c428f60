// printf-style formatting into std::string, byte-exact for CP932 texts ("%d 件"_sj).
// Numbers are always formatted as in the C locale, whatever the desktop's locale is.
#pragma once

#include <cstdarg>
#include <string>

namespace brl {

// Formats like snprintf and returns the result. %s copies bytes; a precision counts bytes.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Appends the formatted text to `out`.
void AppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Appends `n` in decimal as "%d" gives it, without printf, for the texts made once per mail
// of a send. With `width`, zeros go before the digits of a number >= 0 up to that many, as
// "%0<width>d" puts them.
void AppendDecimal(std::string& out, int n, int width = 0);

// The va_list form of Format.
std::string FormatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace brl
