// printf-style formatting in the C locale.
#include "platform/format.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <locale.h>

namespace brl {
namespace {

// Switches the calling thread to the C locale for one formatting call, so a desktop
// locale never changes a decimal point inside a file format.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // Built once, on first use, and shared by every thread; it is never freed. If newlocale
        // fails it stays null, and formatting runs in the thread's current locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale)
            m_previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        // Null only when no switch took place; a thread without a locale of its own gets
        // LC_GLOBAL_LOCALE back from uselocale, which is not null.
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

void AppendFormatV(std::string& out, const char* fmt, va_list args)
{
    CLocaleScope scope;
    char buf[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets the copy and `args` stays fresh
    // for a second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof(buf), fmt, copy);
    va_end(copy);
    if (n < 0)
        return;
    // `n` leaves out the terminator: 511 bytes fit in `buf`, 512 would lose the last one and go
    // the long way.
    if (static_cast<size_t>(n) < sizeof(buf)) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    size_t old = out.size();
    // One byte extra for the terminator vsnprintf writes, cut off again below: with 10 bytes held
    // and n = 600, the size goes to 611, then 610.
    out.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data() + old, static_cast<size_t>(n) + 1, fmt, args);
    out.resize(old + static_cast<size_t>(n));
}

} // namespace

std::string FormatV(const char* fmt, va_list args)
{
    std::string out;
    AppendFormatV(out, fmt, args);
    return out;
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out;
    AppendFormatV(out, fmt, args);
    va_end(args);
    return out;
}

void AppendFormat(std::string& out, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    AppendFormatV(out, fmt, args);
    va_end(args);
}

void AppendDecimal(std::string& out, int n, int width)
{
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    // 7 with width 3 gets two zeros, "007"; 1234 stays whole, and -7 is not padded.
    if (n >= 0 && r.ptr - digits < width)
        out.append(static_cast<std::size_t>(width - (r.ptr - digits)), '0');
    out.append(digits, r.ptr);
}

} // namespace brl
