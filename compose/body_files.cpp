// Body control files, the body history and the names of body files.
#include "compose/body_files.h"

#include "core/file_helpers.h"
#include "core/sjis.h"
#include "core/text_encoding.h"
#include "core/written_text.h"
#include "mail/stored_mail.h"
#include "platform/codec.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "platform/textio.h"
#include "store/data_folders.h"
#include "store/mail_file_names.h"

#include <algorithm>
#include <set>
#include <cstdlib>
#include <unordered_set>

namespace {

// A line as a C string sees it: up to the first NUL, cut at CR or LF.
void CutLine(std::string& line)
{
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos)
        line.resize(nul);
    CutAtLineBreakMb(line);
}

void AppendControlValue(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    for (char c : value) {
        if (c == '\0')
            break;
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    out += "\r\n";
}

// The form of each 〜 − ‖ — ¢ £ ¬ of a text that holds both forms of one, "J" for JIS X 0208's and
// "W" for Windows', in lines of at most 256 under one key.
void AppendFormsEach(std::string& out, std::string_view key, const brl::JisFormsEach& each)
{
    constexpr std::size_t kPerLine = 256;
    for (std::size_t from = 0; from < each.size(); from += kPerLine) {
        out += key;
        for (std::size_t k = from; k < std::min(each.size(), from + kPerLine); ++k)
            out += each[k] ? 'J' : 'W';
        out += "\r\n";
    }
}

// Adds the entries of a FormsEach line; the first line of a file's key starts them afresh.
void ReadFormsEach(std::string_view value, bool& started, brl::JisFormsEach& each)
{
    if (!started)
        each.clear();
    started = true;
    for (char c : value)
        each.push_back(c == 'J');
}

std::string LowerAscii(std::string_view text)
{
    return CopyLowercaseAscii(text);
}

std::string BodyFilesRoot(std::string_view dataFolder)
{
    return brl::JoinPath(dataFolder, "TextCtl", "Files");
}

// The copy folders ("<root>/<body>/<n>") that the attachment paths of `attf` lie in.
void AddCopyFolders(const std::string& root, std::string_view attf, std::set<std::string>& folders)
{
    for (const std::string& file : SplitSjisFields(attf, '|', EmptyField::Skip)) {
        if (!brl::IsInsideFolder(file, root))
            continue;
        const std::size_t body = file.find('/', root.size() + 1);
        const std::size_t copy = body == std::string::npos ? body : file.find('/', body + 1);
        if (copy != std::string::npos)
            folders.insert(file.substr(0, copy));
    }
}

// The copy folders that some control file names: a body's in TextCtl, or a reservation's copy
// of one ("I…" in Timer and Job), which names the body's copies it was made with.
std::set<std::string> NamedCopyFolders(std::string_view dataFolder)
{
    const std::string root = BodyFilesRoot(dataFolder);
    std::set<std::string> named;
    auto readAll = [&](const std::string& folder, std::string_view pattern) {
        std::vector<std::string> names;
        brl::ListDirectory(folder, names, brl::ListFilter::FilesOnly, pattern);
        for (const std::string& name : names) {
            CSendJob job;
            if (ReadBodyControlFile(brl::JoinPath(folder, name), job))
                AddCopyFolders(root, job.m_attf, named);
        }
    };
    readAll(brl::JoinPath(dataFolder, "TextCtl"), {});
    readAll(brl::JoinPath(dataFolder, "Timer"), "I*");
    readAll(brl::JoinPath(dataFolder, "Job"), "I*");
    return named;
}

void RemoveUnnamed(std::string_view dataFolder, const std::set<std::string>& candidates)
{
    const std::set<std::string> named = NamedCopyFolders(dataFolder);
    for (const std::string& folder : candidates)
        if (!named.contains(folder))
            brl::RemoveDirectoryTree(folder, dataFolder);
}

} // namespace

std::string GetBodyControlPath(std::string_view bodyPath, std::string_view dataFolder)
{
    std::string name(bodyPath);
    for (char& c : name)
        if (c == ':' || c == '/')
            c = ' ';
    // A file name has at most 255 bytes on the disk (UTF-8): a longer one keeps its head, cut
    // at a character, and a hash of the whole path that keeps it apart from its neighbours.
    constexpr std::size_t kMaxNameBytes = 255;
    if (brl::Cp932ToUtf8(name).size() > kMaxNameBytes) {
        const std::string tail = brl::Format("~%016llx", static_cast<unsigned long long>(HashBytes(bodyPath)));
        std::size_t cut = 0;
        std::size_t utf8 = tail.size();
        while (cut < name.size()) {
            const std::size_t step = IsSjisDoubleByte(name, cut) ? 2 : 1;
            const std::size_t bytes = brl::Cp932ToUtf8(std::string_view(name).substr(cut, step)).size();
            if (utf8 + bytes > kMaxNameBytes)
                break;
            utf8 += bytes;
            cut += step;
        }
        name = name.substr(0, cut) + tail;
    }
    return brl::JoinPath(dataFolder, "TextCtl", name);
}

std::string GetBodyFilesFolder(std::string_view bodyPath, std::string_view dataFolder)
{
    const std::string control = GetBodyControlPath(bodyPath, dataFolder);
    return brl::JoinPath(BodyFilesRoot(dataFolder),
                         brl::Format("%016llx", static_cast<unsigned long long>(HashBytes(brl::BaseName(control)))));
}

bool CopyRunFilesForBody(std::string_view bodyPath, std::string_view dataFolder, std::string& attachments,
                         std::string& copies, brl::FileFailure* failure)
{
    // Each save copies into a folder of its own: the copies an earlier save named stay until
    // the control file names the new ones. Another body's copies are copied too: that body may
    // be deleted or saved without them.
    const std::string root = BodyFilesRoot(dataFolder);
    copies.clear();
    const std::vector<std::string> files = SplitSjisFields(attachments, '|', EmptyField::Skip);
    if (std::none_of(files.begin(), files.end(), [&](const std::string& file) {
            return brl::IsRunScratchPath(dataFolder, file) || brl::IsInsideFolder(file, root);
        }))
        return true;
    const std::string filesFolder = GetBodyFilesFolder(bodyPath, dataFolder);
    for (int n = 0; copies.empty() || brl::PathExists(copies); ++n)
        copies = brl::JoinPath(filesFolder, std::to_string(n));
    auto toCopy = [&](std::string_view file) {
        return brl::IsRunScratchPath(dataFolder, file) ||
               (brl::IsInsideFolder(file, root) && !brl::IsInsideFolder(file, filesFolder));
    };
    if (brl::CopyFilesIntoFolder(toCopy, copies, attachments, failure))
        return true;
    brl::RemoveDirectoryTree(copies, dataFolder);
    return false;
}

void SettleBodyFiles(std::string_view bodyPath, std::string_view dataFolder, const std::string& copies, bool written,
                     std::string_view formerAttf, std::string_view attf)
{
    const std::string root = BodyFilesRoot(dataFolder);
    if (!AnyBodyKeepsCopies(dataFolder))
        return;
    const std::string filesFolder = GetBodyFilesFolder(bodyPath, dataFolder);
    std::set<std::string> candidates;
    if (!copies.empty() && brl::PathExists(copies))
        candidates.insert(copies);
    if (written) {
        std::vector<std::string> names;
        brl::ListDirectory(filesFolder, names, brl::ListFilter::FoldersOnly);
        for (const std::string& name : names)
            candidates.insert(brl::JoinPath(filesFolder, name));
        AddCopyFolders(root, formerAttf, candidates);
        std::set<std::string> kept;
        AddCopyFolders(root, attf, kept);
        for (const std::string& folder : kept)
            candidates.erase(folder);
    }
    // Other control files are read only when some folder may have lost its last name. A save
    // that failed half way may have put its control file in place all the same: its new
    // copies go only where nothing names them either.
    if (!candidates.empty())
        RemoveUnnamed(dataFolder, candidates);
    brl::RemoveDirectory(filesFolder);   // only once empty
}

bool AnyBodyKeepsCopies(std::string_view dataFolder)
{
    return brl::IsDirectory(BodyFilesRoot(dataFolder));
}

void RemoveUnnamedBodyCopies(std::string_view dataFolder)
{
    const std::string root = BodyFilesRoot(dataFolder);
    std::vector<std::string> bodies;
    if (!brl::ListDirectory(root, bodies, brl::ListFilter::FoldersOnly) || bodies.empty())
        return;
    std::set<std::string> candidates;
    for (const std::string& body : bodies) {
        std::vector<std::string> names;
        brl::ListDirectory(brl::JoinPath(root, body), names, brl::ListFilter::FoldersOnly);
        for (const std::string& name : names)
            candidates.insert(brl::JoinPath(root, body, name));
    }
    RemoveUnnamed(dataFolder, candidates);
    for (const std::string& body : bodies)
        brl::RemoveDirectory(brl::JoinPath(root, body));
}

std::string BodyJournalFolder(std::string_view dataFolder)
{
    return brl::JoinPath(dataFolder, "TextCtl", "Journal");
}

std::string FormatBodyControlFile(const CSendJob& job)
{
    std::string out;
    AppendControlValue(out, "Attf: ", job.m_attf);
    AppendControlValue(out, "Subject: ", job.m_subject);
    brl::AppendFormat(out, "Beta: %d\r\n", job.m_beta);
    brl::AppendFormat(out, "CondFile: %d\r\n", job.m_textCond);
    brl::AppendFormat(out, "Priority: %d\r\n", job.m_priority);
    brl::AppendFormat(out, "Keitai: %d\r\n", job.m_keitai);
    // The forms of 〜 − ‖ — ¢ £ ¬ the text and the subject came in, which their CP932 copies
    // here and in a reservation cannot hold; written only where one differs from Windows' forms.
    if (job.m_jisForms != 0)
        brl::AppendFormat(out, "TextForms: %u\r\n", job.m_jisForms);
    if (job.m_subjectJisForms != 0)
        brl::AppendFormat(out, "SubjectForms: %u\r\n", job.m_subjectJisForms);
    // Where one of them comes in both forms, the form of each occurrence.
    AppendFormsEach(out, "TextFormsEach: ", job.m_jisFormsEach);
    AppendFormsEach(out, "SubjectFormsEach: ", job.m_subjectJisFormsEach);
    return out;
}

bool WriteBodyControlFile(const std::string& controlPath, const CSendJob& job)
{
    const std::string out = FormatBodyControlFile(job);
    if (controlPath.empty())
        return false;
    // A control file that holds these lines already is left as it is.
    std::string old;
    return (brl::ReadWholeFile(controlPath, old) && old == out) || brl::WriteFileAtomic(controlPath, out);
}

bool ReadBodyControlFile(const std::string& controlPath, CSendJob& job)
{
    if (controlPath.empty())
        return false;
    brl::LineReader reader;
    if (!reader.Open(controlPath))
        return false;
    std::string line;
    bool textEach = false;
    bool subjectEach = false;
    // An attachment list of many files is one line: it is read whole.
    while (reader.NextLine(line, brl::LineReader::kNoLimit)) {
        CutLine(line);
        const std::string_view text = line;
        if (std::size_t n = MatchPrefixNoCase(text, "Attf: ")) {
            job.m_attf = line.substr(n);
        } else if ((n = MatchPrefixNoCase(text, "Subject: "))) {
            job.m_subject = line.substr(n);
            job.m_subjectJisForms = 0;
            if (!subjectEach)
                job.m_subjectJisFormsEach.clear();
        } else if ((n = MatchPrefixNoCase(text, "Priority: "))) {
            job.m_priority = std::atoi(line.c_str() + n);
        } else if ((n = MatchPrefixNoCase(text, "Beta: "))) {
            job.m_beta = std::atoi(line.c_str() + n);
        } else if ((n = MatchPrefixNoCase(text, "CondFile: "))) {
            job.m_textCond = std::atoi(line.c_str() + n);
        } else if ((n = MatchPrefixNoCase(text, "Keitai: "))) {
            job.m_keitai = std::atoi(line.c_str() + n);
        } else if ((n = MatchPrefixNoCase(text, "TextForms: "))) {
            job.m_jisForms = static_cast<unsigned>(std::strtoul(line.c_str() + n, nullptr, 10)) & brl::kAllJisForms;
        } else if ((n = MatchPrefixNoCase(text, "SubjectForms: "))) {
            job.m_subjectJisForms = static_cast<unsigned>(std::strtoul(line.c_str() + n, nullptr, 10)) & brl::kAllJisForms;
        } else if ((n = MatchPrefixNoCase(text, "TextFormsEach: "))) {
            ReadFormsEach(text.substr(n), textEach, job.m_jisFormsEach);
        } else if ((n = MatchPrefixNoCase(text, "SubjectFormsEach: "))) {
            ReadFormsEach(text.substr(n), subjectEach, job.m_subjectJisFormsEach);
        } else {
            break;
        }
    }
    return true;
}

bool WriteTextToFile(const std::string& path, std::string_view text, brl::TextEncoding encoding)
{
    return !path.empty() && brl::WriteTextFile(path, text, encoding);
}

bool IsMailFileText(std::string_view path, std::string_view text)
{
    if (!MatchPrefixNoCase(GetExtensionFromPath(path), "eml"))
        return false;
    // A mail is known by its header, not by its bytes: 8-bit text and raw file names are as
    // ordinary in received mail as 7bit ones.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        std::string_view line = text.substr(at, end - at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            return at > 0;
        const bool continuation = line[0] == ' ' || line[0] == '\t';
        if ((at == 0 && continuation) || !IsHeaderFieldLine(line))
            return false;
    }
    return false;
}

std::size_t SkipLegacyControlHeader(std::string_view text)
{
    if (!MatchPrefixNoCase(text, "Brelvane-Mailer Control"))
        return 0;
    auto nextLine = [&](std::size_t pos) {
        const std::size_t lf = text.find('\n', pos);
        return lf == std::string_view::npos ? text.size() : lf + 1;
    };
    std::size_t pos = nextLine(0);
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        if (!MatchPrefixNoCase(rest, "Subject: ") && !MatchPrefixNoCase(rest, "Attachment: "))
            break;
        pos = nextLine(pos);
    }
    return pos;
}

namespace brl {

namespace {

// The character set an HTML head names in its "charset=" (quoted or not), as TextEncoding;
// false when it names none the program reads itself.
bool DeclaredHtmlEncoding(std::string_view html, TextEncoding& encoding)
{
    // The head is near the start: a long page is not lowered whole.
    const std::string lowered = CopyLowercaseAscii(html.substr(0, 64 * 1024));
    const std::string_view head = std::string_view(lowered).substr(0, lowered.find("<body"));
    // utf-8: the head's encoding is what is being found out; its declaration is ASCII in any.
    const std::size_t at = head.find("charset=");
    if (at == std::string_view::npos)
        return false;
    std::string_view name = head.substr(at + 8);
    if (!name.empty() && (name[0] == '"' || name[0] == '\''))
        name.remove_prefix(1);
    name = name.substr(0, name.find_first_of("\"'; \t\r\n>/"));
    if (name == "utf-8" || name == "utf8") {
        encoding = TextEncoding::Utf8;
    } else if (name == "euc-jp" || name == "x-euc-jp") {
        encoding = TextEncoding::EucJp;
    } else if (name == "shift_jis" || name == "shift-jis" || name == "x-sjis" || name == "sjis" ||
               name == "windows-31j" || name == "cp932" || name == "ms932") {
        encoding = TextEncoding::Cp932;
    } else {
        return false;
    }
    return true;
}

} // namespace

std::string ReadBodyFileText(std::string_view path, std::string bytes, TextFileReading& reading)
{
    const std::optional<TextEncoding> written = WrittenTextEncoding(path, bytes);
    TextEncoding encoding = written ? *written : DetectTextEncoding(bytes);
    const bool html = IsHtml4Doctype(std::string_view(bytes).substr(encoding == TextEncoding::Utf8Bom ? 3 : 0));
    if (html && !written && encoding != TextEncoding::Utf8Bom)
        DeclaredHtmlEncoding(bytes, encoding);
    return ReadTextFileBytesAs(std::move(bytes), encoding, reading, html ? StandIn::CharRef : StandIn::Geta);
}

int DetectBodyKind(std::string_view path, std::string_view content, bool parsedHtmlPart, int& mailFileFlag)
{
    mailFileFlag = IsMailFileText(path, content) ? 1 : 0;
    if (parsedHtmlPart)
        return kBodyMailFile;
    if (IsHtml4Doctype(content))
        return kBodyHtml;
    return kBodyText;
}

std::string BodyHistoryPath(std::string_view dataFolder)
{
    return JoinPath(dataFolder, "texthist.txt");
}

bool ReadBodyHistory(std::string_view dataFolder, std::vector<std::string>& entries)
{
    LineReader reader;
    if (!reader.Open(BodyHistoryPath(dataFolder)))
        return false;
    entries.clear();
    std::string line;
    // A body's path holds the data folder and the subject: the line is read whole.
    while (reader.NextLine(line, LineReader::kNoLimit)) {
        CutLine(line);
        entries.push_back(line);
    }
    std::unordered_set<std::string> known;
    for (const std::string& e : entries)
        known.insert(LowerAscii(e));
    const std::size_t files = entries.size();
    for (std::size_t i = 0; i < files && !entries[i].empty(); ++i) {
        if (!FileExists(entries[i]))
            continue;
        std::string folder = GetFolderFromPath(entries[i]);
        if (known.insert(LowerAscii(folder)).second)
            entries.push_back(std::move(folder));
    }
    return true;
}

bool WriteBodyHistory(std::string_view dataFolder, const std::vector<std::string>& entries)
{
    std::string out;
    for (const std::string& e : entries) {
        if (e.empty())
            break;
        if (IsDirectory(e))
            continue;
        out += e;
        out += "\r\n";
    }
    return WriteFileAtomic(BodyHistoryPath(dataFolder), out);
}

std::string NewExternalBodyPath(std::string_view dataFolder)
{
    for (int n = 1;; ++n) {
        std::string path = JoinPath(dataFolder, "Text", Format("新しい本文%d.txt"_sj, n));
        if (!PathExists(path))
            return path;
    }
}

std::string ImportedBodyPath(std::string_view textFolder, std::string_view subject, bool htmlMail)
{
    const char* ext = htmlMail ? "eml" : "txt";
    if (!subject.empty())
        return MakeMailFileName(subject, textFolder, ext, {}, 260);
    for (int n = 0;; ++n) {
        std::string path = JoinPath(textFolder, Format("インポートした本文%d.%s"_sj, n, ext));
        if (!PathExists(path) || GetFileSizeOf(path) == 0)
            return path;
    }
}

std::string ProposeSaveAsPath(std::string_view textFolder, std::string_view subject, int kind, bool mobile,
                              std::string_view currentBodyPath)
{
    std::string ext;
    if (kind == kBodyMailFile)
        ext = "eml";
    else if (kind == kBodyText)
        ext = "txt";
    else if (mobile)
        ext = "html";
    else {
        ext = GetExtensionFromPath(currentBodyPath);
        if (ext.empty())
            ext = "htm";
    }
    return MakeMailFileName(subject, textFolder, ext);
}

} // namespace brl
