// The CSV join and split tool.
#include "addrlist/csv_tool.h"

#include "addrlist/csv_format.h"
#include "addrlist/list_reader.h"
#include "addrlist/string_view_set.h"
#include "core/sjis.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace brl {

namespace {

// The list order of the tool's order: 0 name first, 1 address first.
int ListOrder(int toolOrder)
{
    // The list reader's orders run the other way round: tool order 1 becomes 0, and every other
    // value becomes 1. TakeNameAndAddress also tests for exactly 1, so both must agree on how an
    // odd value is treated.
    return toolOrder == 1 ? 0 : 1;
}

// The records of a file in order, each with its own line break, read as the address lists
// read them: a line break inside a quoted cell stays in its record.
class RecordReader {
public:
    // The row reader is built only once the bytes are loaded. Next and Rows dereference m_rows, so
    // they may be called only after Open has returned true.
    bool Open(const std::string& path, char separator, int toolOrder)
    {
        if (!ReadWholeFile(path, m_bytes))
            return false;
        m_rows.emplace(m_bytes, separator, ListOrder(toolOrder));
        return true;
    }
    // False at the end of the file.
    bool Next(std::string_view& text, std::string_view& raw) { return m_rows->Next(text, raw); }
    ListRowReader& Rows() { return *m_rows; }

private:
    // Declared before m_rows, so the bytes are destroyed after the reader that was built on them.
    std::string m_bytes;
    std::optional<ListRowReader> m_rows;
};

// An output file written under a temporary name in its folder and renamed when complete.
class AtomicOutput {
public:
    // An output that was never committed leaves no temporary file behind, whichever way its
    // owner's scope ends.
    ~AtomicOutput() { Discard(); }
    // The temporary file is made in the target's own folder so that the later rename stays within
    // one file system. An output that is still open must be committed or discarded first, because
    // this overwrites m_file and m_temp.
    bool Create(const std::string& path)
    {
        m_path = path;
        m_error = 0;
        const std::string folder = GetParent(path);
        if (!CreateUniqueFile(folder.empty() ? "." : folder, ".~brl-csv", "", m_temp))
            return Failed();
        m_file = std::fopen(ToSystemPath(m_temp).c_str(), "wb");
        if (!m_file) {
            // Called before RemoveFile, which could change errno.
            Failed();
            RemoveFile(m_temp);
            m_temp.clear();
            return false;
        }
        // Must come before the first write: setvbuf is valid only on a stream that has not been
        // used yet. The buffer is 1 MiB.
        std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
        return true;
    }
    // A failure sticks: after the first short write nothing more is written and every later call
    // returns false. Callers may therefore ignore the result, since Commit checks m_ok again.
    bool Write(std::string_view bytes)
    {
        m_ok = m_ok && (std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size() || Failed());
        return m_ok;
    }
    // `durable`: the data reaches the disk before the rename; otherwise the caller syncs the
    // file system once after a series of files.
    bool Commit(bool durable)
    {
        if (!m_file)
            return false;
        // Failed() returns false, so each "|| Failed()" records errno and turns the step into a
        // failure. The && chain skips the flush after a failed write, and the fsync after a failed
        // flush.
        bool ok = m_ok && (std::fflush(m_file) == 0 || Failed())
                  && (!durable || fsync(fileno(m_file)) == 0 || Failed());
        // Here ok stands on the right of &&, so fchmod and fclose run even when an earlier step
        // failed. The mode has to be set while the descriptor is still open.
        ok = (fchmod(fileno(m_file), 0644) == 0 || Failed()) && ok;
        ok = (std::fclose(m_file) == 0 || Failed()) && ok;
        m_file = nullptr;
        // The target is touched only here, after every earlier step has succeeded. Until then an
        // existing file at m_path keeps its old content.
        ok = ok && (RenameFile(m_temp, m_path) || Failed());
        if (!ok)
            RemoveFile(m_temp);
        // With both m_file and m_temp cleared, a later Discard or the destructor finds nothing to
        // remove.
        m_temp.clear();
        return ok;
    }
    void Discard()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        if (!m_temp.empty())
            RemoveFile(m_temp);
        m_temp.clear();
    }
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    // The errno of the first step that failed.
    int Error() const { return m_error; }

private:
    static std::string GetParent(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    // Keeps the first failure's errno (later steps and the clean-up change it); false.
    bool Failed()
    {
        if (m_error == 0)
            m_error = errno;
        return false;
    }

    std::FILE* m_file = nullptr;
    std::string m_path;
    // Not empty exactly as long as there is a temporary file to rename or remove.
    std::string m_temp;
    bool m_ok = true;
    int m_error = 0;
};

// Compares device and inode instead of text, so a link or another spelling of the same file
// matches. If either path cannot be examined the answer is false, which covers an output that does
// not exist yet.
bool SamePath(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (stat(ToSystemPath(ResolveExistingPath(a)).c_str(), &sa) != 0 ||
        stat(ToSystemPath(ResolveExistingPath(b)).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Why an input cannot be taken, looked at in its first block; empty when it can.
std::string InputProblem(const std::string& path)
{
    if (!FileExists(path))
        return Format("入力ファイルが見つかりません。\n%s"_sj, path.c_str());
    std::string head;
    if (!ReadFileRange(path, 0, 65536, head))
        return Format("入力ファイルを読み込めません。\n%s"_sj, path.c_str());
    // Tested before the NUL check, because ASCII characters in UTF-16 contain zero bytes and would
    // otherwise get the less helpful message about non-text data.
    if (IsUtf16Text(head))
        return Format("入力ファイルはUTF-16で書かれているため使えません。Shift-JISで保存し直してください。\n%s"_sj,
                      path.c_str());
    if (head.find('\0') != std::string::npos)
        return Format("入力ファイルにテキストでないデータ(NUL文字)が含まれています。\n%s"_sj, path.c_str());
    // The mark alone is enough to refuse the file, even if the bytes after it would fail the UTF-8
    // check below.
    if (head.rfind("\xEF\xBB\xBF", 0) == 0)
        return Format("入力ファイルはUTF-8で書かれているため使えません。Shift-JISで保存し直してください。\n%s"_sj,
                      path.c_str());
    // Valid UTF-8 with non-ASCII text is almost never Shift-JIS; a block may cut the last
    // character, so only the bytes up to the last line break are judged.
    const std::size_t lf = head.rfind('\n');
    const std::string_view judged = lf == std::string::npos ? std::string_view(head) : std::string_view(head).substr(0, lf);
    bool multi = false, valid = true;
    // Walks the text character by character; follow is the number of continuation bytes the lead
    // byte calls for, or -1 if it cannot begin a character. UTF-8 "あ" is E3 81 82: E3 gives 2,
    // both next bytes match 10xxxxxx, so valid and multi hold and the file is refused. In
    // Shift-JIS it is 82 A0: 82 is no lead byte, so valid becomes false and the file is accepted.
    for (std::size_t i = 0; i < judged.size() && valid;) {
        const unsigned char c = static_cast<unsigned char>(judged[i]);
        int follow = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        // The length test also keeps judged[i + k] below within the view.
        if (follow < 0 || (follow > 0 && i + static_cast<std::size_t>(follow) >= judged.size())) {
            valid = false;
            break;
        }
        for (int k = 1; k <= follow; ++k)
            valid = valid && (static_cast<unsigned char>(judged[i + k]) & 0xC0) == 0x80;
        multi = multi || follow > 0;
        i += static_cast<std::size_t>(follow) + 1;
    }
    // Pure ASCII is valid UTF-8 too, but it leaves multi false and is accepted, as it reads the
    // same in Shift-JIS.
    if (valid && multi)
        return Format("入力ファイルはUTF-8で書かれているため使えません。Shift-JISで保存し直してください。\n%s"_sj,
                      path.c_str());
    return {};
}

// Removes at most one LF and then one CR, so "a\r\n", "a\n" and "a\r" all give "a", while "a\n\n"
// keeps its first LF.
std::string_view WithoutLineBreak(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

namespace {

// A row with too few cells gives an empty string for the missing one. Each decoded cell is copied
// into its own string because both calls share scratch. The address and the name have different
// decoders, so the two cannot simply be swapped.
void TakeNameAndAddress(const std::vector<std::string_view>& fields, int order, std::string& name, std::string& address)
{
    std::string scratch;
    auto cell = [&](std::size_t f, auto decode) {
        return f < fields.size() ? std::string(decode(fields[f], scratch)) : std::string();
    };
    address = cell(order == 1 ? 0 : 1, DecodeAddressField);
    name = cell(order == 1 ? 1 : 0, DecodeCsvField);
}

} // namespace

// Both cells are filled in even when the result is false.
bool SplitCsvField(std::string_view line, char separator, int order, std::string& name, std::string& address)
{
    std::vector<std::string_view> fields;
    const bool cells = SplitListRow(line, separator, ListOrder(order), 0, fields);
    TakeNameAndAddress(fields, order, name, address);
    return cells;
}

// Works in two passes. The first reads every input and keeps only the numbers of the chosen
// records; the second opens the inputs again and copies those records. Both passes must therefore
// use the same separator and order, or the numbers would point at other records. The stop value is
// shared with the requesting side: it is reset here, polled in both passes and set to
// kCsvToolReadDone between them.
CsvToolCounts RunCsvTool(const std::vector<std::string>& inputs, const CsvToolOptions& options,
                         std::atomic<int>& stop, const CsvToolReport& report)
{
    CsvToolCounts counts;
    auto message = [&](const std::string& text, unsigned flags, bool captioned = true) {
        if (report.message)
            report.message(text, flags, captioned);
    };
    // Without a callback every question counts as answered with OK, so existing files are
    // overwritten.
    auto ask = [&](const std::string& text, unsigned flags) { return !report.ask || report.ask(text, flags); };
    // The last value lives inside the lambda and starts at -1, so the first 0 is reported and
    // repeats are not.
    auto progress = [&, last = -1](int percent) mutable {
        if (percent != last && report.progress)
            report.progress(percent);
        last = percent;
    };

    stop = kCsvToolNoStop;
    std::int64_t total = 0;
    // A negative size counts as 0. The check that follows guarantees a total above zero, which the
    // percentage in the reading loop divides by.
    for (const std::string& path : inputs)
        total += std::max<std::int64_t>(0, GetFileSize(path));
    if (total <= 0) {
        message("有効なファイルがありません。"_sj, MB_ICONQUESTION);
        return counts;
    }
    // All inputs are examined before any is processed, so one unsuitable file ends the run before
    // anything is written.
    for (const std::string& path : inputs) {
        const std::string problem = InputProblem(path);
        if (!problem.empty()) {
            message(problem, MB_ICONWARNING);
            return counts;
        }
    }
    const int perFile = options.rowsPerFile;
    // Checked for a join as well, although only a split uses the number.
    if (perFile <= 0) {
        message("Error 1", MB_OK, false);
        return counts;
    }

    StringViewSet notSend(options.excludeNotSend ? options.notSendAddresses.size() : 0);
    if (options.excludeNotSend) {
        for (const std::string& a : options.notSendAddresses)
            notSend.Insert(a);
    }
    if (report.status)
        report.status({});
    const char separator = options.tab ? '\t' : ',';

    // Reading: the chosen line numbers of each input row, in order.
    std::vector<std::vector<int>> chosen(inputs.size());
    // One set serves all inputs, so an address repeated in a later file is dropped too; the first
    // occurrence is the one kept.
    StringViewSet seen(1024);
    std::int64_t bytesRead = 0;
    std::string name, address, unbalanced;
    for (std::size_t k = 0; k < inputs.size() && stop == kCsvToolNoStop; ++k) {
        RecordReader reader;
        if (!reader.Open(inputs[k], separator, options.order))
            continue;
        // lineNo counts records from 0, including the header and skipped rows, exactly as the
        // writing pass counts them. With a header and three good rows, lines ends at 4,
        // counts.read grows by 3 and the chosen numbers are 1, 2 and 3.
        int lineNo = -1, lines = 0, excluded = 0;
        std::string_view text, line;
        while (stop == kCsvToolNoStop && reader.Next(text, line)) {
            ++lineNo;
            ++lines;
            if (options.header && lineNo == 0)
                continue;
            ++counts.read;
            bytesRead += static_cast<std::int64_t>(line.size());
            progress(static_cast<int>(100 * bytesRead / total));
            TakeNameAndAddress(reader.Rows().ReadFields(), options.order, name, address);
            // Rows without an address are counted as read but not as excluded, so read can be
            // larger than excluded plus output.
            if (address.empty())
                continue;
            if (options.excludeNotSend && notSend.Contains(address)) {
                ++counts.excluded;
                ++excluded;
                continue;
            }
            if (options.unique) {
                if (seen.Contains(address)) {
                    ++counts.excluded;
                    ++excluded;
                    continue;
                }
                // InsertCopy, because address is overwritten by the next row; the not-send strings
                // stay in options for the whole run, so plain Insert is enough for them.
                seen.InsertCopy(address);
            }
            chosen[k].push_back(lineNo);
            ++counts.output;
        }
        if (const std::size_t openQuotes = reader.Rows().StrayQuoteRecords())
            unbalanced += Format("\n%s (%d行)"_sj, inputs[k].c_str(), static_cast<int>(openQuotes));
        if (report.inputCounts)
            report.inputCounts(static_cast<int>(k), lines, excluded);
    }
    progress(100);

    bool writeFailed = false;   // a failure of the writing was told, by the message that named it
    bool readFailed = false;    // an input could not be read again for its lines, as told
    int filesWritten = 0;       // output files complete on the disk
    // A failure text replaces the stop or end text, and a read failure takes precedence over a
    // write failure. The stop value is read when this is called, so it must still hold the request
    // at that point.
    auto finish = [&] {
        progress(100);
        std::string text = stop == kCsvToolStopRequested ? "途中キャンセルしました"_sj : "終了しました"_sj;
        if (writeFailed || readFailed) {
            text = readFailed ? "入力ファイルの読み込みに失敗しました。"_sj : "書き出しに失敗しました。"_sj;
            if (filesWritten > 0)
                text += Format("\nそれまでに書き出した %d 個のファイルは残っています。"_sj, filesWritten);
        }
        if (!unbalanced.empty())
            text += "\n\n引用符(\")が項目を囲んでいない行があります。その引用符は文字として読みました:"_sj + unbalanced;
        message(text, writeFailed || readFailed ? MB_ICONWARNING : MB_ICONINFORMATION);
        return counts;
    };
    if (stop == kCsvToolStopRequested)
        return finish();
    if (report.status)
        report.status(Format("読み込み件数:%d\n条件除外件数:%d\n出力件数:%d"_sj, counts.read, counts.excluded,
                             counts.output));
    // From here on the value is 2 instead of 0; the writing pass tests only for
    // kCsvToolStopRequested.
    stop = kCsvToolReadDone;
    // Returning here means no empty output is created and no division by a zero counts.output
    // happens below.
    if (counts.output == 0)
        return finish();

    // Writing: the chosen lines, copied as they stand.
    auto isInput = [&](const std::string& path) {
        // Checked against every input, not just the current one: replacing a file that is still to
        // be read again would invalidate its chosen record numbers.
        for (const std::string& in : inputs) {
            if (SamePath(in, path))
                return true;
        }
        return false;
    };
    AtomicOutput out;
    int inFile = 0, fileNumber = 0;
    bool needBreak = false;   // the last line written had no line break of its own
    auto openOutput = [&](const std::string& path) {
        if (isInput(path)) {
            message(Format("入力ファイルと出力ファイルが同じです。\n%s"_sj, path.c_str()), MB_ICONSTOP);
            writeFailed = true;
            return false;
        }
        // Declining sets neither failure flag, so the closing message is not a failure text.
        if (PathExists(path) &&
            !ask(Format("このファイルは既に存在します。\n%s\n上書きしますか?"_sj, path.c_str()), MB_OKCANCEL | MB_ICONINFORMATION))
            return false;
        if (!out.Create(path)) {
            message(SaveFailureText("出力ファイルを作成できません。"_sj, path, out.Error()), MB_ICONWARNING);
            writeFailed = true;
            return false;
        }
        // Recorded at opening, so the list may name a file that is later discarded; filesWritten
        // counts only the committed ones. The join branch also relies on this entry to open its
        // output just once.
        counts.outputFiles.push_back(path);
        inFile = 0;
        needBreak = false;
        return true;
    };
    // Having nothing open counts as success, which lets the split branch call this before its
    // first file.
    auto closeOutput = [&] {
        if (!out.IsOpen())
            return true;
        // A joined file is synced on its own before the rename; split files are left to the single
        // syncfs at the end.
        if (out.Commit(!options.split)) {
            ++filesWritten;
            return true;
        }
        message(SaveFailureText("出力ファイルを書き込めません。"_sj, out.Path(), out.Error()), MB_ICONWARNING);
        writeFailed = true;
        return false;
    };

    bool failed = false;
    for (std::size_t k = 0; k < inputs.size() && !failed; ++k) {
        if (chosen[k].empty())
            continue;
        RecordReader reader;
        if (!reader.Open(inputs[k], separator, options.order)) {
            message(Format("入力ファイルを読み込めません。\n%s"_sj, inputs[k].c_str()), MB_ICONWARNING);
            readFailed = true;
            failed = true;
            break;
        }
        int lineNo = -1;
        std::string_view text, line;
        // The numbers are in ascending order and lineNo carries on between them, so one forward
        // pass is enough. For 1 and 4 the reader takes records 0 and 1, then 2, 3 and 4.
        for (const int wanted : chosen[k]) {
            bool found = false;
            while (reader.Next(text, line)) {
                if (++lineNo == wanted) {
                    found = true;
                    break;
                }
            }
            // The input now has fewer records than the reading pass saw, so the remaining numbers
            // cannot be resolved.
            if (!found) {
                message(Format("入力ファイルが読み込みの後に変更されたため、書き出しを中止しました。\n%s"_sj,
                               inputs[k].c_str()),
                        MB_ICONWARNING);
                readFailed = true;
                failed = true;
                break;
            }
            if (options.split) {
                // With 800 rows per file, records 1 to 800 go to _001; at record 801 inFile is
                // 800, so that file is committed and _002 is opened.
                if (!out.IsOpen() || inFile >= perFile) {
                    if (!closeOutput()) {
                        failed = true;
                        break;
                    }
                    const std::string path = Format("%s/%s_%03d.CSV", options.splitFolder.c_str(),
                                                    options.commonPart.c_str(), ++fileNumber);
                    // A split honours a stop only between files, when the previous one is already
                    // complete. If the user chooses to go on, the request is cleared so that it is
                    // not asked about again at the next file.
                    if (stop == kCsvToolStopRequested) {
                        if (ask("キャンセルしますか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION)) {
                            failed = true;
                            break;
                        }
                        stop = kCsvToolReadDone;
                    }
                    if (!openOutput(path)) {
                        failed = true;
                        break;
                    }
                }
            } else {
                if (!out.IsOpen() && counts.outputFiles.empty() && !openOutput(options.outputFile)) {
                    failed = true;
                    break;
                }
                // A join stops where it is asked to; the unfinished file is not kept.
                if (stop == kCsvToolStopRequested) {
                    out.Discard();
                    failed = true;
                    break;
                }
            }
            // Happens where an input's last record has no line break and another record follows:
            // "a" and "b\n" become "a\r\nb\n". openOutput clears the flag, so a new file never
            // begins with a blank line.
            if (needBreak)
                out.Write("\r\n");
            // A line from inside an input that begins a file must not begin it with what the
            // readers take for a byte-order mark.
            if (inFile == 0 && BeginsAsByteOrderMark(line))
                out.Write(QuoteLeadingMark(line, separator));
            else
                out.Write(line);
            // A record keeps its own line end, LF, CR LF or CR alone (a Macintosh export).
            needBreak = line.empty() || (line.back() != '\n' && line.back() != '\r');
            // Raised only after the record is written, because the byte-order-mark test above
            // needs 0 for the first record of a file.
            ++inFile;
            ++counts.written;
            progress(static_cast<int>(100LL * counts.written / counts.output));
        }
    }
    // Removes only the unfinished file; split files committed before the failure stay on the disk.
    if (failed)
        out.Discard();
    else
        closeOutput();
    // One flush of the file system for all split files instead of one per file of 800 lines.
    if (options.split && !counts.outputFiles.empty()) {
        // syncfs needs a descriptor on the file system concerned, and the folder itself serves for
        // that. This also runs after a failure, so the split files already committed are flushed
        // too.
        const int fd = ::open(ToSystemPath(options.splitFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            syncfs(fd);
            ::close(fd);
        }
    }
    return finish();
}

CsvDomainFilter LoadCsvDomainFilter(const std::string& dataFolder)
{
    CsvDomainFilter filter;
    const std::string select = JoinPath(dataFolder, "CDdomain1.txt");
    const std::string exclude = JoinPath(dataFolder, "CDdomain2.txt");
    std::string path;
    if (FileExists(select)) {
        // Loading changes the disk here, so the folder is left with one list.
        RemoveFile(exclude);
        path = select;
    } else if (FileExists(exclude)) {
        // The mode comes from which file exists, not from its content. With neither file the
        // result is a select filter without domains.
        filter.exclude = true;
        path = exclude;
    } else {
        return filter;
    }
    std::string bytes;
    ReadWholeFile(path, bytes);
    std::string_view all = bytes;
    // Each step takes one line including its LF, and the last line may lack one.
    // "a.jp\r\n\r\nb.jp" gives "a.jp" and "b.jp"; the blank line is dropped.
    while (!all.empty()) {
        const std::size_t eol = all.find('\n');
        const std::string_view line = WithoutLineBreak(all.substr(0, eol == std::string_view::npos ? all.size() : eol + 1));
        all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
        if (!line.empty())
            filter.domains.emplace_back(line);
    }
    return filter;
}

bool SaveCsvDomainFilter(const std::string& dataFolder, const CsvDomainFilter& filter, FileFailure* failure)
{
    std::string text;
    for (const std::string& d : filter.domains)
        text += d + "\r\n";
    const std::string keep = JoinPath(dataFolder, filter.exclude ? "CDdomain2.txt" : "CDdomain1.txt");
    const std::string other = JoinPath(dataFolder, filter.exclude ? "CDdomain1.txt" : "CDdomain2.txt");
    // The new list is written before the other one is removed, so a failed write leaves the
    // opposite list in place.
    if (!WriteFileAtomic(keep, text))
        return NoteFileFailure(failure, keep);
    RemoveFile(other);
    return true;
}

} // namespace brl
