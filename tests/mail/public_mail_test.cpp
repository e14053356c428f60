// The public test mails of Python's email package and of the Go MIME library enmime
// (tests/data/mail/public) read by the program and by Python's email package: every
// difference in subject, sender, date, shown text or saved files is one that
// tests/data/mail/public/differences.txt names with its reason, and every difference named
// there still occurs.
#include "mail/stored_mail.h"

#include "platform/codec.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_env.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Whitespace runs made one blank, as the page shows them.
std::string Collapse(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// A text of Python's reading as the program holds text: in CP932, '?' for what it lacks.
std::string AsCp932(const QString& text)
{
    return brl::Cp932ToUtf8(brl::Utf8ToCp932(text.toStdString()));
}

std::string Sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// A stored mail's line end is CR LF whatever the file on disk uses (these files use LF): the
// bytes of saved files are compared with CR LF made LF on both sides.
std::string LfLines(std::string bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            out += bytes[i];
    }
    return out;
}

// The fields compared, each as one text.
using Reading = std::map<std::string, std::string>;

// Files are compared as sorted "name size sha256" lines; a name the reader makes up for a part
// that has none ("Temp3.txt", "Temp4.jpg", "dummy.gif" and a content id) is "*", as is a part
// without a name in Python's reading.
std::string FileLines(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

Reading PythonReading(const QJsonObject& o)
{
    Reading r;
    r["subject"] = Collapse(AsCp932(o["subject"].toString()));
    r["from"] = AsCp932(o["fromAddress"].toString()) + " | " + Collapse(AsCp932(o["fromName"].toString()));
    r["date"] = o["date"].toString().toStdString();
    r["text"] = Collapse(AsCp932(o["text"].toString()));
    std::vector<std::string> files;
    for (const QJsonValue& f : o["files"].toArray()) {
        const QJsonObject file = f.toObject();
        const std::string name = AsCp932(file["name"].toString());
        files.push_back((name.empty() ? "*" : name) + " " + std::to_string(file["size"].toInt()) + " " +
                        file["sha256"].toString().toStdString());
    }
    r["files"] = FileLines(files);
    return r;
}

class PublicMails : public ::testing::Test {
protected:
    Reading OurReading(const std::string& path)
    {
        fs::remove_all(m_attf);
        fs::create_directories(m_attf);
        CMailEntry entry;
        brl::StoredMailRequest request;
        request.flags = kParseRawText;
        request.mailPath = path;
        request.attachmentFolder = m_attf;
        std::string text;
        EXPECT_TRUE(brl::ParseStoredMail(request, entry, text)) << path;
        Reading r;
        r["subject"] = Collapse(brl::Cp932ToUtf8(entry.m_subject));
        r["from"] = brl::Cp932ToUtf8(entry.m_fromAddress) + " | " + Collapse(brl::Cp932ToUtf8(entry.m_fromName));
        r["date"] = entry.m_date;
        r["text"] = Collapse(brl::Cp932ToUtf8(text));
        static const std::regex madeUp(R"(Temp\d+\.\w+|dummy\.gif.*)");
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(m_attf)) {
            const std::string name = e.path().filename().string();
            const std::string bytes = LfLines(brl::test::ReadFileBytes(e.path().string()));
            files.push_back((std::regex_match(name, madeUp) ? "*" : name) + " " + std::to_string(bytes.size()) + " " +
                            Sha256(bytes));
        }
        r["files"] = FileLines(files);
        return r;
    }

    // Every difference between our reading of `files` and Python's is one `reasons` names
    // (by the file relative to `root` and the field), and every one named still occurs.
    void CompareWithPython(const fs::path& root, const std::vector<std::string>& files,
                           const std::map<std::pair<std::string, std::string>, std::string>& reasons)
    {
        std::vector<std::string> argv = {brl::test::kSystemPython, brl::test::TestToolsDir() + "/public_mail_read.py"};
        argv.insert(argv.end(), files.begin(), files.end());
        const QJsonObject python =
            QJsonDocument::fromJson(QByteArray::fromStdString(brl::test::CaptureProgram(argv))).object();
        ASSERT_EQ(python.size(), static_cast<int>(files.size()));
        std::set<std::pair<std::string, std::string>> seen;
        for (const std::string& path : files) {
            const std::string name = fs::relative(path, root).string();
            const Reading theirs = PythonReading(python[QString::fromStdString(path)].toObject());
            const Reading ours = OurReading(path);
            for (const auto& [field, value] : theirs) {
                if (ours.at(field) == value)
                    continue;
                seen.insert({name, field});
                EXPECT_TRUE(reasons.count({name, field}))
                    << name << " " << field << " differs without a reason\n  ours:   " << ours.at(field)
                    << "\n  Python: " << value;
            }
        }
        for (const auto& [key, reason] : reasons)
            EXPECT_TRUE(seen.count(key)) << key.first << " " << key.second << " no longer differs: " << reason;
    }

    brl::test::TempHome m_home;
    std::string m_attf = m_home.Root() + "/Attf";
};

TEST_F(PublicMails, EveryDifferenceFromPythonsReadingHasItsReason)
{
    const fs::path root = fs::path(brl::test::TestDataDir()) / "mail" / "public";
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && e.path().filename() != "LICENSE" && e.path().filename() != "differences.txt")
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u);

    // file (relative to the folder) and field -> reason
    std::map<std::pair<std::string, std::string>, std::string> reasons;
    std::istringstream table(brl::test::ReadFileBytes((root / "differences.txt").string()));
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, field, reason;
        std::getline(fields, file, '\t');
        std::getline(fields, field, '\t');
        std::getline(fields, reason);
        EXPECT_FALSE(reason.empty()) << line;
        reasons[{file, field}] = reason;
    }
    CompareWithPython(root, files, reasons);
}

// The shapes of the reader's corpus that other mailers write (dates in named zones, flowed
// text, pictures no HTML shows, lone CRs, a header without its empty line, bytes of binary
// parts, two To fields) read as Python reads them, where it reads them right.
TEST_F(PublicMails, TheReadersShapesAreReadAsPythonReadsThem)
{
    const fs::path root = fs::path(brl::test::TestDataDir()) / "mail" / "corpus";
    std::vector<std::string> files;
    for (const char* name : {"read-date-named-zone.eml", "read-date-folded.eml", "read-flowed.eml",
                             "read-flowed-delsp-part.eml", "read-unshown-pictures.eml", "read-lone-cr.eml",
                             "read-lone-cr-in-line.eml", "read-header-only-folded.eml",
                             "read-header-only-folded-date.eml", "read-binary-lf.eml", "read-two-to-fields.eml"})
        files.push_back((root / name).string());
    const std::map<std::pair<std::string, std::string>, std::string> reasons = {
        {{"read-flowed-delsp-part.eml", "text"},
         "DelSp=yes: the blank before a soft break goes with it (RFC 3676); Python shows the text unjoined."},
        {{"read-flowed.eml", "text"},
         "Flowed quoted lines of one depth are joined and their quote marks shown once (RFC 3676); Python shows "
         "them unjoined."},
        {{"read-binary-lf.eml", "files"},
         "A binary part is saved with the bytes the file holds, a lone CR and CR LF included; Python makes every "
         "line end of it LF."},
        {{"read-two-to-fields.eml", "from"},
         "An encoded name before a bare address is the name and the address the address; Python makes the name "
         "part of a quoted address."},
    };
    CompareWithPython(root, files, reasons);
}

} // namespace
