// Runs part of a test in a given C library locale (the language and encoding of the system's
// own messages), ja_JP.UTF-8 included where the machine has not generated it.
#pragma once

#include <string>

namespace brl::test {

// Switches the whole process (setlocale LC_ALL) to `name` while alive and back afterwards.
// "ja_JP.UTF-8" is built with localedef into a private folder when the system lacks it.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    // False when the locale could not be had; the process's locale is then unchanged.
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
    bool m_ownPath = false;   // LOCPATH set for the built locale
};

} // namespace brl::test
