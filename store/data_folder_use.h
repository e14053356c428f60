// One run's hold on the data folder. Several runs of the program may work over one data folder
// (a start that could not hand over to the running one: another runtime folder, none at all);
// what a run leaves behind (Temp, the views' folders) is its own while it runs. Each run holds
// a shared lock on a file of the data folder for its whole life, which the kernel lets go when
// the run ends, killed or not; a start or an end clears what runs leave only when no other run
// holds it. Starts and ends take turns on a second lock, so that none of them finds the folder
// free while another run is taking or leaving it.
#pragma once

#include "platform/file_lock.h"

#include <functional>
#include <string>

namespace brl {

class DataFolderUse {
public:
    // Takes the hold for this run on `dataFolder` (made when missing). `setUp` runs first, in
    // turn with the other runs' starts and ends, told whether another run holds the folder (a
    // folder where no lock can be had at all counts as free).
    void Begin(const std::string& dataFolder, const std::function<void(bool otherRunsUseIt)>& setUp);
    // Lets the hold go. `cleanUp` runs first, in turn with the other runs' starts and ends, when
    // no other run holds the folder.
    void End(const std::function<void()>& cleanUp);
    bool Held() const { return m_hold.Held(); }

private:
    std::string m_dataFolder;
    FileLock m_hold;
};

// The marks that tell a start whether a run over the data folder ended without its end (killed,
// a crash, a power cut). Each run makes a mark of its own and holds a lock on it for its life,
// which the kernel lets go however the run ends: a mark no run holds is a run that is gone,
// while the marks of runs still working are theirs.
class RunMarks {
public:
    // Takes away the marks of runs that are gone (the one older versions made among them) and
    // makes this run's own in `folder`; true when there was one: a run before ended abnormally.
    // Runs in the starts' turn (DataFolderUse::Begin's setUp).
    bool Begin(const std::string& folder);
    // The run ends normally: its mark goes.
    void End();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    FileLock m_hold;
};

} // namespace brl
