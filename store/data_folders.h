// The folder tree of the data folder: one record of every fixed path, the start-up
// creation of the tree and the emptying of a folder's files.
#pragma once

#include "core/server_entry.h"
#include "platform/fs.h"

#include <functional>
#include <string>
#include <string_view>

namespace brl {

// Every fixed folder of the program, worked out at each start and stored nowhere.
// Paths are CP932 with '/' separators and no trailing separator. The main window owns
// one of these; everything else gets it handed down.
struct DataFolderPaths {
    std::string m_settingsFolder;  // $XDG_DATA_HOME/Mardolin
    std::string m_dataFolder;      // <settings>/Brelvane
    std::string m_backupRoot;      // <settings>/Backup (the setting BackupDir replaces it)

    // Folders of the data folder.
    std::string m_mailRoot;        // Mail
    std::string m_projectFolder;   // Project: one folder per project
    std::string m_textFolder;      // Text: body files
    std::string m_textCtlFolder;   // TextCtl: body control files
    std::string m_timerFolder;     // Timer: reservation files
    std::string m_jobFolder;       // Job: job copies of timed sending
    std::string m_tempFolder;      // Temp: the program's temporary folder

    // Folders of the mail root.
    std::string m_mailAttf;        // Mail/Attf: attachments of the mails shown (their files emptied at start)
    std::string m_mailTemp;        // Mail/Temp: display and work files (emptied at start)
    std::string m_recvFolder;      // Recv: received mail, a folder per mail folder
    std::string m_dustFolder;      // Dust: trash
    std::string m_spamFolder;      // Spam
    std::string m_resvFolder;      // Resv: held items
    std::string m_sendFolder;      // Send: sent items
    std::string m_ysndFolder;      // Ysnd: drafts and templates
    std::string m_dohoFolder;      // Doho: broadcast copies
    std::string m_groupFolder;     // Group: recipient-list entries
    std::string m_dohoAttf;        // Doho/Attf
    std::string m_ysndAttf;        // Ysnd/Attf
    std::string m_resvAttf;        // Resv/Attf

    // Fills every path from the settings folder ("<dataHome>/Mardolin").
    void SetSettingsFolder(const std::string& settingsFolder);
};

// True when `folder` lies strictly inside `root`, judged on the text of the paths: no
// "." or ".." component may lead it out again.
bool IsInsideFolder(std::string_view folder, std::string_view root);

// True when `path` lies in a folder of the data folder `dataFolder` that the end of a run or the
// next start clears (Mail/Attf with the views' folders, Mail/Temp, Temp): what is to outlive
// the run (a reservation's or a draft's attachments) must be copied out of it.
bool IsRunScratchPath(std::string_view dataFolder, std::string_view path);

// The attachments of `attachments` (paths joined by "|") that lie where the run's end or the
// next start clears (IsRunScratchPath) are copied, under their own names, into `folder` (made
// with its parents, mode 0700, when the first is copied), and the list names the copies instead. False, the list
// as it was and the failure recorded, when one that is there cannot be copied (what was copied
// stays in `folder` for the caller to remove); one already gone stays named as it is, for the
// send to say so.
bool CopyRunFilesIntoFolder(std::string_view dataFolder, const std::string& folder, std::string& attachments,
                            FileFailure* failure = nullptr);

// CopyRunFilesIntoFolder for the attachments `toCopy` picks instead of the run's.
bool CopyFilesIntoFolder(const std::function<bool(std::string_view)>& toCopy, const std::string& folder,
                         std::string& attachments, FileFailure* failure = nullptr);

// The record for the current environment: the settings folder is DataHome()/Mardolin.
DataFolderPaths DefaultDataFolderPaths();

} // namespace brl

// Creates the data folder tree at start-up: the data folder, the mail root, Mail/Attf and
// Mail/Temp, Project, Text, TextCtl, Timer, Job, Temp, the mail folders with their attachment
// folders, and the backup root. What runs leave behind goes, unless `otherRunsUseIt` (another run
// of the program holds the data folder, see DataFolderUse): the files of Mail/Temp and Mail/Attf
// (their subfolders stay, but for the views' own folders in Attf) and all of Temp. The temporary
// files of killed saves anywhere in the data folder are removed. Failures are not reported; a
// later write into a missing folder fails where it writes.
void CreateDataFolders(const brl::DataFolderPaths& paths, bool otherRunsUseIt = false);

// Deletes the files (never the subfolders) of one folder. Only folders inside the data
// folder are emptied; any other folder is left alone.
//   1: every file of `imageFol` (the image-sync folder setting); `folder` is ignored
//   2: every file of `folder`; a read-only file is made writable and deleted again
//   3: every file of the folder `folder` under the mail root
//   4: the *.eml files of `folder`
//   5: the *.htm files of `folder`
//   other: nothing
void DeleteFolderFiles(int mode, const std::string& folder, const brl::DataFolderPaths& paths,
                       const std::string& imageFol = {});

// Makes the per-server mail folders (Recv, Spam and Dust, one folder per server
// identifier) match the server entries: a renamed identifier takes its old folders
// along, a new one gets new folders; a received-mail folder of no POP3 host gets its
// twin under Dust. When the received-mail folder of an identifier cannot be made, the
// identifier goes back to its previous value and the work ends. Identifiers that are not
// plain folder names are skipped.
void SyncServerMailFolders(brl::ServerTable& servers, const brl::DataFolderPaths& paths);
