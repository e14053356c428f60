// Base64, percent escapes, address-list entries, group-list files and body wire form.
#include "core/base64.h"

#include "core/charset.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Checks the text handling of mail: Base64 both ways, ISO-2022-JP header payloads, percent
// escapes, address lists, group files and the wire form of bodies. Calls are compared with exact
// bytes, and the Base64 decoder also returns a count, which matters once the data holds NUL.
// Japanese text is Shift_JIS on the program's side, hence the _sj literals. Two tests depend on
// state outside their variables: one installs global hooks and must remove them, the other uses a
// group-file reader that keeps its place between calls.
TEST(Base64Test, EncodesStandardVectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"a", "YQ=="},         {"abc", "YWJj"},         {"f", "Zg=="},
        {"fo", "Zm8="},     {"foo", "Zm9v"},       {"foob", "Zm9vYg=="},    {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EncodeBase64(in), out) << in;
    // The encoder works on texts: a NUL ends the input.
    EXPECT_EQ(EncodeBase64(std::string("ab\0cd", 5)), "YWI=");
}

TEST(Base64Test, DecodeCountsAndSkipsBlanks)
{
    std::string out;
    EXPECT_EQ(DecodeBase64Text("YQ==", out, false), 1);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(DecodeBase64Text("YWI=", out, false), 2);
    EXPECT_EQ(out, "ab");
    // The blank does not count as a digit, so the two groups around it still give 3 + 3 bytes.
    EXPECT_EQ(DecodeBase64Text("Zm9v YmFy", out, false), 6);
    EXPECT_EQ(out, "foobar");
    EXPECT_EQ(DecodeBase64Text("", out, false), 0);
    EXPECT_EQ(out, "");
    // A foreign byte ends its group like padding.
    EXPECT_EQ(DecodeBase64Text("YW*j", out, false), 1);
    EXPECT_EQ(out, "a");
}

TEST(Base64Test, EveryByteValueRoundTrips)
{
    std::string all;
    // Starts at 1 because the encoder would end its input at a NUL.
    for (int i = 1; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // 255 is 15 * 17, so the last round takes the whole text; the lengths 0, 17, 34 and so on also
    // leave remainders 0, 2 and 1 modulo 3, which covers the three kinds of padding.
    for (std::size_t len = 0; len <= all.size(); len += 17) {
        std::string out;
        const std::string in = all.substr(0, len);
        EXPECT_EQ(DecodeBase64Text(EncodeBase64(in), out, false), static_cast<int>(len));
        EXPECT_EQ(out, in);
    }
    // Binary data with NUL bytes decodes exactly (attachments are written with the count).
    std::string out;
    EXPECT_EQ(DecodeBase64Text("AAEA/w==", out, false), 4);
    // The explicit size is needed: built from the literal alone, the string would end at its first
    // NUL.
    EXPECT_EQ(out, std::string("\x00\x01\x00\xFF", 4));
}

TEST(Base64Test, JisPayloadOfHeaders)
{
    // Half-width katakana become full-width before the ISO-2022-JP conversion.
    EXPECT_EQ(EncodeJisBase64("\xB1"), "GyRCJSIbKEI=");       // ｱ -> ア
    EXPECT_EQ(EncodeJisBase64("\xB6\xDE"), "GyRCJSwbKEI=");   // ｶﾞ -> ガ
    EXPECT_EQ(EncodeJisBase64("テスト abc"_sj), "GyRCJUYlOSVIGyhCIGFiYw==");
    // Pure ASCII needs no escape sequences, so both encoders agree.
    EXPECT_EQ(EncodeJisBase64("user@example.jp"), EncodeBase64("user@example.jp"));

    std::string out;
    // The count is that of the decoded ISO-2022-JP bytes, two 3-byte escapes and one 2-byte
    // character, though the converted text in out has only 2 bytes.
    EXPECT_EQ(DecodeBase64Text("GyRCJCIbKEI=", out, true), 8);
    EXPECT_EQ(out, "あ"_sj);
}

TEST(Base64Test, ValueTables)
{
    EXPECT_EQ(Base64Value('A'), 0);
    EXPECT_EQ(Base64Value('/'), 63);
    EXPECT_EQ(Base64Value('='), -1);
    EXPECT_EQ(Base64CharToValue('+'), 62);
    // The two lookups report a foreign character differently, -1 against 0xFF, so their callers
    // can't share one test.
    EXPECT_EQ(Base64CharToValue('='), 0xFF);
    EXPECT_EQ(EncodeBase64Char(26), 'a');
}

TEST(Base64Test, InPlaceAndLineDecoding)
{
    std::string text = "Zm9v\r\nYmFy\r\nYQ==";
    std::string out;
    // The source text changes too: its line breaks are removed, 16 characters becoming 12, before
    // 7 bytes come out.
    EXPECT_EQ(DecodeBase64InPlace(text, out), 7);
    EXPECT_EQ(text, "Zm9vYmFyYQ==");
    EXPECT_EQ(out, "foobara");
    // Padding in the first line does not end the decoding, and the ISO-2022-JP result comes back
    // as Shift_JIS.
    EXPECT_EQ(DecodeBase64Lines("GyRCJCIbKEI=\r\nYWI=\r\n"), "あ"_sj + std::string("ab"));
}

// The result is raw bytes: "%e3%81%82" stays three UTF-8 bytes and is not converted to Shift_JIS.
TEST(Base64Test, PercentEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"%41%42", "AB"},
        {"a%20b", "a b"},
        {"100%", "100"},          // a final '%' ends the text
        {"x%4", "x\x04"},         // one last character stands alone
        {"%4%41", "\x04" "A"},    // a '%' in second place starts the next escape
        {"%e3%81%82", "\xE3\x81\x82"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DecodePercentEscapes(in), out) << in;
}

TEST(Base64Test, NameAndAddress)
{
    EXPECT_EQ(FormatNameAndAddress("", "a@example.jp"), "a@example.jp");
    EXPECT_EQ(FormatNameAndAddress("山田"_sj, "a@example.jp"), "山田 <a@example.jp>"_sj);
}

TEST(Base64Test, AddressListEntriesKeepQuotedCommas)
{
    // Both ',' and ';' separate entries, blanks after them are dropped, and the comma inside the
    // quotes separates nothing.
    const std::string list = "\"Yamada, Taro\" <taro@example.jp>,  hanako@example.jp; 次郎 <jiro@example.jp>"_sj;
    EXPECT_EQ(GetAddressListEntry(list, nullptr, nullptr, 0), "\"Yamada, Taro\" <taro@example.jp>");
    EXPECT_EQ(GetAddressListEntry(list, nullptr, nullptr, 1), "hanako@example.jp");
    EXPECT_EQ(GetAddressListEntry(list, nullptr, nullptr, 2), "次郎 <jiro@example.jp>"_sj);
    EXPECT_EQ(GetAddressListEntry(list, nullptr, nullptr, 3), "");

    // The stale values show that both outputs are overwritten, even with an empty text when the
    // entry has no name or the index is past the end.
    std::string address = "stale";
    std::string name = "stale";
    GetAddressListEntry(list, &address, &name, 0);
    EXPECT_EQ(address, "taro@example.jp");
    EXPECT_EQ(name, "\"Yamada, Taro\"");  // a name holding a comma stays quoted
    GetAddressListEntry(list, &address, &name, 2);
    EXPECT_EQ(address, "jiro@example.jp");
    EXPECT_EQ(name, "次郎"_sj);
    GetAddressListEntry(list, &address, &name, 1);
    EXPECT_EQ(address, "hanako@example.jp");
    EXPECT_EQ(name, "");
    GetAddressListEntry(list, &address, &name, 9);
    EXPECT_EQ(address, "");
    EXPECT_EQ(name, "");

    // The one-pass split gives the same entries, addresses and names.
    const std::vector<std::string> all = brl::SplitAddressList(list);
    // An assertion that stops the test, since the loop below indexes all[0] to all[2].
    ASSERT_EQ(all.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i], GetAddressListEntry(list, nullptr, nullptr, i));
        std::string splitAddress = "stale";
        std::string splitName = "stale";
        brl::SplitAddressEntry(all[i], splitAddress, splitName);
        GetAddressListEntry(list, &address, &name, i);
        EXPECT_EQ(splitAddress, address) << i;
        EXPECT_EQ(splitName, name) << i;
    }
}

TEST(Base64Test, InstalledSplitterAndDecoderAreUsed)
{
    brl::SetNameAddressSplitter([](const std::string& entry, std::string& address, std::string& name) {
        address = "  <" + entry + ">";
        name = "  split";
    });
    brl::SetHeaderTextDecoder([](std::string_view text) { return "[" + std::string(text) + "]"; });
    std::string address;
    std::string name;
    GetAddressListEntry("x@y", &address, &name, 0);
    EXPECT_EQ(address, "<x@y>");  // leading blanks removed
    EXPECT_EQ(name, "split");
    ExtractDisplayName("  abc", name, 0);
    EXPECT_EQ(name, "[abc]");
    // The hooks are global, so they must be taken out or later tests in this process would use
    // them. The checks above are EXPECTs, which let the test run on to this point after a failure.
    brl::SetNameAddressSplitter(nullptr);
    brl::SetHeaderTextDecoder(nullptr);
}

TEST(Base64Test, DisplayNameParts)
{
    std::string name;
    // The length covers both quotes, 4 + 2, though the name is stored without them.
    EXPECT_EQ(ExtractDisplayName("\"Taro\" <t@x.jp>", name, 0), 6u);
    EXPECT_EQ(name, "Taro");
    // The two leading blanks are not counted, while the blank before '<' is counted and kept.
    EXPECT_EQ(ExtractDisplayName("  Taro <t@x.jp>", name, 0), 5u);
    EXPECT_EQ(name, "Taro ");
    // With 1 the text starts inside a quoted name, so the next quote closes it: 12 characters and
    // the quote make 13.
    EXPECT_EQ(ExtractDisplayName("rest of name\" <t@x.jp>", name, 1), 13u);
    EXPECT_EQ(name, "rest of name");
    EXPECT_EQ(ExtractDisplayName("t@x.jp", name, 0), 6u);
    EXPECT_EQ(name, "t@x.jp");
    // A long name is kept whole.
    const std::string longName(3000, 'n');
    ExtractDisplayName(longName + " <a@b>", name, 0);
    EXPECT_EQ(name, longName + " ");

    // Counts from behind the opening quote: six letters and the closing quote, the same as when
    // the text starts inside the name.
    EXPECT_EQ(ExtractQuotedName(" \"Hanako\" <h@x>", name, false), 7u);
    EXPECT_EQ(name, "Hanako");
    EXPECT_EQ(ExtractQuotedName("Hanako\"", name, true), 7u);
    EXPECT_EQ(name, "Hanako");
}

TEST(Base64Test, GroupListFiles)
{
    brl::test::TempHome home;
    const std::string path = brl::JoinPath(home.Root(), "group.txt");
    brl::test::WriteFileBytes(path, "No\tAddress\tName\r\n"
                                    "1\ttaro@example.jp\tTaro\r\n"
                                    "2\thanako@example.jp\r\n"
                                    "\r\n"
                                    "3\tafter@example.jp\tAfter\r\n");
    // The heading line is skipped and the blank line ends the list, so the "after" entry is left
    // out.
    EXPECT_EQ(GetGroupFileAddresses(path), "Taro <taro@example.jp>,hanako@example.jp");
    EXPECT_EQ(GetGroupFileAddresses(path + ".missing"), "");

    std::string name;
    std::string address;
    // 0 starts at the top of the file and 1 goes on from the previous call, so the order of these
    // calls matters.
    ASSERT_EQ(ReadGroupListLine(0, path, name, address), 1);
    EXPECT_EQ(address, "taro@example.jp");
    EXPECT_EQ(name, "Taro");
    ASSERT_EQ(ReadGroupListLine(1, path, name, address), 1);
    EXPECT_EQ(address, "hanako@example.jp");
    EXPECT_EQ(name, "");  // no stale name from the line before
    EXPECT_EQ(ReadGroupListLine(1, path, name, address), 0);
    // Asking again after the end still gives 0 and does not step over the blank line to the entry
    // behind it.
    EXPECT_EQ(ReadGroupListLine(1, path, name, address), 0);
    EXPECT_EQ(ReadGroupListLine(0, path + ".missing", name, address), 0);
}

TEST(Base64Test, BodyTextOnTheWire)
{
    EXPECT_EQ(PrepareBodyText("a\nb", false, 0, false), "a\r\nb");
    EXPECT_EQ(PrepareBodyText("a\rb\r\nc\r\n", false, 0, false), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(PrepareBodyText("\n\n", false, 0, false), "\r\n\r\n");
    // The text returns to ASCII before the line break, so CR LF is never sent in double-byte mode.
    EXPECT_EQ(PrepareBodyText("あ\nb"_sj, false, 0, true), "\x1B$B$\"\x1B(B\r\nb");
    // Here wrapping is on with a width of 3, so six letters become two lines.
    EXPECT_EQ(PrepareBodyText("abcdef", true, 3, false), "abc\r\ndef");
}

// An outgoing body in ISO-2022-JP is its lines converted one by one and joined by CR LF,
// whatever its line breaks and whatever ends a line.
TEST(Base64Test, BodyInIso2022JpIsItsLinesConverted)
{
    const std::string bodies[] = {
        "漢字\r\nかな\r\nabc\r\n"_sj,
        "漢字\nかな\rabc\r\n\r\n"_sj,            // breaks of every kind
        "\x82\xA0\x82\r\n\xB6\r\n\xB6\xDE\r\n\xFA\x59",  // a cut pair, half-width kana at line ends
        "\xB6\r\xDE\n\x82\n\x40",                // a mark or a trail byte after a lone break
        "\n\r\x82\xA0\r\n",                      // LF before CR, a break at the start
        "\x82\xA0\r\nabc\r",                      // a CR at the end
        "\r\n",
        "",
    };
    for (const std::string& body : bodies) {
        // The expected text is built by cutting the body by hand. Converting line by line keeps a
        // kana and a voiced mark on either side of a break from merging, and drops a lead byte
        // that ends its line.
        std::string expected;
        std::string_view rest = body;
        while (true) {
            const size_t end = rest.find_first_of("\r\n");
            expected += ConvertSjisToJisText(rest.substr(0, end));
            // Leaves only after the rest behind the last break, possibly empty, has been
            // converted.
            if (end == std::string_view::npos)
                break;
            expected += "\r\n";
            // CR LF is taken as one break, but LF before CR as two: "\n\r" gives two empty lines.
            rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
        }
        EXPECT_EQ(PrepareBodyText(body, false, 0, true), expected) << testing::PrintToString(body);
    }
}

} // namespace
