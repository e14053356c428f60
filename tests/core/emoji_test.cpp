// Emoji code forms, pictures and their replacement in previews.
#include "core/emoji.h"

#include "core/carrier.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Points the program folder somewhere else for one test.
class ScopedResDir {
public:
    explicit ScopedResDir(const std::string& dir)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may not survive a change to the environment.
        if (const char* old = std::getenv("BRELVANE_RES_DIR"))
            m_old = old;
        setenv("BRELVANE_RES_DIR", dir.c_str(), 1);
    }
    ~ScopedResDir()
    {
        // An empty m_old means the variable was not set at all, so it is removed again instead of
        // being left behind as an empty string.
        if (m_old)
            setenv("BRELVANE_RES_DIR", m_old->c_str(), 1);
        else
            unsetenv("BRELVANE_RES_DIR");
    }

private:
    std::optional<std::string> m_old;
};

TEST(EmojiTest, AuCodeForms)
{
    // Lead bytes F6 and F7 move down by 0x0B00 (0xF660 to 0xEB60), but F3 and F4 by only 0x0600
    // (0xF340 to 0xED40), so one offset cannot serve both ranges.
    EXPECT_EQ(AuEmojiSjisToMailCode(0xF660), 0xEB60);
    EXPECT_EQ(AuEmojiSjisToMailCode(0xF7FC), 0xECFC);
    EXPECT_EQ(AuEmojiSjisToMailCode(0xF340), 0xED40);
    EXPECT_EQ(AuEmojiSjisToMailCode(0xF4FC), 0xEEFC);
    for (int code : {0xF340, 0xF3FC, 0xF440, 0xF4FC, 0xF640, 0xF6EC, 0xF740, 0xF7FC})
        EXPECT_EQ(AuEmojiMailCodeToSjis(AuEmojiSjisToMailCode(code)), code) << std::hex << code;
}

TEST(EmojiTest, SoftbankWebCodes)
{
    // The second byte loses 0x20, and the first picks the Unicode page in no numeric order: 47
    // gives E0, 45 E1, 50 E4, 51 E5. So 476a becomes page E0 with 6A - 20 = 4A.
    EXPECT_EQ(SoftbankWebcodeToUnicode("476a"), 0xE04A);
    EXPECT_EQ(SoftbankWebcodeToUnicode("504e"), 0xE42E);
    EXPECT_EQ(SoftbankWebcodeToUnicode("4530"), 0xE110);
    EXPECT_EQ(SoftbankWebcodeToUnicode("5121"), 0xE501);
}

TEST(EmojiTest, PrivateUseRowsMatchTheSystemCodec)
{
    // The range holds 1880 characters: ten lead bytes, F0 to F9, with 188 trail bytes each. The
    // codec serves as the reference for both directions of the arithmetic.
    for (int u = 0xE000; u <= 0xE757; ++u) {
        const std::u16string text(1, static_cast<char16_t>(u));
        const std::string sjis = brl::Utf16ToCp932(text);
        ASSERT_EQ(sjis.size(), 2u) << std::hex << u;
        // Without the casts a signed char would turn a lead byte such as F0 negative and spoil the
        // combined code.
        const int code = (static_cast<unsigned char>(sjis[0]) << 8) | static_cast<unsigned char>(sjis[1]);
        ASSERT_EQ(brl::PrivateUseToSjis(u), code) << std::hex << u;
        ASSERT_EQ(brl::SjisToPrivateUse(code), u) << std::hex << u;
    }
    EXPECT_EQ(brl::PrivateUseToSjis(0xE758), 0);
    EXPECT_EQ(brl::SjisToPrivateUse(0x82A0), 0);
}

TEST(EmojiTest, CodesAtAPosition)
{
    EXPECT_EQ(DocomoEmojiCodeAt("\xF8\x9F"), 0xF89F);
    EXPECT_EQ(DocomoEmojiCodeAt("\xF9\xFC"), 0xF9FC);
    EXPECT_EQ(DocomoEmojiCodeAt("\x82\xA0"), 0);
    // The input bytes are the mail form, while the result is the Shift_JIS form: EB 60 comes back
    // as 0xF660.
    EXPECT_EQ(AuEmojiCodeAt("\xEB\x60"), 0xF660);
    EXPECT_EQ(AuEmojiCodeAt("\xED\x40"), 0xF340);
    EXPECT_EQ(AuEmojiCodeAt("\xF8\x9F"), 0);
    EXPECT_EQ(SoftbankEmojiUnicodeAt(brl::Utf16ToCp932(u"\uE04A")), 0xE04A);
    // U+E000 also encodes to two private use bytes, so being in that area is not enough to count
    // as an emoji here.
    EXPECT_EQ(SoftbankEmojiUnicodeAt(brl::Utf16ToCp932(u"\uE000")), 0);
    EXPECT_EQ(SoftbankEmojiUnicodeAt("a"), 0);
}

TEST(EmojiTest, PicturesAreFoundWhateverTheirCase)
{
    brl::test::TempHome home;
    std::filesystem::create_directories(home.Root() + "/Emoji");
    std::ofstream(home.Root() + "/Emoji/F89F.GIF") << "GIF89a";
    // Declared after home, so the variable is restored before the temporary folder object is
    // destroyed.
    ScopedResDir res(home.Root());
    EXPECT_EQ(FormatEmojiImageTag(0xF89F, 1),
              "<IMG src=\"" + home.Root() + "/Emoji/F89F.GIF\" border=\"0\" align=\"middle\">");
    // A missing picture keeps the formatted name.
    EXPECT_EQ(FormatEmojiImageTag(0x476A, 4),
              "<IMG src=\"" + home.Root() + "/Emoji/G6a.gif\" border=\"0\" align=\"middle\">");
    EXPECT_EQ(FormatEmojiImageTag(0xF89F, 8), "");
}

TEST(EmojiTest, CarrierCharactersBecomePictures)
{
    const std::string softbankSun = brl::Utf16ToCp932(u"\uE04A");
    const std::string text = std::string("晴れ"_sj) + "\xF8\x9F" + "\xEB\x60" + softbankSun + "a";
    const std::string docomo = ReplaceDocomoEmojiWithImages(text);
    EXPECT_EQ(docomo, "晴れ"_sj + FormatEmojiImageTag(0xF89F, 1) + "\xEB\x60" + softbankSun + "a");
    const std::string au = ReplaceAuEmojiWithImages(text);
    EXPECT_EQ(au, std::string("晴れ"_sj) + "\xF8\x9F" + FormatEmojiImageTag(0xF660, 2) + softbankSun + "a");
    const std::string softbank = ReplaceSoftbankEmojiWithImages(text);
    // The tag is built from the web code 476A, not from the character U+E04A that stood in the
    // text.
    EXPECT_EQ(softbank, std::string("晴れ"_sj) + "\xF8\x9F" + "\xEB\x60" + FormatEmojiImageTag(0x476A, 4) + "a");
    // A trail byte that looks like a lead byte is not taken for an emoji.
    EXPECT_EQ(ReplaceDocomoEmojiWithImages("\x82\xF8\x9F"), "\x82\xF8\x9F");
}

TEST(EmojiTest, CountsTags)
{
    // With true, the escaped EM tag and the IMG tag count one each. With false, below, the two
    // plain EM tags count and the bare IMG does not.
    EXPECT_EQ(CountEmojiTags("&lt;EM f89f f660 476a 晴れ&gt; <IMG src=\"x.gif\">"_sj, true), 2);
    EXPECT_EQ(CountEmojiTags("<EM 1 2 3 a> and <EM 4 5 6 b> <IMG>", false), 2);
    EXPECT_EQ(CountEmojiTags("<em lower>", false), 0);
}

TEST(EmojiTest, ShippedDefinitionsAndPictures)
{
    // The shipped folder is res/ of the source tree when the run sets no program folder.
    const std::string source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "res";
    // This must be settled before ScopedResDir changes what ProgramFolder returns.
    const bool shipped = std::filesystem::exists(brl::Cp932ToUtf8(brl::ProgramFolder()) + "/Emoji/Define.txt");
    ScopedResDir res(shipped ? brl::Cp932ToUtf8(brl::ProgramFolder()) : source);
    const std::string folder = brl::JoinPath(brl::ProgramFolder(), "Emoji");
    std::ifstream in(folder + "/Define.txt", std::ios::binary);
    ASSERT_TRUE(in) << folder;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = 0;
    int withCaption = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 2;
        ++lines;
        // Fixed columns: a code at 0 to 3, another at 5 to 8, three characters at 10 to 12, and
        // the caption from 14. A line of exactly 14 bytes has no caption and is skipped below.
        ASSERT_GE(line.size(), 14u) << line;
        EXPECT_EQ(line[4], ' ');
        EXPECT_EQ(line[9], ' ');
        EXPECT_EQ(line[13], ' ');
        if (line.size() == 14)
            continue;
        ++withCaption;
        // Each defined emoji expands, for each carrier, to a picture that ships.
        const std::string tag = "&lt;EM " + line.substr(0, 4) + " " + line.substr(5, 4) + " " +
                                brl::Format("%02x%02x", line[11], line[12]) + " " + line.substr(14) + "&gt;";
        // The recipient's domain selects the carrier, so one tag is expanded three times.
        for (const char* to : {"a@docomo.ne.jp", "a@ezweb.ne.jp", "a@softbank.ne.jp"}) {
            std::string out;
            // The return value is the length consumed, which must cover the whole tag up to its
            // closing escape.
            ASSERT_EQ(ExpandCarrierTag(tag, to, 3, false, out), tag.size());
            const std::size_t src = out.find("src=\"");
            ASSERT_NE(src, std::string::npos) << tag << " " << to;
            const std::string path = out.substr(src + 5, out.find('"', src + 5) - src - 5);
            EXPECT_TRUE(std::filesystem::exists(brl::Cp932ToUtf8(path))) << path;
        }
    }
    EXPECT_EQ(lines, 270);
    EXPECT_GE(withCaption, 20);
}

} // namespace
