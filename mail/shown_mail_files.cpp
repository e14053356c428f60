// The files of the mails a pane showed, removed as the pane moves on.
#include "mail/shown_mail_files.h"

#include "mail/view_folders.h"

namespace brl {
namespace {

// Holds the files of up to two showings in a queue, along with a generation number that RemoveAll
// advances, so that Keep removes the files of a reading begun before the move instead of queueing
// them.
void RemoveShowing(const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        RemoveViewPath(file);
}

} // namespace

ShownMailFiles::~ShownMailFiles()
{
    RemoveAll();
}

unsigned ShownMailFiles::Generation()
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void ShownMailFiles::Keep(std::vector<std::string> files, unsigned generation)
{
    std::lock_guard lock(m_mutex);
    if (generation != m_generation) {
        RemoveShowing(files);
        return;
    }
    m_showings.push_back(std::move(files));
    // With A and B held, keeping C removes the files of A.
    for (; m_showings.size() > 2; m_showings.pop_front())
        RemoveShowing(m_showings.front());
}

void ShownMailFiles::RemoveAll()
{
    std::lock_guard lock(m_mutex);
    ++m_generation;
    for (const std::vector<std::string>& files : m_showings)
        RemoveShowing(files);
    m_showings.clear();
}

} // namespace brl
