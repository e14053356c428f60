// Body files and their kinds, the control file kept beside each body in TextCtl (subject,
// attachments and four options), the body history texthist.txt, and the names of new bodies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compose/send_job.h"
#include "core/text_encoding.h"
#include "platform/fs.h"

// "<data folder>/TextCtl/<name>": the name is the body's full path with every ':' and '/'
// replaced by a blank, byte by byte ("/home/u/Text/a.txt" -> " home u Text a.txt"). A name
// longer than a file name may be (255 bytes in UTF-8) keeps its head and ends in "~" and a
// hash of the path.
std::string GetBodyControlPath(std::string_view bodyPath, std::string_view dataFolder);

// "<data folder>/TextCtl/Files/<16 hex digits>": the folder of the copies a body keeps of files
// that would not outlive the run (those of a mail imported as the body) or that another body
// keeps. Named after a hash of the body's control file name, so that the copies' paths stay
// short whatever the body's path.
std::string GetBodyFilesFolder(std::string_view bodyPath, std::string_view dataFolder);

// The attachments of `attachments` that would go with the run (IsRunScratchPath), and those
// another body keeps in its files folder, copied into a new folder of the body's files folder,
// whose path goes to `copies`, and the list naming the copies. False, with no copy left and
// the failure recorded, when one cannot be copied.
bool CopyRunFilesForBody(std::string_view bodyPath, std::string_view dataFolder, std::string& attachments,
                         std::string& copies, brl::FileFailure* failure);

// After a save of the body's control file (`written`): the copy folders that nothing names any
// more go, among those of the body's own folder and those its control file named before
// (`formerAttf`); a folder that the new list (`attf`), another body's control file or a
// reservation's copy of one names stays. When the control file was not written, only the new
// `copies` may go, where nothing names them. For a deleted body, `attf` is empty.
void SettleBodyFiles(std::string_view bodyPath, std::string_view dataFolder, const std::string& copies, bool written,
                     std::string_view formerAttf, std::string_view attf);

// Whether any body keeps copies (TextCtl/Files is there): where none does, a save has no
// earlier copies to settle.
bool AnyBodyKeepsCopies(std::string_view dataFolder);

// For a start that finds the data folder free: every copy folder of TextCtl/Files that no
// control file names goes (the copies of a save or an import killed before its control file
// named them), and body folders left empty.
void RemoveUnnamedBodyCopies(std::string_view dataFolder);

// "<data folder>/TextCtl/Journal": the journals of a body's text and control file replaced
// together (ReplaceFilesTogether), finished at a start that finds the data folder free.
std::string BodyJournalFolder(std::string_view dataFolder);

// The lines of the control file (see WriteBodyControlFile).
std::string FormatBodyControlFile(const CSendJob& job);

// Writes the six lines "Attf: ", "Subject: ", "Beta: ", "CondFile: ", "Priority: " and
// "Keitai: " from the job, then "TextForms: " and "SubjectForms: " where the text or the
// subject holds one of 〜 − ‖ — ¢ £ ¬ in its JIS form, and "TextFormsEach: " and
// "SubjectFormsEach: " lines where it holds both forms of one (the form of each occurrence,
// "J" or "W", up to 256 a line), replacing the file atomically. A value
// cannot start a line of its own: CR and LF in it become blanks, a NUL ends it. False when the
// file could not be written.
bool WriteBodyControlFile(const std::string& controlPath, const CSendJob& job);

// Reads the keys (in any order and case, the later of two equal keys winning) into the job up
// to the first line that holds none of them. Keys that do not occur leave the job as it was,
// but for the subject's forms, which a "Subject: " line without "SubjectForms: " sets to Windows'.
// The "…FormsEach: " lines of one key add up.
// False, with the job unchanged, when the name is empty or the file cannot be opened.
bool ReadBodyControlFile(const std::string& controlPath, CSendJob& job);

// Replaces the file by the text's bytes (atomically), remembered as written in `encoding`
// (see WriteTextFile). False when it could not be written.
bool WriteTextToFile(const std::string& path, std::string_view text, brl::TextEncoding encoding);

// A stored mail usable as a mail file: the extension begins with "eml" (any case) and the text
// begins with a header block, header fields and their continuation lines up to an empty line
// (CR LF or LF alone). Its bytes decide nothing.
bool IsMailFileText(std::string_view path, std::string_view text);

// The position after a legacy header ("Brelvane-Mailer Control" and the "Subject: " and
// "Attachment: " lines right after it); 0 when the text has none.
std::size_t SkipLegacyControlHeader(std::string_view text);

namespace brl {

// A body file's bytes as the body's text. An HTML body (the HTML 4.0 document type) whose head
// names UTF-8, EUC-JP or Shift_JIS is read so, unless a byte-order mark says UTF-8; every other
// file by the program's text rule (DetectTextEncoding). A file the program wrote and that is as
// it left it is read in the encoding it was written in (TextFileEncoding). Characters Shift-JIS
// lacks stand as 〓 in text, as character references in HTML. `path` names the file read.
std::string ReadBodyFileText(std::string_view path, std::string bytes, TextFileReading& reading);

// Body kinds (HtmlMode).
inline constexpr int kBodyText = 0;
inline constexpr int kBodyMailFile = 1;
inline constexpr int kBodyHtml = 2;

// The kind of a body file from what the stored-mail parser found (an HTML part) and its bytes;
// `mailFileFlag` receives IsMailFileText.
int DetectBodyKind(std::string_view path, std::string_view content, bool parsedHtmlPart, int& mailFileFlag);

// "<data folder>/texthist.txt".
std::string BodyHistoryPath(std::string_view dataFolder);

// The entries of the body combo from texthist.txt (each line whole; missing files stay),
// followed by the folder of every existing body, each folder once (ASCII case ignored). False, with `entries` unchanged, when the file cannot be read.
bool ReadBodyHistory(std::string_view dataFolder, std::vector<std::string>& entries);

// Writes the entries up to the first empty one, leaving out folders, each with CR LF.
bool WriteBodyHistory(std::string_view dataFolder, const std::vector<std::string>& entries);

// "<data folder>/Text/新しい本文<n>.txt" with the first n from 1 that is free.
std::string NewExternalBodyPath(std::string_view dataFolder);

// The body file of an imported mail in `textFolder`: named after the subject (extension
// "eml" for HTML mail, else "txt"), or "インポートした本文<n>.<ext>" with the first n from 0
// whose file is missing or empty.
std::string ImportedBodyPath(std::string_view textFolder, std::string_view subject, bool htmlMail);

// The name proposed by "save as": after the subject, with the extension of the kind ("eml"
// for kind 1, "txt" for 0, "html" for a mobile HTML body, else the current body's extension
// or "htm").
std::string ProposeSaveAsPath(std::string_view textFolder, std::string_view subject, int kind, bool mobile,
                              std::string_view currentBodyPath);

} // namespace brl
