// Writing an edited CSV address list back to its file, rebuilt from back.csv.
#include "addrlist/list_save.h"

#include "addrlist/address_list_model.h"
#include "addrlist/csv_format.h"
#include "addrlist/csv_loader.h"
#include "addrlist/list_reader.h"
#include "addrlist/list_undo.h"
#include "core/written_text.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/text_buffer.h"

#include <cerrno>
#include <map>
#include <vector>

namespace brl {

namespace {

// The lines of a list file's bytes as the load walked its text, when its encoding keeps the
// walk's bytes (quotes, separators, line breaks) where the text has them; else none.
std::vector<std::string_view> LinesAsOnDisk(const ListFileBytes& file, char separator, std::size_t lines)
{
    std::string_view bytes = file.bytes;
    if (file.reading.encoding == TextEncoding::Utf8Bom && bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::vector<std::string_view> raws;
    CsvLineCursor cursor(bytes, separator);
    std::string_view text, raw;
    while (cursor.Next(text, raw))
        raws.push_back(raw);
    if (raws.size() != lines)
        raws.clear();
    return raws;
}

// The lines a save wrote: how many, and the line each row went to (line, row), in file order.
struct WrittenLines {
    int count = 0;
    bool rebuilt = false;
    std::vector<std::pair<int, int>> rows;
    // The lines copied as read that hold no row of the list, with their line in back.csv.
    std::vector<std::pair<int, int>> others;
};

// The saved text with the rebuilt lines' cells in `forms`. `plain` receives the text in Shift-JIS
// where the result is in another encoding.
std::string BuildSavedText(const AddressListModel& list, std::string_view back, std::vector<int>* rowLines,
                           const ListFileBytes* file, TextEncoding* writtenIn, CellForms forms, std::string& plain,
                           WrittenLines& saved)
{
    plain.clear();
    saved = {};
    if (rowLines)
        rowLines->assign(static_cast<std::size_t>(list.GetItemCount()), -1);
    // The lines of back.csv, walked as the load walked them so that line numbers agree. Lines
    // written anew end as the file's own do: a CR LF among lines ending in CR alone would make
    // the next load take the file for a CR LF one and run those lines together.
    std::vector<std::string_view> raws;
    CsvLineCursor cursor(back, list.Separator);
    bool lastEnded = true;
    {
        std::string_view text, raw;
        while (cursor.Next(text, raw)) {
            raws.push_back(raw);
            lastEnded = text.size() < raw.size();
        }
    }
    const std::string_view lineBreak = cursor.Style() == LineBreakStyle::Cr ? "\r" : "\r\n";
    // A file read in another encoding than Shift-JIS is written back in it: the lines the user
    // did not touch with their own bytes (characters Shift-JIS lacks included), rebuilt lines
    // converted.
    const bool encoded = file && file->reading.encoding != TextEncoding::Cp932;
    std::vector<std::string_view> onDisk;
    if (encoded)
        onDisk = LinesAsOnDisk(*file, list.Separator, raws.size());
    const bool ownBytes = encoded && onDisk.size() == raws.size();
    int written = 0;
    // A rebuilt line EUC-JP cannot hold as it stands (a user-defined character) sends the whole
    // list to Shift-JIS, as below.
    bool lossy = false;
    auto put = [&](int row, std::string_view fileLine, std::string& out) {
        saved.rebuilt = true;
        saved.rows.emplace_back(written, row);
        if (encoded) {
            const std::string line = BuildCsvLine(list, row, fileLine, lineBreak, forms);
            plain += line;
            std::string bytes = EncodeTextAs(line, file->reading);
            if (file->reading.encoding == TextEncoding::EucJp) {
                std::string back = bytes;
                std::vector<UnmappedCharacter> unmapped;
                DecodeTextInPlace(back, TextEncoding::EucJp, StandIn::Question, unmapped);
                lossy = lossy || back != line;
            }
            out += bytes;
        } else
            out += BuildCsvLine(list, row, fileLine, lineBreak, forms);
        if (rowLines)
            (*rowLines)[static_cast<std::size_t>(row)] = written;
        ++written;
    };
    const int lines = static_cast<int>(raws.size());

    // What each line becomes: -1 copied as read, -2 left out, else the row rebuilt over it.
    std::vector<int> lineRow(static_cast<std::size_t>(lines), -1);
    std::vector<int> shownRow(static_cast<std::size_t>(lines), -1);
    std::map<int, std::vector<int>> insertedBefore;
    std::vector<int> tail;
    const int stateColumn = list.RowStateColumn();
    const int lineColumn = list.LineNumberColumn();
    const int posColumn = list.InsertPosColumn();
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (list.IsMergeRow(r))
            continue;
        const int state = list.GetItemInt(r, stateColumn);
        const int line = list.GetItemInt(r, lineColumn);
        if (state == kRowLoaded || state == kRowModified) {
            if (line < 0 || line >= lines)
                continue;
            // A row whose cells are still what its line reads as keeps the line's bytes: a
            // rebuild would quote its cells anew, and the readings of the file by other
            // separators, which the next load weighs, pair quotes across lines.
            if (state == kRowModified && !RowReadsAsLine(list, r, raws[static_cast<std::size_t>(line)], lineBreak))
                lineRow[static_cast<std::size_t>(line)] = r;
            shownRow[static_cast<std::size_t>(line)] = r;
        } else if (state == kRowInserted) {
            const int pos = list.GetItemInt(r, posColumn);
            if (pos >= 0 && pos < lines)
                insertedBefore[pos].push_back(r);
            else
                tail.push_back(r);
        } else {
            tail.push_back(r);
        }
    }
    const std::vector<bool> deleted = DeletedLines(list, lines);

    std::string out;
    ReserveText(out, back.size() + back.size() / 16 + 256);
    auto next = insertedBefore.begin();
    for (int i = 0; i < lines; ++i) {
        if (next != insertedBefore.end() && next->first == i) {
            for (int r : next->second)
                put(r, {}, out);
            ++next;
        }
        const std::size_t k = static_cast<std::size_t>(i);
        if (lineRow[k] >= 0) {
            put(lineRow[k], raws[k], out);
            // A last line without a break stays so: another reading may end its last cell there.
            if (i == lines - 1 && !lastEnded && tail.empty()) {
                out.resize(out.size() - lineBreak.size());
                if (encoded)
                    plain.resize(plain.size() - lineBreak.size());
            }
        } else if (shownRow[k] < 0 && deleted[k]) {
            continue;
        } else {
            if (ownBytes)
                out += onDisk[k];
            else if (encoded)
                out += EncodeTextAs(raws[k], file->reading);
            else
                out += raws[k];
            if (encoded)
                plain += raws[k];
            if (rowLines && shownRow[k] >= 0)
                (*rowLines)[static_cast<std::size_t>(shownRow[k])] = written;
            if (shownRow[k] >= 0)
                saved.rows.emplace_back(written, shownRow[k]);
            else
                saved.others.emplace_back(written, i);
            ++written;
        }
        // A last line without its line break gets one before rows follow it.
        if (i == lines - 1 && !lastEnded && lineRow[k] < 0 && !tail.empty()) {
            out += lineBreak;
            if (encoded)
                plain += lineBreak;
        }
    }
    for (int r : tail)
        put(r, {}, out);
    // A line copied as read from inside the file may now begin it: the load would take a
    // first cell of mark bytes for a byte-order mark and refuse the whole list.
    if (BeginsAsByteOrderMark(out)) {
        out = QuoteLeadingMark(out, list.Separator);
        if (encoded)
            plain = QuoteLeadingMark(plain, list.Separator);
    }
    if (encoded && (file->reading.encoding == TextEncoding::Utf8Bom ||
                    (file->reading.encoding == TextEncoding::Utf8 && NeedsUtf8Mark(out))))
        out.insert(0, "\xEF\xBB\xBF");
    // EUC-JP text the edits made read as Shift-JIS, or that lost a character, would come back
    // as other characters: the list is then written in Shift-JIS, which reads back as it is.
    if (encoded && file->reading.encoding == TextEncoding::EucJp && (lossy || DetectTextEncoding(out) != TextEncoding::EucJp))
        return BuildSavedText(list, back, rowLines, nullptr, writtenIn, forms, plain, saved);
    if (writtenIn)
        *writtenIn = encoded ? file->reading.encoding : TextEncoding::Cp932;
    saved.count = written;
    return out;
}

// Each record of `text` as the load reads it: `visit(line, fields, taken)` with its fields
// (unread, empty, where the load leaves the record out unread) and whether the load takes a row
// from it (an address, outside the other readings' cells over lines). Returns the records.
template <class Visit>
int ReadListRecords(const AddressListModel& list, std::string_view text, Visit visit)
{
    ListRowReader reader(text, list.Separator, list.CsvOrder);
    reader.SetForeignCells(JudgeListSeparator(text, list.Separator, list.CsvOrder).foreignCells);
    const std::vector<std::string_view> none;
    std::string_view record, raw;
    std::string scratch;
    int line = 0;
    for (; reader.Next(record, raw); ++line) {
        if (record.size() > kMaxListLineBytes || record.find('\0') != std::string_view::npos) {
            visit(line, none, false);
            continue;
        }
        const std::vector<std::string_view>& fields = reader.ReadFields();
        const std::size_t f = list.CsvOrder == 1 ? 1 : 0;
        const std::string_view address = f < fields.size() ? DecodeAddressField(fields[f], scratch) : std::string_view();
        visit(line, fields, !address.empty() && !reader.InForeignCell(address));
    }
    return line;
}

// Whether the next load reads `saved` as the list: the list's separator holds as it held for
// `back` (the load judged it with the rows' order known and unknown; `other` receives the one
// found instead), each row is read from the line the save put it on, and each line copied as
// read gives a row where it gave one at the load, in as many lines as the save wrote. A quote
// left open on a line before meets the quotes of the rebuilt lines, which may close it and run
// lines together; the readings by the other separators pair quotes across lines, and their
// cells leave out the rows they hold.
bool ReadsAsTheList(const AddressListModel& list, std::string_view back, std::string_view saved,
                    const WrittenLines& lines, char& other)
{
    other = 0;
    for (const int order : {list.CsvOrder, -1}) {
        other = JudgeListSeparator(saved, list.Separator, order).other;
        if (other && !JudgeListSeparator(back, list.Separator, order).other)
            return false;
        other = 0;
    }
    // What each line of `saved` must read as: a row of the list, or the back.csv line it copies.
    std::vector<int> rowOf(static_cast<std::size_t>(lines.count), -1), backLine(rowOf.size(), -1);
    for (const auto& [line, row] : lines.rows)
        rowOf[static_cast<std::size_t>(line)] = row;
    for (const auto& [line, from] : lines.others)
        backLine[static_cast<std::size_t>(line)] = from;
    std::vector<char> takenAtLoad;
    if (!lines.others.empty())
        ReadListRecords(list, back, [&](int, const std::vector<std::string_view>&, bool taken) { takenAtLoad.push_back(taken); });
    bool same = true;
    const int read = ReadListRecords(list, saved, [&](int line, const std::vector<std::string_view>& fields, bool taken) {
        if (!same || line >= lines.count)
            return;
        const auto k = static_cast<std::size_t>(line);
        if (rowOf[k] >= 0)
            same = taken && FieldsReadAsRow(list, rowOf[k], fields);
        else if (backLine[k] >= 0)
            same = static_cast<std::size_t>(backLine[k]) < takenAtLoad.size() &&
                   static_cast<bool>(takenAtLoad[static_cast<std::size_t>(backLine[k])]) == taken;
    });
    return same && read == lines.count;
}

} // namespace

std::string BuildSavedListText(const AddressListModel& list, std::string_view back, std::vector<int>* rowLines,
                               const ListFileBytes* file, TextEncoding* writtenIn, SavedListReading* reading)
{
    if (reading)
        *reading = {};
    // The rebuilt cells are quoted where they hold another separator. Where the file has lines
    // of another separator whose quotes pair across lines, those quotes may tip the load's
    // judgement of the separator: the program does not write a list its next load refuses
    // when the cells can keep the forms their fields had instead.
    std::string plain;
    WrittenLines lines;
    std::string out = BuildSavedText(list, back, rowLines, file, writtenIn, CellForms::kQuoted, plain, lines);
    if (!lines.rebuilt)
        return out;
    char other = 0;
    if (ReadsAsTheList(list, back, plain.empty() ? out : plain, lines, other))
        return out;
    std::string plainAsHad;
    TextEncoding encodingAsHad = TextEncoding::Cp932;
    std::string asHad = BuildSavedText(list, back, nullptr, file, &encodingAsHad, CellForms::kAsTheLineHad, plainAsHad, lines);
    char otherAsHad = 0;
    if (!ReadsAsTheList(list, back, plainAsHad.empty() ? std::string_view(asHad) : plainAsHad, lines, otherAsHad)) {
        // Neither form reads back whole: the list is written all the same (it holds every edit)
        // and the caller tells the user. Where the separator the next load judges is another
        // whatever form the rebuilt cells take, the lines the user did not touch decide it.
        if (reading)
            *reading = {false, other && otherAsHad ? other : '\0'};
        return out;
    }
    if (writtenIn)
        *writtenIn = encodingAsHad;
    return asHad;
}

namespace {

// The rows as a fresh load of `text` would number them. Returns a message for the user when
// back.csv could not take the new content.
std::string AdoptSavedList(AddressListModel& list, const std::string& text, TextEncoding encoding,
                           const std::vector<int>& rowLines, std::int64_t fileTime)
{
    int lines = 0;
    {
        CsvLineCursor cursor(text, list.Separator);
        std::string_view t, raw;
        while (cursor.Next(t, raw))
            ++lines;
    }
    for (int r = 0; r < list.GetItemCount(); ++r) {
        const int line = rowLines[static_cast<std::size_t>(r)];
        if (line < 0)
            continue;
        list.SetItemInt(r, list.InsertPosColumn(), line);
        list.SetItemInt(r, list.LineNumberColumn(), line);
        list.SetItemInt(r, list.RowStateColumn(), kRowLoaded);
        if (list.GetImage(r) == kImageEditedRow)
            list.SetImage(r, kImageOrdinaryRow);
    }
    list.LineCount = lines;
    list.FileLines = lines;
    list.UndoList.clear();
    list.Changed = 0;
    list.ListFileTime = fileTime;
    // Without a fresh copy the next save could not tell the new lines apart: it refuses, and
    // the user hears of it now rather than at that save.
    if (list.ListFolder.empty()) {
        list.FileLines = -1;
        return {};
    }
    const std::string backPath = JoinPath(list.ListFolder, "back.csv");
    if (WriteTextFile(backPath, text, encoding))
        return {};
    const int error = errno;
    list.FileLines = -1;
    return SaveFailureText(
        "名簿は保存しましたが、名簿の控え(back.csv)を更新できませんでした。\n次に保存する前に名簿を再読み込みしてください。"_sj,
        backPath, error);
}

} // namespace

ListSaveResult SaveAddressListFile(AddressListModel& list, const ListSaveRequest& request)
{
    ListSaveResult result;
    if (request.checkTime) {
        const std::int64_t now = GetModifiedTimeNs(request.listFile);
        if (now != list.ListFileTime) {
            result.message = Format("このファイルは読み込み時点以降に外部で変更がありましたので更新できません。\n新しい名前を付けて保存してください。\n%s"_sj,
                                    request.listFile.c_str());
            return result;
        }
    }

    // Without the copy taken at load, only a list that started from an empty or new file can
    // be written: anything else would lose the lines the list does not show.
    // back.csv is the file as it lay on disk; its text is what the load read.
    std::string onDisk, back;
    ListFileBytes file;
    const std::string backPath = JoinPath(list.ListFolder, "back.csv");
    const bool backRead = !list.ListFolder.empty() && FileExists(backPath) && ReadWholeFile(backPath, onDisk);
    if (backRead) {
        back = ReadTextFileBytes(backPath, onDisk, file.reading, StandIn::Question);
        file.bytes = onDisk;
    }
    int backLines = 0;
    if (backRead) {
        CsvLineCursor cursor(back, list.Separator);
        std::string_view text, raw;
        while (cursor.Next(text, raw))
            ++backLines;
    }
    if (!backRead || backLines != list.FileLines) {
        bool onlyNewRows = true;
        for (int r = 0; r < list.GetItemCount() && onlyNewRows; ++r)
            onlyNewRows = list.IsMergeRow(r) || list.GetItemInt(r, list.RowStateColumn()) >= kRowAppended;
        if (list.FileLines != 0 || !onlyNewRows) {
            result.message = Format("読み込み時の名簿の控え(back.csv)が見つからないか変更されているため保存できません。\n名簿を再読み込みしてから編集し直してください。\n%s"_sj,
                                    backPath.c_str());
            return result;
        }
        back.clear();
        file = {};
    }

    std::vector<int> rowLines;
    TextEncoding encoding = TextEncoding::Cp932;
    const std::string text = BuildSavedListText(list, back, &rowLines, &file, &encoding, &result.reading);
    if (!WriteTextFile(request.target, text, encoding)) {
        result.message = SaveFailureText("上書きに失敗しました: "_sj, request.target, errno);
        return result;
    }
    result.ok = true;
    result.fileTime = GetModifiedTimeNs(request.target);
    if (request.adopt)
        result.warning = AdoptSavedList(list, text, encoding, rowLines, result.fileTime);
    if (!result.reading.asTheList) {
        const char other = result.reading.otherSeparator;
        std::string note = other ? Format("名簿を保存しましたが、変更していない行の多くが%sで区切られているため、次に読み込むときは%sで区切られた名簿と判断されて読み込まれません。この名簿の区切り文字は%sです。\n%s"_sj,
                                          SeparatorName(other).c_str(), SeparatorName(other).c_str(),
                                          SeparatorName(list.Separator).c_str(), request.target.c_str())
                                 : Format("名簿を保存しましたが、変更した行の引用符(\")や改行が前後の行の引用符と組になるため、次に読み込むと一部の行が変わって読み込まれます。保存した名簿を確認してください。\n%s"_sj,
                                          request.target.c_str());
        result.warning = result.warning.empty() ? std::move(note) : note + "\n\n" + result.warning;
    }
    return result;
}

} // namespace brl
