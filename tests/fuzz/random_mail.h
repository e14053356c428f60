// Random mails of every shape the list search meets: each set and transfer encoding, encoded
// words in each set, folded lines, nested multiparts, mails inside mails, texts that look like
// headers or boundaries, and damaged forms; their choices from a seed or from a fuzzer's input.
#pragma once

#include "core/base64.h"
#include "core/charset.h"
#include "core/quoted_printable.h"
#include "core/sjis.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/sjis_literal.h"

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brl::test {

class RandomMail {
public:
    // Each choice from 0 to n - 1, given n.
    using Choices = std::function<int(int n)>;

    explicit RandomMail(unsigned seed)
        : m_pick([rng = std::mt19937(seed)](int n) mutable { return std::uniform_int_distribution<int>(0, n - 1)(rng); })
    {
    }
    explicit RandomMail(Choices pick) : m_pick(std::move(pick)) {}

    // A word (CP932) the texts hold now and then, whole or cut between two of them, its
    // characters in HTML written as references now and then. None by default.
    void Plant(std::string word) { m_planted = std::move(word); }

    std::string Mail() { return Damaged(Message(0)); }

private:
    int Pick(int n) { return m_pick(n); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template <typename T, std::size_t N>
    const T& OneOf(const T (&items)[N]) { return items[Pick(static_cast<int>(N))]; }

    std::string Break() { return Chance(92) ? "\r\n" : Chance(80) ? "\n" : "\r"; }

    // A field's name and colon, now and then with blanks before the colon.
    std::string FieldName(const std::string& name)
    {
        return name + (Chance(90) ? "" : Chance(50) ? " " : "\t") + ": ";
    }

    // Where a character of CP932 text begins, picked at random (the end included).
    std::size_t CharBoundary(const std::string& text)
    {
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i <= text.size(); i += i < text.size() && IsSjisDoubleByte(text, i) ? 2 : 1)
            places.push_back(i);
        return places[static_cast<std::size_t>(Pick(static_cast<int>(places.size())))];
    }

    // HTML of a CP932 line: tags between its characters (a tag across a line break too), some
    // characters written as references.
    std::string Markup(std::string line)
    {
        static const std::string tags[] = {"<b>", "</b>", "<span\r\nclass=\"x\">", "<br>", "<!-- c -->", "<i\n>"};
        for (int n = Pick(3); n > 0; --n)
            line.insert(CharBoundary(line), OneOf(tags));
        static const std::pair<std::string, std::string> references[] = {
            {"緑"_sj, "&#x7DD1;"}, {"象"_sj, "&#35937;"}, {"の"_sj, "&#x306e;"}, {"z", "&#122;"}, {"e", "&#x65;"}};
        for (const auto& [ch, reference] : references)
            if (const std::size_t at = line.find(ch); at != std::string::npos && Chance(20) &&
                                                       (ch.size() == 1 || IsSjisDoubleByte(line, at)))
                line.replace(at, ch.size(), reference);
        if (!m_planted.empty() && Chance(30)) {
            // A character of the line, the planted word's most likely, as a reference in
            // decimal or hex.
            const std::size_t at = CharBoundary(line);
            if (at < line.size()) {
                const std::size_t length = IsSjisDoubleByte(line, at) ? 2 : 1;
                if (const char32_t code = CodePointOf(line.substr(at, length)))
                    line.replace(at, length, Chance(50) ? "&#" + std::to_string(code) + ";" : Format("&#x%X;", static_cast<unsigned>(code)));
            }
        }
        return line;
    }

    // A line of text in CP932 that holds some of the words searched for.
    std::string Sentence()
    {
        static const std::string pieces[] = {
            "緑色の象を見ました。"_sj, "会議室の予約"_sj, "zebra の件"_sj, "ZeBra"_sj, "表示ポート"_sj,
            "ァイル"_sj, "ｶﾀｶﾅ"_sj, "緑色"_sj, "の象"_sj, "前文です。"_sj, "plain words", "a=b c?d",
        };
        std::string line;
        for (int n = 1 + Pick(3); n > 0; --n)
            line += OneOf(pieces) + (Chance(30) ? " " : "");
        if (!m_planted.empty()) {
            // The rest of a word cut at the end of the last text begins this one.
            line = std::exchange(m_plantedRest, {}) + line;
            if (Chance(60)) {
                const std::size_t at = CharBoundary(line);
                line.insert(at, m_planted);
            } else if (Chance(30)) {
                const std::size_t cut = CharBoundary(m_planted);
                line += m_planted.substr(0, cut);
                m_plantedRest = m_planted.substr(cut);
            }
        }
        return line;
    }

    // CP932 text in one of the sets mail arrives in, or a mixture of two within a line.
    std::string InSet(const std::string& text, const std::string& set)
    {
        if (Chance(8)) {
            // Part of the line in one set and the rest in another, cut between characters.
            std::size_t cut = 0;
            for (int n = Pick(6); n > 0 && cut < text.size(); --n)
                cut += IsSjisDoubleByte(text, cut) ? 2 : 1;
            static const std::string sets[] = {"shift_jis", "iso-2022-jp", "utf-8", "euc-jp"};
            return InSet(text.substr(0, cut), OneOf(sets)) + InSet(text.substr(cut), OneOf(sets));
        }
        if (set == "utf-8")
            return Cp932ToUtf8(text);
        if (set == "euc-jp")
            return ConvertSjisToEuc(text);
        if (set == "iso-2022-jp")
            return ConvertSjisToJisText(text);
        return text;
    }

    std::string Charset()
    {
        static const std::string sets[] = {"shift_jis", "iso-2022-jp", "utf-8", "euc-jp", "us-ascii", "", "gb2312"};
        return OneOf(sets);
    }

    // An encoded word of the text, B or Q, in one of the sets.
    std::string EncodedWord(const std::string& text)
    {
        static const std::string sets[] = {"UTF-8", "ISO-2022-JP", "Shift_JIS", "EUC-JP"};
        const std::string set = OneOf(sets);
        const std::string bytes = InSet(text, CopyLowercaseAscii(set));
        if (Chance(60))
            return "=?" + set + "?B?" + EncodeBase64(bytes) + "?=";
        std::string q;
        for (const unsigned char c : bytes)
            q += c == ' ' ? std::string("_") : (c < 0x80 && c != '=' && c != '?' && c != '_') ? std::string(1, static_cast<char>(c))
                                                                                                : Format("=%02X", c);
        return "=?" + set + "?Q?" + q + "?=";
    }

    // A header value: raw bytes, encoded words, or both, perhaps folded.
    std::string HeaderText()
    {
        std::string value;
        for (int n = 1 + Pick(2); n > 0; --n) {
            const std::string text = Sentence();
            if (!value.empty())
                value += Chance(50) ? Break() + (Chance(70) ? " " : "\t") : " ";
            value += Chance(60) ? EncodedWord(text) : InSet(text, Charset());
        }
        return value;
    }

    std::string Body(const std::string& set, const std::string& encoding, bool html, bool flowed)
    {
        std::string text;
        for (int n = 1 + Pick(4); n > 0; --n) {
            std::string sentence = Sentence();
            if (html && Chance(60))
                sentence = "<p>" + Markup(sentence) + "</p>";
            std::string line = InSet(sentence, set);
            if (flowed && Chance(50)) {
                // A soft break between two characters, the second line space-stuffed now and then.
                const std::size_t cut = CharBoundary(sentence);
                line = InSet(sentence.substr(0, cut), set) + " " + Break() + (Chance(20) ? " " : "") +
                       InSet(sentence.substr(cut), set);
            }
            if (html && Chance(10))
                line = "<p>" + line.substr(0, line.size() / 2) + "<b>" + line.substr(line.size() / 2) + "</b></p>";
            if (Chance(6))
                line = "see " + EncodedWord(Sentence());
            if (Chance(4))
                line = "Content-Type: multipart/mixed; boundary=\"" + std::string(Chance(50) ? "in" : "out") + "\"";
            if (Chance(4))
                line = std::string(Chance(50) ? "--in" : "--out") + (Chance(30) ? "--" : "");
            if (Chance(3))
                line = "begin 644 x.txt";
            text += line + Break();
        }
        if (html && Chance(50))
            text = "<html><body>" + text + "</body></html>";
        if (encoding == "base64") {
            const std::string b64 = EncodeBase64(text);
            std::string out;
            const std::size_t width = Chance(80) ? 76 : 4 * (1 + Pick(20));
            for (std::size_t i = 0; i < b64.size(); i += width)
                out += b64.substr(i, width) + Break();
            return out;
        }
        if (encoding == "quoted-printable") {
            std::string qp = EncodeQuotedPrintable(text);
            // Soft breaks anywhere but inside an escape, inside a word too.
            for (int n = Pick(4); n > 0 && !qp.empty(); --n) {
                const std::size_t at = static_cast<std::size_t>(Pick(static_cast<int>(qp.size())));
                if ((at < 1 || qp[at - 1] != '=') && (at < 2 || qp[at - 2] != '='))
                    qp.insert(at, "=" + Break());
            }
            return qp;
        }
        return text;
    }

    std::string Encoding()
    {
        static const std::string encodings[] = {"7bit", "8bit", "base64", "quoted-printable", "", "binary", "x-uue"};
        return OneOf(encodings);
    }

    // A part: its header lines and its body.
    std::string Part(int depth)
    {
        const int kind = depth < 3 ? Pick(10) : Pick(5);
        std::string head, body;
        auto field = [&](const std::string& name, const std::string& value) {
            if (!value.empty())
                head += FieldName(name) + value + Break();
        };
        if (kind < 4 || kind == 9) {
            const bool html = kind == 3 || (kind == 9 && Chance(50));
            const std::string set = Charset();
            const std::string encoding = Encoding();
            std::string type = html ? "text/html" : "text/plain";
            if (!set.empty())
                type += (Chance(30) ? ";" + Break() + " charset=\"" : "; charset=") + set + (Chance(30) ? "\"" : "");
            const bool flowed = Chance(15);
            if (flowed)
                type += Chance(60) ? "; format=flowed; delsp=yes" : "; format=flowed";
            if (!Chance(10) || depth > 0)
                field("Content-Type", type);
            field("Content-Transfer-Encoding", encoding);
            body = Body(set, encoding, html, flowed);
        } else if (kind == 4) {
            field("Content-Type", "application/octet-stream; name=\"" + EncodedWord(Sentence()) + "\"");
            field("Content-Transfer-Encoding", "base64");
            body = EncodeBase64(Sentence()) + Break();
        } else if (kind < 8) {
            static const std::string subtypes[] = {"mixed", "alternative", "related", "digest", "signed"};
            const std::string boundary = Chance(50) ? "out" : Format("b%d", Pick(3));
            field("Content-Type", "multipart/" + OneOf(subtypes) + (Chance(20) ? ";" + Break() + " boundary=" : "; boundary=") +
                                      (Chance(50) ? "\"" + boundary + "\"" : boundary));
            if (Chance(50))
                body += "preamble " + InSet(Sentence(), Charset()) + Break();
            for (int n = 1 + Pick(3); n > 0; --n)
                body += "--" + boundary + Break() + Part(depth + 1) + Break();
            if (!Chance(10))
                body += "--" + boundary + "--" + Break();
            if (Chance(30))
                body += "epilogue " + InSet(Sentence(), Charset()) + Break();
        } else {
            field("Content-Type", "message/rfc822");
            body = Message(depth + 1);
        }
        return head + Break() + body;
    }

    std::string Message(int depth)
    {
        std::string head;
        auto field = [&](const std::string& name, const std::string& value) { head += FieldName(name) + value + Break(); };
        field("From", Chance(50) ? HeaderText() + " <a@example.jp>" : "a@example.jp");
        field("To", Chance(60) ? HeaderText() + " <b@example.jp>" : "b@example.jp");
        if (Chance(40))
            field("Cc", HeaderText() + " <c@example.jp>");
        field("Subject", HeaderText());
        if (Chance(80))
            field("MIME-Version", "1.0");
        return head + Part(depth);
    }

    // Now and then a mail damaged on its way: bytes cut, an escape or a CR put in, a line
    // doubled, the mail cut short.
    std::string Damaged(std::string mail)
    {
        if (mail.empty() || !Chance(20))
            return mail;
        const std::size_t at = static_cast<std::size_t>(Pick(static_cast<int>(mail.size())));
        switch (Pick(5)) {
        case 0:
            return mail.erase(at, 1 + Pick(8));
        case 1:
            return mail.insert(at, 1, '\x1b');
        case 2:
            return mail.insert(at, 1, '\r');
        case 3: {
            const std::size_t from = mail.rfind('\n', at);
            const std::size_t start = from == std::string::npos ? 0 : from + 1;
            const std::size_t end = mail.find('\n', at);
            return mail.insert(start, mail.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
        }
        default:
            return mail.substr(0, at);
        }
    }

    // The code point of one CP932 character, 0 for none.
    static char32_t CodePointOf(std::string_view ch)
    {
        const std::string utf8 = Cp932ToUtf8(ch);
        if (utf8.empty())
            return 0;
        const auto lead = static_cast<unsigned char>(utf8[0]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (utf8.size() != length)
            return 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
            code = code << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        return code;
    }

    Choices m_pick;
    std::string m_planted;
    std::string m_plantedRest;
};

} // namespace brl::test
