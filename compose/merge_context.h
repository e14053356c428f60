// The state of one merge run (a send, a timed send, a preview or a check): its check mask,
// insertion counter and the problems it met, and what the merge reads of the program around
// it. Each run owns its context, so a preview on the UI thread never touches the bits of a
// send in progress.
#pragma once

#include "core/dates.h"
#include "mail/merge_hooks.h"

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace brl {

// Bits of the check mask (the body checks and the pre-send check turn them into messages).
inline constexpr unsigned kCheckEmptySubject = 0x1;
inline constexpr unsigned kCheckEmptySender = 0x2;
// kCheckEmptyBody (0x4) and kCheckNotPlainJis (0x40) come from mail/merge_hooks.h.
inline constexpr unsigned kCheckEmptyTo = 0x8;
inline constexpr unsigned kCheckMissingAttachment = 0x10;
inline constexpr unsigned kCheckBadSubjectChars = 0x20;
inline constexpr unsigned kCheckBadBodyChars = kCheckNotPlainJis;
inline constexpr unsigned kCheckSubjectKeyword = 0x80;
inline constexpr unsigned kCheckBodyKeyword = 0x100;
inline constexpr unsigned kCheckToKeyword = 0x200;
inline constexpr unsigned kCheckConditions = 0x400;
inline constexpr unsigned kCheckFastSendKeyword = 0x800;
inline constexpr unsigned kCheckAttachmentKeyword = 0x1000;

// What a merge run reads of the settings and the program. Copied into the context.
struct MergeSettings {
    std::string dataFolder;          // holds sign0.txt-sign2.txt (<SIGN1>-<SIGN3>)
    std::string fontFace;            // Fontm face: BODY and TT of the preview page
    int fontPoints = 10;             // the body font's points (|Fontm height| - 3)
    int condWildcards = 0;           // CondWCardT: body conditions match '*' wildcards
    int condCaseSensitive = 0;       // CondUpLowT: body conditions compare ASCII case
    int expandTabs = 0;              // the tab option of the body editor
    int tabBlanks = 8;               // blanks per TAB when it is on
    int largeMobileText = 0;         // the large-text option for mobile mail
    // The time of DATE and TIME keywords; the system clock when empty.
    std::function<std::time_t()> clock;
    // A stored mail file rendered as text (html false) or HTML (html true) for a body that is a
    // mail file. When empty, the file's bytes are taken as they are.
    std::function<std::string(const std::string& path, bool html)> renderStoredMail;
};

class MergeContext : public IBuildProblems {
public:
    MergeContext() = default;
    explicit MergeContext(MergeSettings settings) : m_settings(std::move(settings)) {}
    MergeContext(const MergeContext&) = delete;
    MergeContext& operator=(const MergeContext&) = delete;

    const MergeSettings& Settings() const { return m_settings; }
    MergeSettings& Settings() { return m_settings; }

    // The mask the MIME builders write into (MimeBuildHooks::checkMask).
    std::atomic<unsigned>& CheckMask() { return m_checkMask; }
    unsigned CheckBits() const { return m_checkMask.load(std::memory_order_relaxed); }
    void AddCheckBits(unsigned bits) { m_checkMask.fetch_or(bits, std::memory_order_relaxed); }

    int InsertCount() const { return m_insertCount.load(std::memory_order_relaxed); }
    void CountInsertion() { m_insertCount.fetch_add(1, std::memory_order_relaxed); }

    // What made a merge or a build of this run report an error, oldest first; the send takes
    // them after each mail. A run that never takes them keeps the first few only.
    void NoteProblem(std::string text) override
    {
        std::lock_guard lock(m_problemMutex);
        if (m_problems.size() < kKeptProblems)
            m_problems.push_back(std::move(text));
    }
    std::vector<std::string> TakeProblems()
    {
        std::lock_guard lock(m_problemMutex);
        return std::exchange(m_problems, {});
    }

    // The preview and the pre-send check start from a clean mask and counter.
    void Reset()
    {
        m_checkMask.store(0, std::memory_order_relaxed);
        m_insertCount.store(0, std::memory_order_relaxed);
    }

    // The moment DATE and TIME keywords show.
    std::time_t Now() const { return m_settings.clock ? m_settings.clock() : std::time(nullptr); }

    // The local time of Now(), converted once per second of the run: the C library takes a
    // process-wide time-zone lock for each conversion, which would make merging threads wait
    // on each other at every recipient.
    std::tm LocalNow()
    {
        const std::time_t now = Now();
        std::lock_guard lock(m_timeMutex);
        if (now != m_timeSecond) {
            m_time = LocalTimeAt(now);
            m_timeSecond = now;
        }
        return m_time;
    }

private:
    static constexpr std::size_t kKeptProblems = 16;

    MergeSettings m_settings;
    std::atomic<unsigned> m_checkMask{0};
    std::atomic<int> m_insertCount{0};
    std::mutex m_timeMutex;
    std::time_t m_timeSecond = -1;
    std::tm m_time{};
    std::mutex m_problemMutex;
    std::vector<std::string> m_problems;
};

} // namespace brl
