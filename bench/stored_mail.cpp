// Reading stored mails: the header pass of a mail list (0x60), the text pass with the
// attachments saved (0x20) and the display pass the preview runs (0x880), one run over the
// files on disk (cold where bench/stored_mail.sh may drop the page cache), counted by the
// files read; and one mail of 90 MB as the preview reads it.
//   bench_stored_mail                        Google Benchmark run (one mail of each kind)
//   bench_stored_mail --write-data DIR [N]   writes DIR/mails/*.eml (10,000 or N) for the scripts
//   bench_stored_mail --pass 0x60|0x20|0x880 DIR   one pass over DIR/mails (attachments into DIR/Attf)
//   bench_stored_mail --views DIR            the display pass as the content pane runs it: each
//                                            mail's files in a view folder of its own (in the
//                                            data folder DIR/data), gone once the next mail is
//                                            shown
//   bench_stored_mail --write-large FILE     writes a mail of 90 MB (text and a 66 MB attachment)
//   bench_stored_mail --large FILE DIR       the preview's pass over it (attachments into DIR/Attf)
#include "core/base64.h"
#include "core/charset.h"
#include "core/file_helpers.h"
#include "mail/display_pages.h"
#include "mail/mime_parts.h"
#include "mail/stored_mail.h"
#include "mail/view_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Used only as the default count of --write-data; a pass takes however many files it finds in
// DIR/mails.
constexpr int kMails = 10000;
constexpr int kPreviewFlags = 0x880;   // the preview pane's pass

// MakeMail and WriteLargeMail put the next boundary directly behind the result, so it has to end
// with a line break.
std::string Base64Lines(std::string_view bytes)
{
    std::string out;
    brl::AppendBase64Lines(out, bytes);
    return out;
}

// The result stops after the Content-Type line, without the blank line that ends a header. The
// caller adds it, either after a Content-Transfer-Encoding line or as the "\r\n" in front of the
// first boundary. The same i and type give the same bytes, as nothing random goes in.
std::string Header(int i, std::string_view contentType)
{
    // i % 60 keeps the minutes valid: mail 75 is dated 10:15. The encoded strings are temporaries,
    // and their c_str() pointers hold until the whole expression is done.
    return brl::Format("Received: from mx%d.example.jp by mail.example.jp; Tue, 2 Jan 2024 10:%02d:00 +0900\r\n"
                       "From: =?ISO-2022-JP?B?%s?= <user%d@example.jp>\r\n"
                       "To: staff%d@example.co.jp\r\n"
                       "Subject: =?ISO-2022-JP?B?%s?=\r\n"
                       "Date: Tue, 2 Jan 2024 10:%02d:00 +0900\r\n"
                       "Message-ID: <%d@example.jp>\r\nMIME-Version: 1.0\r\n",
                       i, i % 60, EncodeJisBase64("山田太郎"_sj).c_str(), i, i,
                       EncodeJisBase64(brl::Format("%s %d", "定例会議のお知らせ"_sj, i)).c_str(), i % 60, i) +
           "Content-Type: " + std::string(contentType) + "\r\n";
}

// Japanese text of about `bytes` bytes in CP932.
std::string JapaneseText(std::size_t bytes, std::mt19937& random)
{
    // CP932 literals, with one plain ASCII line among them; the callers convert the text to the
    // charset their mail declares.
    static const char* const kLines[] = {"いつもお世話になっております。"_sj, "来週の会議の資料を添付いたします。"_sj,
                                         "ご確認のほど、よろしくお願いいたします。"_sj, "Meeting room 3F, 10:00-11:30"};
    std::string text;
    // Whole lines are added until the size is reached, so the text may run past `bytes` by part of
    // a line. Each line ends in "\r\n", which the line splitting in MakeMail relies on.
    while (text.size() < bytes)
        text += std::string(kLines[random() % 4]) + "\r\n";
    return text;
}

// The kind depends on i alone, the content also on the state of `random`. Mail i therefore comes
// out the same only when the same seed and the same calls came before it.
std::string MakeMail(int i, std::mt19937& random)
{
    const int kind = i % 20;   // 12 of 20 text, 4 multipart, 3 HTML, 1 UTF-8 QP
    if (kind < 12) {
        std::string body;
        // The text is split first and converted line by line, so that each line is a JIS string of
        // its own and the line breaks stay outside the conversion. The vector the lambda returns
        // lives until the loop has ended.
        for (const std::string& line : [&] {
                 std::vector<std::string> lines;
                 const std::string text = JapaneseText(2000 + random() % 3000, random);
                 std::size_t pos = 0;
                 while (pos < text.size()) {
                     // The search succeeds because each line of the text ends in "\r\n". With
                     // npos, `end + 2` would wrap round to 1 and the loop would start over near
                     // the beginning.
                     const std::size_t end = text.find("\r\n", pos);
                     lines.push_back(text.substr(pos, end - pos));
                     pos = end + 2;
                 }
                 return lines;
             }())
            body += ConvertSjisToJisText(line) + "\r\n";
        return Header(i, "text/plain; charset=ISO-2022-JP") + "Content-Transfer-Encoding: 7bit\r\n\r\n" + body;
    }
    if (kind < 16) {
        // 102,400 random bytes, which make 136,536 base64 characters before line breaks.
        std::string attachment(100 * 1024, '\0');
        for (char& c : attachment)
            c = static_cast<char>(random());
        // The boundary carries i, while the file name repeats with i % 50: mails 12 and 112 both
        // bring doc12.pdf to the one attachment folder of a pass.
        return Header(i, "multipart/mixed; boundary=\"=_part_" + std::to_string(i) + "\"") + "\r\n--=_part_" +
               std::to_string(i) + "\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" +
               ConvertSjisToJisText("資料を添付します。"_sj) + "\r\n--=_part_" + std::to_string(i) +
               "\r\nContent-Type: application/pdf; name=\"doc" + std::to_string(i % 50) +
               ".pdf\"\r\nContent-Disposition: attachment; filename=\"doc" + std::to_string(i % 50) +
               ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(attachment) + "--=_part_" +
               std::to_string(i) + "--\r\n";
    }
    if (kind < 19) {
        // Random bytes again: the part is a GIF by its header only.
        std::string image(6 * 1024, '\0');
        for (char& c : image)
            c = static_cast<char>(random());
        std::string html = "<html><head><style>p{margin:0}</style></head><body>";
        const std::string text = JapaneseText(2500, random);
        // The cid here has to match the Content-ID of the image part below, logo<i>@example.jp in
        // both, or the page would refer to a picture the mail does not hold.
        html += "<p>" + ConvertSjisToJisText(text) + "</p><img src=\"cid:logo" + std::to_string(i) + "@example.jp\">";
        html += "</body></html>";
        const std::string b = "=_rel_" + std::to_string(i);
        return Header(i, "multipart/related; boundary=\"" + b + "\"") + "\r\n--" + b +
               "\r\nContent-Type: text/html; charset=ISO-2022-JP\r\n\r\n" + html + "\r\n--" + b +
               "\r\nContent-Type: image/gif; name=\"logo.gif\"\r\nContent-ID: <logo" + std::to_string(i) +
               "@example.jp>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(image) + "--" + b + "--\r\n";
    }
    const std::string utf8 = ConvertAnsiToUtf8(JapaneseText(3000, random));
    std::string qp;
    int column = 0;
    // The bytes are taken as unsigned: as signed char, those from 0x80 up would be negative, miss
    // the test below and go out unencoded.
    for (unsigned char c : utf8) {
        // Line breaks of the text stay as they are and start a new count of columns.
        if (c == '\r' || c == '\n') {
            qp += static_cast<char>(c);
            column = 0;
            continue;
        }
        // Checked before a byte is written. At column 71 an encoded byte still fits and brings the
        // line to 74; the soft break then adds its "=", which makes 75, within the 76 characters
        // quoted-printable allows.
        if (column >= 72) {
            qp += "=\r\n";
            column = 0;
        }
        // "=" is the escape sign itself, so it is encoded along with the bytes outside ASCII.
        if (c >= 0x80 || c == '=') {
            qp += brl::Format("=%02X", c);
            column += 3;
        } else {
            qp += static_cast<char>(c);
            ++column;
        }
    }
    return Header(i, "text/plain; charset=utf-8") + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp;
}

// One mail as the preview pane reads it: the display worker's call, the page written.
bool ParseAsPreview(const std::string& path, const std::string& dir, CMailEntry& entry,
                    const std::string& attf = {})
{
    brl::StoredMailWindow window;
    // Each mail writes its page to the same TempPrev.htm, so only the last one's is left after a
    // pass. Without a folder in `attf` the attachments go to DIR/Attf.
    ShowStoredMail(kPreviewFlags, path, dir + "/TempPrev.htm", attf.empty() ? dir + "/Attf" : attf, entry, window);
    // Success is judged by the subject alone, which works because the callers hand in a new entry
    // and each generated mail has a subject.
    return !entry.m_subject.empty();
}

// Gives back the number of mails whose subject was read and sets `read` to the number of files
// found. The two differ when a mail was not understood.
int RunPass(int flags, const std::string& dir, int& read, bool views = false)
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/mails"))
        files.push_back(e.path().string());
    // A directory is listed in no fixed order. Sorting the zero-padded names gives each run the
    // same order, that in which the mails were made.
    std::sort(files.begin(), files.end());
    read = static_cast<int>(files.size());
    const std::string attf = dir + "/Attf";
    std::filesystem::create_directories(attf);
    // The data folder is set before the attachment folder is asked for, and both before the first
    // view folder is reserved.
    if (views) {
        brl::SetDataFolderPath(dir + "/data");
        std::filesystem::create_directories(brl::GetAttachmentFolder());
    }
    // --views comes with the same flags, so this covers both ways of running the display pass.
    if (flags == kPreviewFlags)
        brl::InstallDisplayPages();
    int withSubject = 0;
    for (const std::string& f : files) {
        // New for each file: a subject left from the mail before would count a failed one as read.
        CMailEntry entry;
        if (views) {
            // The folder is removed before the next one is reserved, so the views do not pile up
            // on disk, and the cost of making and removing them is part of the time.
            const std::string folder = brl::ReserveViewFolder();
            withSubject += ParseAsPreview(f, dir, entry, folder) ? 1 : 0;
            brl::RemoveViewPath(folder);
            continue;
        }
        if (flags == kPreviewFlags) {
            withSubject += ParseAsPreview(f, dir, entry) ? 1 : 0;
            continue;
        }
        // The other passes call the parser directly and drop the text it gives; no page is written
        // here.
        brl::StoredMailRequest request;
        request.flags = flags;
        request.mailPath = f;
        request.attachmentFolder = attf;
        std::string text;
        brl::ParseStoredMail(request, entry, text);
        withSubject += entry.m_subject.empty() ? 0 : 1;
    }
    return withSubject;
}

// A mail of 90 MB: a text part and a 66 MB attachment, written in pieces.
void WriteLargeMail(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(5);
    out << Header(1, "multipart/mixed; boundary=\"=_large\"")
        << "\r\n--=_large\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"
        << ConvertSjisToJisText(JapaneseText(4000, random))
        << "\r\n--=_large\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // The size is a multiple of 3, so each piece encodes to 4,194,304 characters without padding
    // and the pieces join into one base64 stream. A size that needed "=" at the end of a piece
    // would put padding in the middle of the attachment.
    std::string chunk(3 * 1024 * 1024, '\0');
    for (int i = 0; i < 22; ++i) {   // 22 x 3 MB = 66 MB
        for (char& c : chunk)
            c = static_cast<char>(random());
        out << Base64Lines(chunk);
    }
    out << "--=_large--\r\n";
}

void BM_ParseOneOfEachKind(benchmark::State& state)
{
    const std::string dir = std::filesystem::temp_directory_path() / "brl-bench-stored-mail";
    std::filesystem::create_directories(dir + "/Attf");
    std::mt19937 random(7);
    std::vector<std::string> paths;
    // One number from each range of i % 20 in MakeMail: text, multipart, HTML and
    // quoted-printable.
    for (int i : {0, 12, 16, 19}) {
        paths.push_back(dir + "/" + std::to_string(i) + ".eml");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the timed loop reads it.
        std::ofstream(paths.back(), std::ios::binary) << MakeMail(i, random);
    }
    for (auto _ : state) {
        for (const std::string& p : paths) {
            CMailEntry entry;
            // The argument of the benchmark is the flags of the pass. One iteration reads all four
            // mails, so the time shown is for the four together.
            benchmark::DoNotOptimize(RenderStoredMail(static_cast<int>(state.range(0)), p, "", dir + "/Attf", entry));
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ParseOneOfEachKind)->Arg(0x60)->Arg(0x20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-data") == 0) {
        const std::string dir = std::string(argv[2]) + "/mails";
        const int count = argc == 4 ? std::atoi(argv[3]) : kMails;
        std::filesystem::create_directories(dir);
        // One generator runs through all mails, so a smaller N writes the same files as the first
        // N of a larger run.
        std::mt19937 random(21);
        for (int i = 0; i < count; ++i)
            std::ofstream(brl::Format("%s/%05d.eml", dir.c_str(), i), std::ios::binary) << MakeMail(i, random);
        return 0;
    }
    const bool views = argc == 3 && std::strcmp(argv[1], "--views") == 0;
    if (views || (argc == 4 && std::strcmp(argv[1], "--pass") == 0)) {
        // Base 0 lets strtol take the flags as written in the usage, 0x60 as hexadecimal, and also
        // 96 as decimal.
        const int flags = views ? kPreviewFlags : static_cast<int>(std::strtol(argv[2], nullptr, 0));
        // The time includes listing and sorting the files and making the folders, all done in
        // RunPass.
        const auto t0 = std::chrono::steady_clock::now();
        int read = 0;
        const int withSubject = RunPass(flags, argv[views ? 2 : 3], read, views);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The peak belongs to the whole process, which is why one process runs one pass.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // "mails" is the number with a subject, while the rate is taken over the files read.
        std::printf("files %d\nmails %d\nseconds %.3f\nmails_per_s %.0f\npeak_rss_kb %ld\n", read, withSubject, seconds,
                    read / seconds, usage.ru_maxrss);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-large") == 0) {
        WriteLargeMail(argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--large") == 0) {
        const std::string dir = argv[3];
        std::filesystem::create_directories(dir + "/Attf");
        // Done before the clock starts, unlike in RunPass, so that the time is that of the one
        // mail.
        brl::InstallDisplayPages();
        const auto t0 = std::chrono::steady_clock::now();
        CMailEntry entry;
        const bool read = ParseAsPreview(argv[2], dir, entry);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // The size shows whether the attachment was saved whole: 22 x 3,145,728 = 69,206,016
        // bytes. If data.bin is not there, file_size throws and the run ends without these lines.
        std::printf("read %d\nseconds %.3f\npeak_rss_kb %ld\nattachment_bytes %lld\n", read ? 1 : 0, seconds,
                    usage.ru_maxrss, static_cast<long long>(std::filesystem::file_size(dir + "/Attf/data.bin")));
        return 0;
    }
    // Any other command line ends up here, also a mode given with the wrong number of arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
