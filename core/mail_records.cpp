// Mail entry and item records, the main window's tables, and file-name state bits.
#include "core/mail_records.h"

#include "core/mail_state_names.h"

namespace {

// Atomic, so reads and writes from different threads need no lock; DecodeItemFileNameFlags reads
// it through GetStartState on each call.
std::atomic<int> g_startState{0};

} // namespace

CMailEntry::CMailEntry()
{
    Clear();
}

void CMailEntry::Clear()
{
    m_flags = 0;
    m_listNumber = 0;
    m_size = 0;
    m_mark = 0;
    m_replyState = 0;
    m_kind = 0;
    // A text field added to the record must be listed here too, or a reused entry carries the
    // previous mail's value.
    for (std::string* s : {&m_markText, &m_date, &m_fromAddress, &m_fromName, &m_text11, &m_text12, &m_toLine,
                           &m_ccLine, &m_replyTo, &m_subject, &m_received, &m_filePath, &m_attachments,
                           &m_threadTopic, &m_threadIndex, &m_otherHeaders, &m_mailer, &m_messageId,
                           &m_references, &m_smimeNotice, &m_readNotice})
        s->clear();
    m_smimeWarning = false;
    for (std::string& s : m_extraTexts)
        s.clear();
}

CWebTabTable::CWebTabTable()
{
    // The other two number columns stay 0 from their initializer until ClearRow sets them to -1.
    m_numbers[0].fill(0);
    m_count = 0;
}

void CWebTabTable::ClearRow(int row)
{
    if (row < 0 || row >= kRows)
        return;
    for (auto& column : m_texts)
        column[row].clear();
    m_numbers[0][row] = 0;
    m_numbers[1][row] = -1;
    m_numbers[2][row] = -1;
}

void CWebTabTable::CopyRow(int from, int to)
{
    if (from < 0 || from >= kRows || to < 0 || to >= kRows || from == to)
        return;
    for (auto& column : m_texts)
        column[to] = column[from];
    for (auto& column : m_numbers)
        column[to] = column[from];
}

bool CWebTabTable::RowsDiffer(int a, int b) const
{
    // A row out of range counts as no difference, the same answer as for equal rows.
    if (a < 0 || a >= kRows || b < 0 || b >= kRows)
        return false;
    return m_texts[kAddress][a] != m_texts[kAddress][b] || m_texts[kName][a] != m_texts[kName][b] ||
           m_texts[kPassword][a] != m_texts[kPassword][b] || m_numbers[0][a] != m_numbers[0][b];
}

void CMainObjectTable::ReleaseRow(int row)
{
    if (row < 0 || row >= kRows)
        return;
    m_objects[row].reset();
    m_names[row].clear();
    for (auto& column : m_numbers)
        column[row] = 0;
    for (auto& column : m_texts)
        column[row].clear();
}

void CMainObjectTable::MoveRow(int from, int to)
{
    if (from < 0 || from >= kRows || to < 0 || to >= kRows || from == to)
        return;
    // An object already in the target row is destroyed here. The source row is left without an
    // object but keeps its name, numbers and texts until ReleaseRow clears them.
    m_objects[to] = std::move(m_objects[from]);
    m_names[to] = m_names[from];
    for (auto& column : m_numbers)
        column[to] = column[from];
    for (auto& column : m_texts)
        column[to] = column[from];
}

std::uint32_t DecodeItemFileNameFlags(std::string_view name, std::uint32_t flags, int* reply, int* mark)
{
    // Bits outside the mask are dropped first, so a stale read or HTML bit in `flags` cannot
    // outlive a changed name.
    std::uint32_t result = flags & kMailFlagsNotInName;
    const std::string_view c = brl::MailStateBlock(name);
    // `reply` and `mark` are left unwritten on this path, so the caller must set them beforehand.
    if (c.empty())
        return result;
    // The indexes run to 7, so a nonempty block must hold eight characters. With start state 0,
    // "13020010" gives kMailRead and kMailHasHtml (0x21), reply 3 and mark 2.
    if (c[0] == '1')
        result |= kMailRead;
    if (c[2] == '1')
        result |= kMailScrambled;
    if (c[4] == '1')
        result |= kMailBackedUp;
    if (c[5] == '1')
        result |= kMailState5;
    // The low four bits of an ASCII digit are its value: '3' is 0x33, giving 3.
    if (reply)
        *reply = c[1] & 0x0F;
    if (mark)
        *mark = c[3] & 0x0F;
    // After a version change the content marks are found again by the parser.
    if (brl::GetStartState() != 2) {
        if (c[6] == '1')
            result |= kMailHasHtml;
        if (c[7] == '1')
            result |= kMailHasAttachment;
    }
    return result;
}

namespace brl {

void SetStartState(int state)
{
    g_startState.store(state);
}

int GetStartState()
{
    return g_startState.load();
}

} // namespace brl
