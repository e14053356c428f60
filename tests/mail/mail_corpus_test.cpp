// Broken and hostile mails: the corpus of tests/data/mail/corpus (fuzz finds included) and
// large generated mails go through every pass without a crash, without time beyond their
// size, and without a file written anywhere but the attachment folder.
#include "mail/stored_mail.h"

#include "platform/paths.h"
#include "tests/fuzz/stored_mail_input.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

class MailCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_attf = m_home.Root() + "/sandbox/Attf";
        fs::create_directories(m_attf);
    }

    // Every pass over one input from the file (and those of the fuzz target from memory); the
    // time it may take grows with its size.
    void Run(const std::string& name, const std::string& bytes, bool inMemoryToo = true)
    {
        const std::string path = m_home.Root() + "/sandbox/" + name;
        brl::test::WriteFileBytes(path, bytes);
        // Processor time, not wall time: the bound looks for work that grows faster than the
        // mail, and a machine busy with other tests must not fail it.
        const std::clock_t start = std::clock();
        for (int flags : {0x20, 0x60, 0x80, 0x1080, 0x2020}) {
            CMailEntry entry;
            RenderStoredMail(flags, path, "", m_attf, entry);
            for (const std::string& saved : {entry.m_attachments}) {
                std::size_t pos = 0;
                while (pos < saved.size()) {
                    std::size_t end = saved.find('|', pos);
                    end = end == std::string::npos ? saved.size() : end;
                    EXPECT_EQ(brl::ParentPath(saved.substr(pos, end - pos)), m_attf) << name;
                    pos = end + 1;
                }
            }
        }
        if (inMemoryToo)
            brl::fuzz::RunStoredMailInput(bytes, m_attf);
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_LT(seconds, 5.0 + 1.0 * static_cast<double>(bytes.size()) / 1e6) << name;
        fs::remove(path);
        for (const auto& e : fs::directory_iterator(m_home.Root() + "/sandbox"))
            EXPECT_EQ(e.path().filename(), "Attf") << name << " wrote " << e.path();
        EXPECT_FALSE(fs::exists(m_home.Root() + "/x")) << name;
        EXPECT_FALSE(fs::exists(m_home.Root() + "/y")) << name;
    }

    brl::test::TempHome m_home;
    std::string m_attf;
};

TEST_F(MailCorpus, EveryCorpusFileIsReadWithoutHarm)
{
    const fs::path corpus = fs::path(brl::test::TestDataDir()) / "mail" / "corpus";
    int files = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
        Run(e.path().filename().string(), brl::test::ReadFileBytes(e.path().string()));
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST_F(MailCorpus, LargeGeneratedMailsTakeTimeInProportion)
{
    const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
        {"line-of-20-mb.eml", [] {
             return "Content-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\n" +
                    std::string(20 << 20, 'A') + "\r\n--B\r\nContent-Type: application/pdf\r\n"
                    "Content-Disposition: attachment; filename=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                    std::string(4 << 20, 'Q') + "\r\n--B--\r\n";
         }},
        {"ten-thousand-parts.eml", [] {
             std::string mail = "Content-Type: multipart/mixed; boundary=B\r\n\r\n";
             for (int i = 0; i < 10000; ++i)
                 mail += "--B\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=same.pdf\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\nYQ==\r\n";
             return mail + "--B--\r\n";
         }},
        {"ten-thousand-nested-boundaries.eml", [] {
             std::string mail = "Content-Type: multipart/mixed; boundary=B0\r\n\r\n";
             for (int i = 1; i <= 10000; ++i)
                 mail += "--B" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=B" +
                         std::to_string(i) + "\r\n\r\n";
             return mail + "--B10000\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
         }},
        {"ten-thousand-header-lines.eml", [] {
             std::string mail;
             for (int i = 0; i < 10000; ++i)
                 mail += "Subject: =?iso-2022-jp?B?GyRCJCIbKEI=?=\r\nX-Long: a\r\n b\r\n";
             return mail + "\r\nbody\r\n";
         }},
    };
    for (const auto& [name, make] : cases)
        Run(name, make(), false);
}

} // namespace
