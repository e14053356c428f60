// Reading an address-list CSV file into a list.
#include "addrlist/csv_loader.h"

#include "addrlist/address_check.h"
#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/list_reader.h"
#include "addrlist/string_view_set.h"
#include "core/charset.h"
#include "core/project_record.h"
#include "core/text_encoding.h"
#include "core/written_text.h"
#include "project/list_slots.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace brl {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// What the user is told after a UTF-8 or EUC-JP list was decoded: that it was, the file lines
// holding bytes that are no character of it (a stray byte, a character cut short), and each
// character Shift-JIS cannot hold with the file line it stands on (the first few, then how many more).
std::string DescribeDecodedLoad(TextEncoding encoding, std::string_view decoded, char separator,
                                const std::vector<UnmappedCharacter>& unmapped)
{
    constexpr std::size_t kNamed = 10;
    std::string text = Format("名簿ファイルは%sで書かれていたため、Shift-JISに変換して読み込みました。保存するときは%sで書き戻します。"_sj,
                              TextEncodingName(encoding), TextEncodingName(encoding));
    const LineBreakStyle style = DetectLineBreakStyle(decoded, separator);
    const LowByte lineEnd = LineEndByte(style);
    std::vector<int> damagedLines;
    std::string named;
    std::size_t namedCount = 0, missing = 0;
    std::size_t counted = 0;
    int line = 1;
    for (const UnmappedCharacter& u : unmapped) {
        const std::size_t offset = std::min(u.offset, decoded.size());
        if (offset > counted) {
            line += static_cast<int>(lineEnd.Count(std::string_view(decoded).substr(counted, offset - counted)));
            counted = offset;
        }
        if (u.codePoint == 0xFFFD) {
            if (damagedLines.empty() || damagedLines.back() != line)
                damagedLines.push_back(line);
            continue;
        }
        ++missing;
        if (namedCount < kNamed) {
            named += Format("\nU+%04X (%d 行目)"_sj, static_cast<unsigned>(u.codePoint), line);
            ++namedCount;
        }
    }
    if (!damagedLines.empty()) {
        const std::size_t more = damagedLines.size() > kNamed ? damagedLines.size() - kNamed : 0;
        damagedLines.resize(damagedLines.size() - more);
        text += Format("\n%s 行目%sには%sとして読めないバイトがあるため、「?」に置き換えて読み込みました。"_sj,
                       JoinLineNumbers(damagedLines).c_str(),
                       more ? Format("ほか %d 行"_sj, static_cast<int>(more)).c_str() : "",
                       TextEncodingName(encoding));
    }
    if (missing == 0)
        return text;
    text += "\nShift-JISにない次の文字は「?」に置き換えました。編集しない行ではこれらの文字は保存しても元のまま残りますが、編集した行では失われます。"_sj;
    text += named;
    if (missing > namedCount)
        text += Format("\nほか %d 文字"_sj, static_cast<int>(missing - namedCount));
    return text;
}

// Rows looked at to tell whether the list's addresses stand where it reads them.
constexpr int kAddressSampleRows = 1000;
// Columns counted for where the addresses stand instead.
constexpr std::size_t kAddressSampleColumns = 256;

// Where a list's first rows hold their addresses: rows, rows with an address in the address
// column, and per column (from 0) the rows with an address in it.
struct AddressColumnSample {
    int rows = 0;
    int inPlace = 0;
    std::vector<int> perColumn;
    std::vector<std::string> firstRecord;   // the cells of the file's first record, for captions

    void Add(const std::vector<std::string_view>& fields, std::string_view address)
    {
        ++rows;
        if (CheckAddressSyntax(address) == kAddressValid)
            ++inPlace;
        const std::size_t count = std::min(fields.size(), kAddressSampleColumns);
        if (perColumn.size() < count)
            perColumn.resize(count, 0);
        for (std::size_t f = 0; f < count; ++f)
            if (FieldHoldsAddress(fields[f]))
                ++perColumn[f];
    }
};

// What the user is told when no row, or almost none, holds an address in the address column
// (`addressColumn` from 0): the column that holds them where one does, and how the list's
// column order is set. Empty when the addresses stand where they are read.
std::string MisplacedAddressText(const AddressColumnSample& sample, int addressColumn)
{
    if (sample.rows == 0 || 10 * sample.inPlace > sample.rows)
        return {};
    std::string text = Format("名簿の %d 行のうち、メールアドレスの列（%d 列目）にメールアドレスがあるのは %d 行だけです。"_sj,
                              sample.rows, addressColumn + 1, sample.inPlace);
    int best = -1;
    for (std::size_t f = 0; f < sample.perColumn.size(); ++f)
        if (static_cast<int>(f) != addressColumn && (best < 0 || sample.perColumn[f] > sample.perColumn[static_cast<std::size_t>(best)]))
            best = static_cast<int>(f);
    if (best < 0 || 2 * sample.perColumn[static_cast<std::size_t>(best)] < sample.rows) {
        text += "どの列にもメールアドレスが見つかりません。"_sj;
    } else {
        text += Format("メールアドレスは %d 列目"_sj, best + 1);
        const auto f = static_cast<std::size_t>(best);
        if (f < sample.firstRecord.size() && !sample.firstRecord[f].empty() && !FieldHoldsAddress(sample.firstRecord[f]))
            text += Format("（「%s」）"_sj, std::string(UnquoteCsvField(sample.firstRecord[f])).c_str());
        text += "にあります。"_sj;
        if (best <= 1)
            text += Format("「関連情報」タブの「名簿関係」にある「項目の並び順」を「%s」にすると読み込めます。"_sj,
                           best == 1 ? "名前->メール"_sj : "メール->名前"_sj);
        else
            text += "この名簿は1列目か2列目のメールアドレスを読みます。表計算ソフトでメールアドレスの列を1列目か2列目に移して保存し直し、「関連情報」タブの「名簿関係」にある「項目の並び順」で並び順を選んでください。"_sj;
    }
    return text + "メールアドレスでない行には送信しません。"_sj;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(ToSystemPath(a), ToSystemPath(b), ec) && !ec;
}

// Whether back.csv at `backPath` is as the program left it and holds `bytes`, a list's bytes
// as read in Shift-JIS: the copy a load would write. Its size tells most others apart unread.
bool BackCopyHolds(const std::string& backPath, const std::string& bytes)
{
    std::string held;
    return GetFileSize(backPath) == static_cast<std::int64_t>(bytes.size()) && ReadWholeFile(backPath, held) &&
           held == bytes && WrittenTextEncoding(backPath, held) == TextEncoding::Cp932;
}

// A file read but not taken: the list shows none of its rows, and a save must not write the
// rows the user adds over the lines it could not read.
CsvLoadResult Refused(CsvLoadResult& result, AddressListModel& list, int mode)
{
    result.refused = true;
    if (mode == kReadBaseList)
        list.FileLines = -1;
    return std::move(result);
}

} // namespace

CsvLoadResult LoadAddressList(const std::string& path, AddressListModel& list, char separator,
                              CProject& project, int mode, const CsvLoadHooks& hooks)
{
    CsvLoadResult result;
    const bool remote = StartsWithNoCase(path, "ftp://");
    std::string backPath;

    if (mode == kReadBaseList) {
        list.DeleteAllItems();
        if (hooks.loadCustomisation)
            hooks.loadCustomisation();
        if (!list.ListFolder.empty()) {
            backPath = JoinPath(list.ListFolder, "back.csv");
            // A list file that is itself the back.csv of its folder is never deleted.
            if (SameFile(backPath, path))
                backPath.clear();
        }
        list.Changed = 0;
        list.LineCount = 0;
        list.FileLines = 0;
        list.UndoList.clear();
        list.UndoGroup = 0;
        list.ListFileTime = remote ? -1 : GetModifiedTimeNs(path);
    }

    // Read the file whole; a remote list is fetched to a local copy first.
    std::string localPath = path;
    bool fetched = false;
    if (remote) {
        localPath.clear();
        if (hooks.fetchRemote && hooks.fetchRemote(path, localPath))
            fetched = true;
        else
            localPath.clear();
    }
    std::string bytes;
    const std::int64_t size = localPath.empty() ? -1 : GetFileSize(localPath);
    bool readOk = false;
    if (size > static_cast<std::int64_t>(kMaxListFileBytes)) {
        result.warnings.push_back(Format("名簿ファイルが大きすぎるため読み込めません。\n%s"_sj, path.c_str()));
    }
    // A list saved as UTF-8 (with or without a byte-order mark) or EUC-JP is read decoded, by
    // the program's one rule for text files; the file itself stays as it is.
    std::string utf8Note;
    TextEncoding encoding = TextEncoding::Cp932;
    if (size > 0 && size <= static_cast<std::int64_t>(kMaxListFileBytes)) {
        std::vector<UnmappedCharacter> unmapped;
        readOk = ReadTextFileDecoded(localPath, bytes, encoding, StandIn::Question, unmapped) && !bytes.empty();
        if (readOk && encoding != TextEncoding::Cp932)
            utf8Note = DescribeDecodedLoad(encoding, bytes, separator, unmapped);
    }

    // The column count, when the project asks for it to be counted from the file.
    if (mode == kReadBaseList) {
        int n = project.m_csvCol;
        if (n == -1) {
            n = readOk ? CountCommentColumns(FirstCsvRecord(bytes, separator), separator) : 0;
            project.m_csvCol = n;
        } else if (n > kMaxCommentColumns) {
            result.warnings.push_back(Format("コメント列が多すぎます。先頭の%d列だけを表示します（残りの列はファイルに残ります）。"_sj,
                                             kMaxCommentColumns));
        }
        n = std::clamp(n, 0, kMaxCommentColumns);
        if (list.CommentColumns != n || !list.IsCsvList || list.ColumnCount() != 7 + n)
            list.SetupAddressColumns(list.ListId, 1, n);
    }
    if (fetched)
        RemoveFile(localPath);
    // A list not read (and a remote one) has no back.csv: no save may take an old one for it.
    // One that is still the copy this load would make stays as it lies, and its memory in the
    // record of written files with it: rewritten, both would wait for the disk at every start.
    const bool backKept =
        readOk && !remote && !backPath.empty() && encoding == TextEncoding::Cp932 && BackCopyHolds(backPath, bytes);
    if (mode == kReadBaseList && !backPath.empty() && !backKept && FileExists(backPath))
        RemoveFile(backPath);
    if (!readOk)
        return result;
    result.fileRead = true;

    if (mode == kReadBaseList && !backPath.empty() && !remote && !backKept) {
        // back.csv is a working copy, rebuilt by any load it no longer matches, so it is written
        // without waiting for the disk; a copy that could not be written whole is removed.
        // It is the file as it lies on disk: the save writes a list back in the encoding it was
        // read in, with the bytes of every line the user did not touch.
        bool written = encoding == TextEncoding::Cp932 ? !FileExists(backPath) && AppendToFile(backPath, bytes)
                                                       : CopyFile(path, backPath);
        if (!written && encoding == TextEncoding::Cp932) {
            RemoveFile(backPath);
            written = WriteFileAtomic(backPath, bytes);
        }
        // The save reads back.csv as this load read the list, whatever a guess would make of it:
        // its bytes are remembered with that encoding. (UTF-8 reads as UTF-8 by any rule.)
        std::string copied;
        if (written && encoding == TextEncoding::Cp932)
            NoteTextFileWritten(backPath, bytes, encoding);
        else if (written && encoding == TextEncoding::EucJp && ReadWholeFile(backPath, copied))
            NoteTextFileWritten(backPath, copied, encoding);
        if (!written)
            result.warnings.push_back(
                SaveFailureText("バックアップファイルを作成できませんでした。この名簿は保存できません。"_sj, backPath, errno));
    }

    // UTF-16 cannot be read at all.
    const std::string_view all(bytes);
    if (IsUtf16Text(all)) {
        result.warnings.push_back("名簿ファイルはUTF-16で書かれているため読み込めません。Shift-JIS(CSV)で保存し直してください。"_sj);
        return Refused(result, list, mode);
    }
    if (!utf8Note.empty())
        result.warnings.push_back(std::move(utf8Note));
    // A file written with another separator would give rows of nothing but the addresses that
    // stood inside its notes: it is refused, and the user told how to read it.
    SeparatorJudgement judgement = JudgeListSeparator(all, separator, project.m_csvItem);
    if (judgement.other) {
        result.warnings.push_back(AnotherSeparatorText(judgement.other, separator, path, judgement.disagreeing));
        return Refused(result, list, mode);
    }

    list.Separator = separator;
    if (mode == kReadBaseList)
        list.Reserve(static_cast<int>(std::min<std::size_t>(all.size() / 24 + 16, 4u << 20)));
    if (hooks.progress)
        hooks.progress(0);

    const int n = list.CommentColumns;
    const int colCount = list.ColumnCount();
    const bool uniq = project.m_uniq != 0;
    const bool showAll = list.ShowAllMode != 0;
    const bool header = project.m_tIndx != 0;
    const int order = project.m_csvItem == -1 ? DetectCsvOrder(all, separator, header) : project.m_csvItem;

    // Addresses seen so far: the rows already in the list (their cells stay put while rows
    // are only appended) and the lines read.
    StringViewSet seen(uniq ? static_cast<std::size_t>(list.GetItemCount()) + all.size() / 128 : 0);
    if (uniq)
        for (int r = 0; r < list.GetItemCount(); ++r)
            seen.Insert(list.GetItemText(r, 3));
    // Addresses of a removal file, applied in one pass after the read.
    StringViewSet removals;

    // File lines (from 1) of the records that could not be read at all, by cause.
    std::vector<int> binary, tooLong;
    bool headerTaken = false;
    std::vector<std::string_view> cells(static_cast<std::size_t>(colCount));
    // Cells whose doubled quotes had to be read as one live here until the row is stored.
    std::vector<std::string> decoded(static_cast<std::size_t>(std::max(colCount, 4)));
    // Most addresses are views into `bytes`, which outlives the sets; one that needed
    // decoding lives in a buffer the next row reuses, so the set keeps a copy of it.
    auto remember = [&](StringViewSet& set, std::string_view address) {
        return address.data() == decoded[3].data() ? set.InsertCopy(address) : set.Insert(address);
    };
    char lineBuf[16];
    std::string_view lineText;
    int lastPercent = 0;

    AddressColumnSample sample;
    ListRowReader cursor(all, separator, order);
    cursor.SetForeignCells(std::move(judgement.foreignCells));
    std::string_view text, raw;
    int i = 0;
    for (; cursor.Next(text, raw); ++i) {
        if (list.LoadState.load(std::memory_order_relaxed) == kLoadStopRequested) {
            result.stopped = true;
            break;
        }
        if (hooks.progress) {
            const int percent = static_cast<int>(static_cast<double>(cursor.Position()) * 100.0 /
                                                 static_cast<double>(all.size()));
            if (percent != lastPercent) {
                lastPercent = percent;
                hooks.progress(percent);
            }
        }
        // A record too long or not text is left out whole: the cursor has already found its
        // true end, so the records after it read as they stand.
        if (text.size() > kMaxListLineBytes) {
            tooLong.push_back(cursor.FileLine() + 1);
            continue;
        }
        if (std::memchr(text.data(), '\0', text.size())) {
            binary.push_back(cursor.FileLine() + 1);
            continue;
        }
        const std::vector<std::string_view>& fields = cursor.ReadFields();
        const std::string_view field1 = fields[0];
        const std::string_view field2 = fields.size() > 1 ? fields[1] : std::string_view();

        if (i == 0 && mode == kReadBaseList)
            for (std::size_t f = 0; f < fields.size() && f < kAddressSampleColumns; ++f)
                sample.firstRecord.emplace_back(fields[f]);
        const bool isHeader = i == 0 && header;
        if (isHeader) {
            if (mode == kReadRemovalMerge)
                continue;
            list.SetColumnCaption(2, std::string(UnquoteCsvField(field2)));
            list.SetColumnCaption(3, std::string(UnquoteCsvField(field1)));
            for (int c = 0; c < n; ++c) {
                const std::size_t f = 2 + static_cast<std::size_t>(c);
                list.SetColumnCaption(4 + c, std::string(f < fields.size() ? UnquoteCsvField(fields[f]) : std::string_view()));
            }
            headerTaken = true;
            continue;
        }
        if (headerTaken && i == 1 && order == 1) {
            std::string nameCaption = list.Column(3).caption;
            list.SetColumnCaption(3, list.Column(2).caption);
            list.SetColumnCaption(2, std::move(nameCaption));
        }
        // What the rows hold where: a row without an address in its column is one too.
        if (mode == kReadBaseList && sample.rows < kAddressSampleRows && !text.empty())
            sample.Add(fields, DecodeAddressField(order == 1 ? field2 : field1, decoded[3]));
        const std::string_view name = DecodeCsvField(order == 1 ? field1 : field2, decoded[2]);
        const std::string_view address = DecodeAddressField(order == 1 ? field2 : field1, decoded[3]);
        if (address.empty())
            continue;
        // A line that another separator reads inside a note is no recipient of this reading.
        if (cursor.InForeignCell(address))
            continue;

        if (mode == kReadRemovalMerge) {
            remember(removals, address);
            continue;
        }
        const bool duplicate = uniq && !remember(seen, address);
        if (duplicate && !showAll)
            continue;

        std::fill(cells.begin(), cells.end(), std::string_view());
        cells[1] = duplicate ? kMarkDuplicate : (mode == kReadAddedMerge ? kMarkAddedMerge : std::string_view());
        cells[2] = name;
        cells[3] = address;
        for (int c = 0; c < n; ++c) {
            const std::size_t f = 2 + static_cast<std::size_t>(c);
            if (f < fields.size())
                cells[static_cast<std::size_t>(4 + c)] = DecodeCsvField(fields[f], decoded[static_cast<std::size_t>(4 + c)]);
        }
        auto res = std::to_chars(lineBuf, lineBuf + sizeof lineBuf, i);
        lineText = std::string_view(lineBuf, static_cast<std::size_t>(res.ptr - lineBuf));
        cells[static_cast<std::size_t>(4 + n)] = lineText;
        cells[static_cast<std::size_t>(5 + n)] = lineText;
        cells[static_cast<std::size_t>(6 + n)] = "0";
        const int added = list.AppendRow(cells, duplicate ? kImageExcludedRow : kImageOrdinaryRow);
        if (mode == kReadAddedMerge)
            list.SetMergeRow(added, true);
    }
    result.linesRead = i;

    if (mode == kReadRemovalMerge && !removals.Empty()) {
        std::vector<bool> remove(static_cast<std::size_t>(list.GetItemCount()), false);
        bool any = false;
        for (int r = 0; r < list.GetItemCount(); ++r) {
            if (!removals.Contains(list.GetItemText(r, 3)))
                continue;
            if (showAll) {
                list.MarkExcluded(r, kMarkRemovalMerge);
            } else {
                remove[static_cast<std::size_t>(r)] = true;
                any = true;
            }
        }
        if (any)
            list.RemoveRows(remove);
    }
    if (mode == kReadBaseList) {
        list.CsvOrder = order == 1 ? 1 : 0;
        list.RowFields = static_cast<int>(cursor.RowFields());
    }

    cursor.AppendNotes(result.warnings);
    if (std::string misplaced = MisplacedAddressText(sample, order == 1 ? 1 : 0); !misplaced.empty())
        result.warnings.push_back(std::move(misplaced));
    if (!binary.empty())
        result.warnings.push_back(Format("%s 行目にバイナリデータが含まれているため読み飛ばしました。"_sj,
                                         JoinLineNumbers(binary).c_str()));
    if (!tooLong.empty())
        result.warnings.push_back(Format("%s 行目は長すぎる(%d バイト超)ため読み飛ばしました。"_sj,
                                         JoinLineNumbers(tooLong).c_str(), static_cast<int>(kMaxListLineBytes)));

    if (result.stopped)
        return result;
    if (mode == kReadBaseList) {
        list.LineCount = i;
        list.FileLines = i;
    }
    if (hooks.progress && lastPercent != 100)
        hooks.progress(100);
    list.SortColumn = -1;
    return result;
}

} // namespace brl
