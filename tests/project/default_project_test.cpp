// The default project of a first start and its sample files.
#include "project/default_project.h"

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/list_slots.h"
#include "project/project_file.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Plays a first and a second start of the program in a fresh home folder and compares the files
// made with stored samples. Loading comes first, then the slot refresh that makes the default
// project, then the filling of its record and sample files, and last the save that the second
// start reads. The other tests look at the stored sample list itself and at the writers when their
// folder is missing.
std::string Golden(const std::string& name)
{
    return brl::test::ReadFileBytes(brl::test::TestDataDir() + "/project/sample/" + name);
}

// The sample project's folder name is CP932, so these files are read through the program's own
// file layer, which takes such paths.
std::string ReadCp932Path(const std::string& path)
{
    std::string bytes;
    brl::ReadWholeFile(path, bytes);
    return bytes;
}

TEST(DefaultProject, FirstStartWritesTheSampleOnceAndSecondStartNothing)
{
    brl::test::TempHome home;
    const std::string data = home.DataHome() + "/Brelvane";
    const std::string projectFolder = data + "/Project";
    const std::string textFolder = data + "/Text";
    std::filesystem::create_directories(projectFolder);
    std::filesystem::create_directories(textFolder);

    // First start.
    brl::ProjectTable projects;
    // The first argument chooses the direction: 1 reads the projects into the table, 0 further
    // down writes them out.
    ASSERT_EQ(LoadSaveProjects(1, data, projects), 1);
    CListSlotTable slots;
    // With an empty table this call creates the default project in record 0 and links it to a
    // slot. It must run before the record is filled, because the target folder comes from that
    // slot.
    slots.RefreshProjectSlots(projects, projectFolder, 0);
    ASSERT_TRUE(projects.m_defaultProjectCreated);
    CProject& record = projects.m_projects[0];
    ASSERT_NE(record.m_listSlot, nullptr);
    std::vector<brl::SampleBodyControl> controls;
    // The settings of the mail body are not stored by this call but handed to the callback, so the
    // test collects them to check both their number and content.
    brl::FillDefaultProject(record, record.m_listSlot->m_folderPath, textFolder,
                            [&](const brl::SampleBodyControl& c) { controls.push_back(c); });

    const std::string sampleFolder = brl::JoinPath(projectFolder, "サンプルプロジェクト"_sj);
    EXPECT_EQ(ReadCp932Path(sampleFolder + "/Sample.csv"), Golden("Sample.csv"));
    EXPECT_EQ(ReadCp932Path(sampleFolder + "/cond.txt"), Golden("cond.txt"));
    EXPECT_EQ(ReadCp932Path(sampleFolder + "/info.txt"), Golden("info.txt"));
    EXPECT_EQ(ReadCp932Path(textFolder + "/Sample.txt"), Golden("Sample.txt"));

    EXPECT_EQ(record.m_file, sampleFolder + "/Sample.csv");
    EXPECT_EQ(record.m_prjText, textFolder + "/Sample.txt");
    EXPECT_EQ(record.m_csv, 1);
    EXPECT_EQ(record.m_csvCol, 3);
    EXPECT_EQ(record.m_tIndx, 1);
    EXPECT_EQ(record.m_csvItem, 1);
    EXPECT_EQ(record.m_textCond, 1);
    EXPECT_EQ(record.m_senderName, "ブレルベーンメーラー"_sj);
    EXPECT_EQ(record.m_mail, brl::kMakerContactAddress);
    EXPECT_EQ(record.m_key[0], "ブレルベーンメーラーのバージョンアップについて"_sj);
    EXPECT_EQ(record.m_key[1], "1.00");
    EXPECT_EQ(record.m_respFlag, 1);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].m_bodyPath, record.m_prjText);
    EXPECT_EQ(controls[0].m_subject, "メール本文のサンプル"_sj);
    EXPECT_EQ(controls[0].m_condUse, 1);
    EXPECT_EQ(controls[0].m_priority, 1);

    // Without this save the second start would find no project and make the default one again.
    ASSERT_EQ(LoadSaveProjects(0, data, projects), 1);

    // Second start: the project is there, nothing is made again.
    brl::ProjectTable again;
    ASSERT_EQ(LoadSaveProjects(1, data, again), 1);
    CListSlotTable slots2;
    slots2.RefreshProjectSlots(again, projectFolder, 0);
    // The flag belongs to the table, so a fresh one shows whether this refresh created anything;
    // the loaded project must prevent that.
    EXPECT_FALSE(again.m_defaultProjectCreated);
    EXPECT_EQ(again.m_projects[0].m_name, "サンプルプロジェクト"_sj);
    EXPECT_EQ(again.m_projects[0].m_key[1], "1.00");
    EXPECT_EQ(again.m_projects[0].m_mail, brl::kMakerContactAddress);
}

TEST(DefaultProject, SampleListShowsADuplicateAndANamelessRow)
{
    const std::string csv = Golden("Sample.csv");
    std::vector<std::string> lines;
    // Relies on the last line ending in CR LF as well: start then lands exactly on the size of the
    // text and the loop ends without an extra empty line.
    for (std::size_t start = 0; start < csv.size();) {
        const std::size_t end = csv.find("\r\n", start);
        lines.push_back(csv.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 7u);
    // Indexes count from 0, so the third and fourth lines are the duplicate, and the sixth begins
    // with a comma because its name cell is empty.
    EXPECT_EQ(lines[2], lines[3]);
    EXPECT_EQ(lines[5].front(), ',');
    for (const std::string& line : lines)
        EXPECT_TRUE(line.ends_with(",,,,")) << line;
}

TEST(DefaultProject, WritersReturnTheirPathEvenWhenTheFolderIsMissing)
{
    brl::test::TempHome home;
    const std::string missing = home.DataHome() + "/no/such/folder";
    // The returned path is no sign of success. The check below shows that nothing was written, so
    // a caller that needs the file has to look for it.
    EXPECT_EQ(WriteSampleCsv(missing), missing + "/Sample.csv");
    EXPECT_EQ(WriteSampleInfo(missing), missing + "/info.txt");
    EXPECT_FALSE(brl::FileExists(missing + "/Sample.csv"));
}

} // namespace
