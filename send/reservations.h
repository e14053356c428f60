// Reservation files: the timed reservations of the folder "Timer" and the send reservations
// of "Job", one key=value file per reservation, read into and written from one table of 50
// slots; the copies each reservation owns; and the choice of the next due reservation.
#pragma once

#include "platform/fs.h"
#include "project/project_file.h"
#include "store/data_folders.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace brl {

inline constexpr int kReservationSlots = 50;

// Folder choices.
enum ReservationFolder : int { kTimerFolder = 0, kJobFolder = 1 };

// Letters of the copies a prepared reservation owns: the send box rows moved out of the
// project, the project settings, the body text and the body control file.
inline constexpr char kCopySendBox = 'S';
inline constexpr char kCopyProject = 'P';
inline constexpr char kCopyText = 'T';
inline constexpr char kCopyInfo = 'I';
// Rows whose mail was going out when a reserved send was interrupted: held back from the
// "S" copy until a person decides whether they get the mail again.
inline constexpr char kCopyHeld = 'H';
// The folder "<letter>NNNN" of a reservation's own copies of the attachments the end of the
// run or the next start would take away (those the body read from a stored mail).
inline constexpr char kCopyFiles = 'A';

} // namespace brl

// The reservations of one folder. A slot with an empty Project is free.
struct CReservationTable {
    int Monitor = 0;   // kept as read
    int Num = 0;       // slots in use
    int Now = 0;       // 1-based slot whose send runs, 0 none

    std::array<std::string, brl::kReservationSlots> Project;
    std::array<std::string, brl::kReservationSlots> FilePath;   // the slot's file; not a key
    // Start date (the local calendar date of Date) and start time (the local time of day of
    // Time), both seconds since 1970.
    std::array<std::int64_t, brl::kReservationSlots> Date{};
    std::array<std::int64_t, brl::kReservationSlots> Time{};
    std::array<int, brl::kReservationSlots> Exe{};      // 0 not run, 1 sent or given up, 2 stopped
    std::array<int, brl::kReservationSlots> Cancel{};   // 1 suspended
    std::array<int, brl::kReservationSlots> TErr{};     // not 0: cannot run
    std::array<int, brl::kReservationSlots> Save{};     // 1 the copies were made
    std::array<int, brl::kReservationSlots> Count{};    // recipients
    std::array<std::string, brl::kReservationSlots> LogFile;
    std::array<std::string, brl::kReservationSlots> SBoxf;
    std::array<std::string, brl::kReservationSlots> Projf;
    std::array<std::string, brl::kReservationSlots> Textf;
    std::array<std::string, brl::kReservationSlots> Infof;
    std::array<std::string, brl::kReservationSlots> Holdf;   // rows held back in doubt ("H" copy)
    // 1: the slot's file did not read whole; it is kept on disk as it is and never runs.
    std::array<int, brl::kReservationSlots> Unreadable{};
    // Reservation files beyond the 50th: never read into a slot, never touched by a write.
    std::vector<std::string> Surplus;

    // Exe, Cancel and TErr all 0, and the file read whole.
    bool IsPending(int slot) const
    {
        return Exe[slot] == 0 && Cancel[slot] == 0 && TErr[slot] == 0 && Unreadable[slot] == 0;
    }
};

// Slot `f` of `from` into slot `t` of `to`, every field of a slot.
void CopyReservationSlot(const CReservationTable& from, int f, CReservationTable& to, int t);

// "<data>/Timer" or "<data>/Job".
std::string GetReservationFolder(const brl::DataFolderPaths& paths, int folder);

// "<data>/Timer/Timer0003.txt" and the like.
std::string GetReservationFilePath(const brl::DataFolderPaths& paths, int folder, int number);

// The key=value text of one slot, exactly as its file holds it.
std::string FormatReservationSlot(const CReservationTable& table, int slot);

// Reads one file's text into a slot (each line whole; the first key that starts a line
// takes it; unknown lines are ignored, missing keys keep their values).
void ParseReservationSlot(std::string_view text, CReservationTable& table, int slot);

// Whether a reservation file's text reads whole: every key the program writes is there once
// with a value of its kind (a plain project name, whole numbers), no key stands twice, the
// last line is complete, the text is Shift-JIS without control bytes, each copy it names
// lies in the folder and its send log in the data folder's Log folder. A file that is
// not whole is never rewritten, since writing back what could be read of it would lose the rest.
// `written`: the program wrote the text as it stands (WrittenTextEncoding), so Shift-JIS that
// would also read as UTF-8 is not taken for another editor's UTF-8.
bool IsReservationTextWhole(std::string_view text, const brl::DataFolderPaths& paths, int folder,
                            bool written = false);

// Fills `table` (reset first) from the folder's reservation files in name order, at most 50;
// the files beyond go to Surplus. A file that does not read whole takes its slot with
// Unreadable set and what reads of it: a plain project name, the start (Date and Time 0
// when they do not read), the count and the "S" copy, each only from a key that stands once. A folder that cannot be listed reads as empty; a file that cannot be read is
// skipped.
void ReadReservationFiles(const brl::DataFolderPaths& paths, int folder, CReservationTable& table);

// Makes the folder hold exactly the table: every slot in use is written to its file (a new
// slot takes the lowest number no file of another slot and no folder holds) through a
// temporary file and a rename, and only then
// are the reservation files of no slot removed. Unreadable slots and surplus files stay as
// they are. When a write fails nothing is removed and false is returned (`failure` records
// the first file that failed). With no reservation
// left, the copies of the folder go too, except "S" and "H" copies that still hold recipients;
// the rows of an "S" copy go back to the send box of the project its removed reservation
// named, when that project is there. Else the copies of the reservations removed go with them
// (but for recipients' copies as above). The copies a kept reservation names are never
// removed, and a reservation's file goes before its copies.
bool WriteReservationFiles(const brl::DataFolderPaths& paths, int folder, CReservationTable& table,
                           brl::FileFailure* failure = nullptr);

// Removes the copies of the folder that no reservation names (left by a run stopped while it
// prepared or removed one), but for "S" and "H" copies that still hold recipients. Only for a
// start that no other run shares the data folder with: another may be preparing one.
void ClearUnnamedReservationCopies(const brl::DataFolderPaths& paths, int folder);

// read 1 reads, 0 writes. Returns false only when a write failed.
bool LoadOrSaveReservations(const brl::DataFolderPaths& paths, int folder, int read, CReservationTable& table);

// The path of a new copy: "<folder>/<letter>%04d.txt" with the lowest number whose file does
// not exist (each letter counted on its own).
std::string NextReservationCopyPath(const brl::DataFolderPaths& paths, int folder, char letter);

// The attachments of `attachments` (paths joined by "|") that lie where the run's end or the
// next start clears (IsRunScratchPath) are copied, under their own names, into a new folder
// "<folder>/ANNNN", and the list names the copies instead. False, the list as it was, no
// folder left and the failure recorded, when one that is there cannot be copied; one already
// gone stays named as it is, for the send to say so. `made` receives the folder when copies
// went into it.
bool CopyRunFilesIntoReservation(const brl::DataFolderPaths& paths, int folder, std::string& attachments,
                                 brl::FileFailure* failure = nullptr, std::string* made = nullptr);

// Writes `bytes` as a new copy (byte for byte, atomically); its path goes to `path`.
bool WriteReservationCopy(const brl::DataFolderPaths& paths, int folder, char letter, std::string_view bytes,
                          std::string& path);

// Whether the start moment (the local date of `date`, the local time of day of `time`) lies
// strictly after `now`, compared field by field in local time.
bool IsStartLater(std::time_t now, std::int64_t date, std::int64_t time);

// 0 when the reservation can run; else 1 (start passed, only with `checkStart`), 2 (no
// project name), 3 (no such project), 5 (its address list is gone), with the message.
int CheckReservationEntry(bool checkStart, std::int64_t date, std::int64_t time, const CProject& project,
                          const brl::ProjectTable& projects, std::string& message,
                          std::time_t now = std::time(nullptr));

// The 1-based slot of the earliest pending reservation that can run (the lower slot between
// equal moments), 0 when none; `date` and `time` receive its values. A pending reservation
// of no known project is left out; one whose project cannot run (its address list is gone)
// gets Exe 1 in the table.
int FindNextDueReservation(CReservationTable& table, const brl::ProjectTable& projects, std::int64_t& date,
                           std::int64_t& time);
