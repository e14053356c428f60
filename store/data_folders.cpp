// The folder tree of the data folder.
#include "store/data_folders.h"

namespace brl {

void DataFolderPaths::SetSettingsFolder(const std::string& settingsFolder)
{
    auto join = [](const std::string& a, const char* b) { return a + "/" + b; };
    m_settingsFolder = settingsFolder;
    m_dataFolder = join(settingsFolder, "Brelvane");
    m_backupRoot = join(settingsFolder, "Backup");
    m_mailRoot = join(m_dataFolder, "Mail");
    m_projectFolder = join(m_dataFolder, "Project");
    m_textFolder = join(m_dataFolder, "Text");
    m_textCtlFolder = join(m_dataFolder, "TextCtl");
    m_timerFolder = join(m_dataFolder, "Timer");
    m_jobFolder = join(m_dataFolder, "Job");
    m_tempFolder = join(m_dataFolder, "Temp");
    m_mailAttf = join(m_mailRoot, "Attf");
    m_mailTemp = join(m_mailRoot, "Temp");
    m_recvFolder = join(m_mailRoot, "Recv");
    m_dustFolder = join(m_mailRoot, "Dust");
    m_spamFolder = join(m_mailRoot, "Spam");
    m_resvFolder = join(m_mailRoot, "Resv");
    m_sendFolder = join(m_mailRoot, "Send");
    m_ysndFolder = join(m_mailRoot, "Ysnd");
    m_dohoFolder = join(m_mailRoot, "Doho");
    m_groupFolder = join(m_mailRoot, "Group");
    m_dohoAttf = join(m_dohoFolder, "Attf");
    m_ysndAttf = join(m_ysndFolder, "Attf");
    m_resvAttf = join(m_resvFolder, "Attf");
}

} // namespace brl
