// Which received files the desktop would run rather than show: by extension (also behind
// trailing blanks and dots), by execute bit and by content (scripts, ELF and PE programs,
// desktop entries without their extension).
#include "mail/runnable_attachment.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(RunnableAttachment, KnownByNameExecuteBitAndContent)
{
    test::TempHome home;
    struct Case {
        const char* name;
        const char* bytes;
        bool executable;
        bool runnable;
    };
    const Case cases[] = {
        {"photo.jpg", "\xFF\xD8", false, false}, {"notes.txt", "text", false, false},
        {"setup.EXE", "MZ", false, true},        {"run.bat", "@echo", false, true},
        {"app.desktop", "[Desktop Entry]", false, true}, {"script", "#!/bin/sh\n", false, true},
        {"tool", "\x7f" "ELF", true, true},      {"Readme.PY", "print()", false, true},
        // What the desktop runs although the extension says nothing or hides behind blanks and dots.
        {"run.desktop ", "[Desktop Entry]", false, true}, {"x.exe.", "MZ", false, true},
        {"invoice.desktop. .", "text", false, true},       {"invoice", "[Desktop Entry]\nExec=xterm\n", false, true},
        {"notes", "# shown\n[Desktop Entry]\nExec=xterm\n", false, true},
        {"program", "\x7f" "ELF\x02\x01", false, true}, {"setup", "MZ\x90\x00", false, true},
        {"tool.sh.txt", "echo", false, false},             {"readme", "plain [Desktop Entry] words", false, false},
        {"report.pdf ", "%PDF", false, false},
    };
    for (const Case& c : cases) {
        const std::string path = JoinPath(home.Root(), c.name);
        test::WriteFileBytes(path, c.bytes);
        if (c.executable) {
            ASSERT_TRUE(SetFileMode(path, 0755));
        }
        EXPECT_EQ(IsRunnableAttachment(path), c.runnable) << c.name;
    }
}

} // namespace
} // namespace brl
