// Copying another project's settings into the current project.
#include "project/project_copy.h"

#include "platform/format.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"
#include "project/project_file.h"

namespace brl {

// Loads another project's settings into the current record while that project keeps its own name
// and, unless copyListFile is set, its own File. Both are saved before the read and put back after
// it, since the read works directly on the record. On disk only cond.txt is copied; the changed
// record is not written here.
bool CopyProjectInfo(const std::string& projectFolder, const std::string& sourceName, CProject& current,
                     bool copyListFile)
{
    if (!IsValidProjectName(sourceName) || !IsValidProjectName(current.m_name))
        return false;
    const std::string source = JoinPath(projectFolder, sourceName);
    const std::string name = current.m_name;
    const std::string file = current.m_file;
    const bool read = ReadWriteProjectIni(1, current, JoinPath(source, "Inifile.txt")) == 1;
    current.m_name = name;
    if (!copyListFile)
        current.m_file = file;
    // Runs even when the ini could not be read, so a false result does not mean that nothing was
    // copied.
    const std::string cond = JoinPath(source, "cond.txt");
    if (FileExists(cond))
        CopyFile(cond, JoinPath(projectFolder, name, "cond.txt"), true);
    return read;
}

std::string CopyProjectInfoQuestion(const std::string& sourceName, const std::string& currentName)
{
    return Format("%s\nのプロジェクト関連情報を現在のプロジェクト\n%s\nにコピーしますか"_sj, sourceName.c_str(),
                  currentName.c_str());
}

} // namespace brl
