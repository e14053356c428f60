// One reserved send: choice, send record from the copies, and the result.
#include "send/reserved_send.h"

#include "addrlist/list_files.h"
#include "compose/body_files.h"
#include "compose/send_box_fill.h"
#include "platform/fs.h"
#include "project/project_file.h"
#include "send/reservation_prep.h"
#include "send/send_box_journal.h"

#include <algorithm>

namespace brl {

namespace {

bool ProjectExists(const ProjectTable& projects, const std::string& name)
{
    for (const CProject& p : projects.m_projects)
        if (!p.m_name.empty() && p.m_name == name)
            return true;
    return false;
}

} // namespace

ReservedRun BeginReservedRun(const DataFolderPaths& paths, int folder, const std::string& filePath,
                             const ProjectTable& projects)
{
    ReservedRun run;
    run.folder = folder;
    // A run that was interrupted left Now set: what its journal recorded leaves its copy first;
    // nobody is there to ask, so its rows in doubt are held back, never sent again from here.
    int interrupted = RecoverInterruptedReservation(paths, folder) - 1;
    CReservationTable table;
    ReadReservationFiles(paths, folder, table);
    if (interrupted >= table.Num)
        interrupted = -1;

    int slot = 0;
    if (folder == kJobFolder) {
        for (int s = 0; s < table.Num; ++s)
            if (!table.Unreadable[s] && !table.Project[s].empty() && table.FilePath[s] == filePath)
                slot = s + 1;
    } else if (interrupted >= 0 && table.IsPending(interrupted) && ProjectExists(projects, table.Project[interrupted])) {
        slot = interrupted + 1;
        run.interruptedRows = table.Count[interrupted];
    } else {
        std::int64_t date = 0, time = 0;
        slot = FindNextDueReservation(table, projects, date, time);
    }
    if (slot == 0)
        return run;
    const int s = slot - 1;
    // A preparation that never ended has no settings to send with: the reservation cannot run.
    if (table.Save[s] == 0) {
        table.TErr[s] = 1;
        table.Now = 0;
        WriteReservationFiles(paths, folder, table);
        return run;
    }
    table.Now = slot;
    if (!WriteReservationFiles(paths, folder, table))
        return run;
    run.slot = slot;
    run.filePath = table.FilePath[s];
    run.project = table.Project[s];
    if (!table.SBoxf[s].empty() && IsReservationCopyPath(paths, folder, table.SBoxf[s]))
        run.sendBoxCopy = table.SBoxf[s];
    return run;
}

void LoadReservedJob(const DataFolderPaths& paths, int folder, const CReservationTable& table, int slot,
                     CProject& project, CSendJob& job, const ServerTable* servers)
{
    const int s = slot - 1;
    project = CProject{};
    if (IsReservationCopyPath(paths, folder, table.Projf[s]))
        ReadWriteProjectIni(1, project, table.Projf[s]);
    project.m_name = table.Project[s];
    job = CSendJob{};
    ExchangeJobAndProject(job, project, 0, servers);
    job.m_projectName = table.Project[s];
    if (IsReservationCopyPath(paths, folder, table.Infof[s]))
        ReadBodyControlFile(table.Infof[s], job);
    job.m_body.clear();
    if (IsReservationCopyPath(paths, folder, table.Textf[s]))
        ReadWholeFile(table.Textf[s], job.m_body);
}

void LoadReservedRecipients(const ReservedRun& run, const CProject& project, AddressListModel& list)
{
    list.InitForList(kSendBoxListId);
    list.SetupSendBoxColumns(project.m_csv ? std::max(project.m_csvCol, 0) : 2);
    if (!run.sendBoxCopy.empty())
        ReadListFile(list, run.sendBoxCopy);
}

void FinishReservedRun(const DataFolderPaths& paths, const ReservedRun& run, bool record, int runState,
                       int rowsLeft, const std::string& logPath)
{
    CReservationTable table;
    ReadReservationFiles(paths, run.folder, table);
    int s = -1;
    for (int i = 0; i < table.Num; ++i)
        if (table.FilePath[i] == run.filePath)
            s = i;
    if (s >= 0 && record) {
        table.Exe[s] = runState == kSendStateStop ? 2 : 1;
        if (!logPath.empty())
            table.LogFile[s] = logPath;
        table.Count[s] = rowsLeft;
    }
    // Mails that went out without an answer left the copy's journal behind: their rows are
    // held back exactly as after an interrupted run, and asked about where those are.
    const bool inDoubt = !run.sendBoxCopy.empty() && FileExists(SendBoxJournalPath(run.sendBoxCopy));
    if (!inDoubt)
        table.Now = 0;
    WriteReservationFiles(paths, run.folder, table);
    if (inDoubt)
        RecoverInterruptedReservation(paths, run.folder);
}

} // namespace brl
