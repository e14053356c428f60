// Carrier of an address and the expansion of emoji tags per recipient.
#include "core/carrier.h"

#include "core/emoji.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kDocomo = "taro@docomo.ne.jp";
constexpr const char* kAu = "taro@ezweb.ne.jp";
constexpr const char* kSoftbank = "taro@softbank.ne.jp";
constexpr const char* kPc = "taro@example.jp";

std::string Expand(std::string_view tag, const char* to, int form, bool asCharacter = false,
                   std::size_t* length = nullptr)
{
    std::string out;
    const std::size_t n = ExpandCarrierTag(tag, to, form, asCharacter, out);
    if (length)
        *length = n;
    return out;
}

std::string PictureTag(const std::string& name)
{
    return "<IMG src=\"" + brl::JoinPath(brl::ProgramFolder(), "Emoji", name) + "\" border=\"0\" align=\"middle\">";
}

TEST(CarrierTest, CarrierOfAddress)
{
    const std::pair<const char*, int> cases[] = {
        {"a@docomo.ne.jp", 1},     {"a@ezweb.ne.jp", 2},    {"a@au.com", 2},
        {"a@softbank.ne.jp", 4},   {"a@i.softbank.jp", 4},  {"a@example.jp", 8},
        {"no-domain", 8},          {"a@", 8},               {"a@DOCOMO.NE.JP", 8},
        {"a@mail.docomo.ne.jp", 8},
    };
    for (const auto& [address, carrier] : cases)
        EXPECT_EQ(GetCarrierOfAddress(address), carrier) << address;
}

TEST(CarrierTest, TagBecomesTheRecipientCarriersCharacter)
{
    const std::string tag = "<EM f89f f660 476a 晴れ>"_sj;
    const std::string text = tag + "です"_sj;
    std::size_t length = 0;
    EXPECT_EQ(Expand(text, kDocomo, 0, false, &length), "\xF8\x9F");
    EXPECT_EQ(length, tag.size());
    // au sends the mail form of its code.
    EXPECT_EQ(Expand(text, kAu, 0), "\xEB\x60");
    // SoftBank: its private-use character in the CP932 form the system gives it.
    EXPECT_EQ(Expand(text, kSoftbank, 0), brl::Utf16ToCp932(u"\uE04A"));
    EXPECT_EQ(Expand(text, kPc, 0), "【晴れ】"_sj);
    EXPECT_EQ(Expand(text, "nodomain", 0), "【晴れ】"_sj);
}

TEST(CarrierTest, TagBecomesAPictureForPreviews)
{
    // Previews work on HTML, where the tag stands escaped.
    const std::string tag = "&lt;EM f89f f660 476a 晴れ&gt;"_sj;
    EXPECT_EQ(Expand(tag, kDocomo, 3), PictureTag("f89f.gif"));
    EXPECT_EQ(Expand(tag, kAu, 3), PictureTag("f660.gif"));
    EXPECT_EQ(Expand(tag, kSoftbank, 3), PictureTag("G6a.gif"));
    EXPECT_EQ(Expand(tag, kDocomo, 3, true), "\xF8\x9F");
    EXPECT_EQ(Expand(tag, kPc, 3), "【晴れ】"_sj);
}

TEST(CarrierTest, MissingCodesGiveTheCaption)
{
    EXPECT_EQ(Expand("<EM f89f 0000 476a 晴れ>"_sj, kAu, 0), "【晴れ】"_sj);
    EXPECT_EQ(Expand("<EM f89f f660 0000 晴れ>"_sj, kSoftbank, 0), "【晴れ】"_sj);
    // The DoCoMo code is written with "%x", so a missing one reads "0".
    EXPECT_EQ(Expand("<EM 0 f660 476a 晴れ>"_sj, kDocomo, 0), "【晴れ】"_sj);
    EXPECT_EQ(Expand("&lt;EM 0 f660 476a 晴れ&gt;"_sj, kDocomo, 3), "【晴れ】"_sj);
}

TEST(CarrierTest, HtmlFormOfTheTag)
{
    const std::string tag = "&lt;EM f8c0 f68a 504e ＲＶ&gt;"_sj;
    std::size_t length = 0;
    EXPECT_EQ(Expand(tag + "<BR>", kDocomo, 1, false, &length), "\xF8\xC0");
    EXPECT_EQ(length, tag.size());
    EXPECT_EQ(Expand(tag, kSoftbank, 1), brl::Utf16ToCp932(u"\uE42E"));
    EXPECT_EQ(Expand(tag, kSoftbank, 3), PictureTag("P4e.gif"));
    // The HTML editor's separators and line boxes.
    const std::string edited = "&lt;EM<DIV>&nbsp;f9e6&nbsp;f6ec\r\n 4530 </DIV>クローバー&gt;"_sj;
    EXPECT_EQ(Expand(edited, kAu, 1, false, &length), "\xEB\xEC");
    EXPECT_EQ(length, edited.size());
    EXPECT_EQ(Expand(edited, kPc, 1), "【クローバー】"_sj);
    // The plain form is not taken in HTML mode and the reverse.
    std::string ignored;
    EXPECT_EQ(ExpandCarrierTag("<EM f89f f660 476a x>", kDocomo, 1, false, ignored), 0u);
    std::string out = "stale";
    EXPECT_EQ(ExpandCarrierTag(tag, kDocomo, 0, false, out), 0u);
    EXPECT_EQ(out, "");
}

TEST(CarrierTest, CaptionsAndEndsOfTags)
{
    std::size_t length = 0;
    EXPECT_EQ(Expand("<EM 0 0000 0000 Happy day>", kPc, 0), "【Happy day】"_sj);
    const std::string longCaption(500, 'c');
    EXPECT_EQ(Expand("<EM 0 0000 0000 " + longCaption + ">", kPc, 0), "【"_sj + longCaption + "】"_sj);
    // A '>' ends the tag even inside a quoted caption; length and replacement agree.
    const std::string quoted = "<EM 0 0000 0000 \"a>b\">";
    EXPECT_EQ(Expand(quoted, kPc, 0, false, &length), "【\"a】"_sj);
    EXPECT_EQ(length, std::string("<EM 0 0000 0000 \"a>").size());
    EXPECT_EQ(Expand("<EM f89f f660 476a no end", kDocomo, 0, false, &length), "");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Expand("<B>bold</B>", kDocomo, 0, false, &length), "");
    EXPECT_EQ(length, 0u);
}

} // namespace
