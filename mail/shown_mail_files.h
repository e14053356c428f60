// The files the readings of one pane wrote for the mails it showed (the folder of a mail's files,
// the pages of decrypted text): they go as soon as the pane moves on to another mail, and a
// reading that ends after the move takes its own with it.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace brl {

// Used from the pane's thread and its reading's worker at once.
class ShownMailFiles {
public:
    ShownMailFiles() = default;
    ~ShownMailFiles();
    ShownMailFiles(const ShownMailFiles&) = delete;
    ShownMailFiles& operator=(const ShownMailFiles&) = delete;

    // Taken by a reading as it starts; Keep compares it with the pane's then.
    unsigned Generation();
    // The files of one showing. A reading of a generation the pane has left removes them now;
    // else they stay with the showing before them (the page shown and the one on its way, when
    // the same mail is shown again) and those of older showings go.
    void Keep(std::vector<std::string> files, unsigned generation);
    // The pane moved on: every showing's files go (but what the user opened, which stays for
    // the run), and so will those of a reading still under way.
    void RemoveAll();

private:
    std::mutex m_mutex;
    std::deque<std::vector<std::string>> m_showings;
    unsigned m_generation = 0;
};

} // namespace brl
