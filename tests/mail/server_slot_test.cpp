// The choice of a server entry by name, file and address.
#include "mail/server_slot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of a test table. The slot comes with the row, so a table can leave gaps: one case below
// fills 0, 1 and 3 and leaves 2 as ServerTable makes it.
struct Entry {
    int slot;
    const char* ident;
    int flag;
    const char* mail;
    const char* smtp;
};

brl::ServerTable Table(const std::vector<Entry>& entries)
{
    brl::ServerTable t;
    for (const Entry& e : entries) {
        t[e.slot].m_srvIdent = e.ident;
        t[e.slot].m_srvFlag = e.flag;
        t[e.slot].m_srvMail = e.mail;
        t[e.slot].m_svrSmtpName = e.smtp;
    }
    return t;
}

struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* text;
    int mode;
    int expected;
};

} // namespace

TEST(FindServerSlot, NamesHostsAndAddresses)
{
    // Only slots 1 and 2 are enabled, so here 0 has to come from a match, while 1 may be the
    // fallback to the first enabled entry. "main" is both the identity of slot 0 and the SMTP host
    // of slot 1, and slots 1 and 2 share a domain; both overlaps show which match wins.
    const std::vector<Entry> common = {
        {0, "main", 0, "a@one.example", "smtp.one.example"},
        {1, "second", 1, "B@Two.Example", "main"},
        {2, "third", 1, "c@two.example", "smtp.three.example"},
    };
    const std::vector<Case> cases = {
        {"mode 2 prefers an identity over an SMTP host", common, "main", 2, 0},
        {"mode 2 by SMTP host", common, "smtp.three.example", 2, 2},
        {"mode 2 is case-exact", common, "MAIN", 2, 1},
        {"mode 2 empty text: first enabled", common, "", 2, 1},
        {"mode 0 address without case", common, "b@two.example", 0, 1},
        {"mode 0 other values are mode 0", common, "C@TWO.EXAMPLE", 7, 2},
        {"mode 0 unknown address of a known domain", common, "z@ONE.example", 0, 0},
        {"mode 0 unknown domain: first enabled", common, "z@four.example", 0, 1},
        {"mode 0 no at sign: first enabled", common, "nobody", 0, 1},
        // ァ is 83 40: its second byte is no at sign.
        {"mode 0 the at sign after a double-byte character", common, "\x83\x40@one.example", 0, 0},
        {"mode 0 a second byte 40 is no at sign", common, "z\x83\x40one.example", 0, 1},
        {"mode 0 empty: first enabled", common, "", 0, 1},
        {"mode 0 stops at an entry without address",
         {{0, "x", 0, "", ""}, {1, "y", 1, "y@one.example", ""}, {3, "z", 0, "z@two.example", ""}},
         "q@two.example", 0, 1},
        {"mode 0 an address without domain is taken where the search stops",
         {{0, "x", 1, "x@one.example", ""}, {1, "y", 0, "local", ""}, {2, "z", 0, "z@two.example", ""}},
         "q@two.example", 0, 1},
        {"mode 0 entries without identity are skipped",
         {{0, "", 0, "q@two.example", ""}, {1, "y", 0, "y@two.example", ""}}, "q@two.example", 0, 1},
        {"nothing enabled: 0", {{3, "x", 0, "x@one.example", "h"}}, "nope", 2, 0},
        {"nothing enabled: 0 in mode 0", {{3, "x", 0, "x@one.example", "h"}}, "q@zz.example", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindServerSlot(Table(c.entries), c.text, c.mode), c.expected);
    }
}

TEST(FindServerSlot, FilesByFolderName)
{
    // Slot 2 is the first enabled entry. The zeros expected below therefore show that mode 1 does
    // not fall back to it, unlike modes 0 and 2.
    brl::ServerTable t = Table({{0, "main", 0, "", ""}, {2, "受信箱", 1, "", ""}, {3, "other", 1, "", ""}});
    std::vector<std::string> asked;
    // Answers with a server's identity and records the folder asked about. "Work" leads to "other"
    // and so to slot 3; "removed server" matches no entry and ends at 0.
    brl::SlotServerLookup slots = [&](std::string_view folder) -> std::string {
        asked.emplace_back(folder);
        if (folder == "Work")
            return "other";
        if (folder == "Blank")
            return "";
        if (folder == "Gone")
            return "removed server";
        return {};
    };
    struct FileCase {
        const char* path;
        int expected;
    };
    for (FileCase c : {FileCase{"/data/Mail/Recv/受信箱/00_1.eml", 2}, FileCase{"/data/Mail/Recv/Work/a.eml", 3},
                       FileCase{"/data/Mail/Recv/Blank/a.eml", 0}, FileCase{"/data/Mail/Recv/Gone/a.eml", 0},
                       // No entry and no slot: 0, even though entry 0 is not enabled.
                       FileCase{"/data/Mail/Recv/Nowhere/a.eml", 0}, FileCase{"a.eml", 0}, FileCase{"", 0}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FindServerSlot(t, c.path, 1, slots), c.expected);
    }
    EXPECT_EQ(FindServerSlot(t, "/x/Work/a.eml", 1), 0);   // without slots
    // The folder named like an entry is settled without a lookup, and the two paths without a
    // folder ask nothing, so four of the seven paths appear here.
    EXPECT_EQ(asked, (std::vector<std::string>{"Work", "Blank", "Gone", "Nowhere"}));
}
