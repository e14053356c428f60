// The system's error texts as the program's own text: whole, in the locale's language, read
// from the locale's encoding.
#include "platform/system_text.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "tests/support/locale_env.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace brl {
namespace {

// Checks how errno values become messages: the bare reason, a file name with its reason, and a
// save message completed with the path and reason. Each test puts a locale in force and stops if
// that fails, since the language and encoding of the reasons follow the locale. The last test
// feeds text straight to the conversion that such reasons need, with characters CP932 lacks.
TEST(SystemText, ErrorTextsReadWholeInTheLocalesLanguage)
{
    const struct {
        int error;
        const char* japanese;
        const char* plain;
    } cases[] = {
        {EROFS, "読み込み専用ファイルシステムです", "Read-only file system"},
        {ENOSPC, "デバイスに空き領域がありません", "No space left on device"},
        {ENOENT, "そのようなファイルやディレクトリはありません", "No such file or directory"},
        {EACCES, "許可がありません", "Permission denied"},
        {EIO, "入力/出力エラーです", "Input/output error"},
    };
    for (const char* name : {"ja_JP.UTF-8", "C"}) {
        test::ScopedLocale locale(name);
        ASSERT_TRUE(locale.Active()) << name;
        // The first letter tells the two locale names apart: "ja_JP.UTF-8" takes the Japanese
        // column, "C" the English one.
        const bool japanese = name[0] == 'j';
        for (const auto& c : cases) {
            // The table holds UTF-8 from this source, but ErrnoText returns CP932, so the expected
            // text is converted before comparing.
            const std::string expected = Utf8ToCp932(japanese ? c.japanese : c.plain);
            EXPECT_EQ(ErrnoText(c.error), expected) << name << " " << c.error;
            // The file layer's text for a message names the file, then the reason.
            EXPECT_EQ(FileErrorText("/data/send.txt", c.error), "/data/send.txt\n" + expected) << name;
        }
    }
}

// A save's failure message names the file once, then the reason.
TEST(SystemText, SaveFailureMessagesNameTheFileOnceThenTheReason)
{
    test::ScopedLocale locale("ja_JP.UTF-8");
    ASSERT_TRUE(locale.Active());
    const std::string reason = "デバイスに空き領域がありません"_sj;
    // The path is added unless the message already holds it in full. In the last row "/d/Timer" is
    // just the start of "/d/Timer/Timer0000.txt", so the file still gets its own line.
    const struct {
        const char* name;
        std::string message;
        std::string path;
        std::string expected;
    } cases[] = {
        {"file not named", "設定の保存に失敗しました"_sj, "/d/Ini.txt", "設定の保存に失敗しました\n/d/Ini.txt\n"_sj + reason},
        {"file named", "メモの保存に失敗しました: /d/memo000.txt"_sj, "/d/memo000.txt",
         "メモの保存に失敗しました: /d/memo000.txt\n"_sj + reason},
        {"file named first", "/d/Mail.txt の書き込みに失敗しました"_sj, "/d/Mail.txt",
         "/d/Mail.txt の書き込みに失敗しました\n"_sj + reason},
        {"only the folder named", "予約情報を保存できませんでした。\n/d/Timer"_sj, "/d/Timer/Timer0000.txt",
         "予約情報を保存できませんでした。\n/d/Timer\n/d/Timer/Timer0000.txt\n"_sj + reason},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFailureText(c.message, c.path, ENOSPC), c.expected) << c.name;
}

TEST(SystemText, CharactersTheProgramCannotHoldStayReadable)
{
    for (const char* name : {"C.UTF-8", "ja_JP.UTF-8"}) {
        test::ScopedLocale locale(name);
        ASSERT_TRUE(locale.Active()) << name;
        // An accented letter falls back to its base letter, so "ungültig" becomes "ungultig",
        // while ß and the snowman have no such form and become "?". Both locales use UTF-8,
        // matching the input bytes, and the result must not depend on their language.
        EXPECT_EQ(LocaleTextToCp932("Das Argument ist ungültig: Größe ☃ 読み込み"),
                  std::string("Das Argument ist ungultig: Gro?e ? ") + "読み込み"_sj)
            << name;
    }
}

} // namespace
} // namespace brl
