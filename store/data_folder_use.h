// One run's hold on the data folder. Several runs of the program may work over one data folder
// (a start that could not hand over to the running one: another runtime folder, none at all);
// what a run leaves behind (Temp, the views' folders) is its own while it runs. Each run holds
// a shared lock on a file of the data folder for its whole life, which the kernel lets go when
// the run ends, killed or not; a start or an end clears what runs leave only when no other run
// holds it. Starts and ends take turns on a second lock, so that none of them finds the folder
// free while another run is taking or leaving it.
#pragma once

#include "platform/file_lock.h"

#include <chrono>
#include <functional>
#include <string>

namespace brl {

class DataFolderUse {
public:
    // How long a start or an end waits for the others' to finish before it goes on without
    // its turn: one that never ends (a run stopped with ^Z in its start) holds no other up.
    static constexpr std::chrono::milliseconds kTurnWait{10000};

    // Takes the hold for this run on `dataFolder` (made when missing). `setUp` runs first, in
    // turn with the other runs' starts and ends, told whether another run may hold the folder:
    // false only when the lock shows that none does. Where that cannot be seen (the lock file
    // cannot be had or locked, the turn did not come within `turnWait`) nothing of the others
    // may be cleared: `setUp` is told true and the text returned says why, once; else it is
    // empty.
    std::string Begin(const std::string& dataFolder, const std::function<void(bool otherRunsUseIt)>& setUp,
                      std::chrono::milliseconds turnWait = kTurnWait);
    // Lets the hold go. `cleanUp` runs first, in turn with the other runs' starts and ends, when
    // the lock shows that no other run holds the folder. The text returned says why it did not
    // run where that could not be seen and Begin did not say so already; else it is empty.
    std::string End(const std::function<void()>& cleanUp, std::chrono::milliseconds turnWait = kTurnWait);
    bool Held() const { return m_hold.Held(); }

private:
    std::string m_dataFolder;
    FileLock m_hold;
    bool m_told = false;   // Begin said why the others could not be seen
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
