// The project record's construction defaults and the working defaults of Init.
#include "core/project_record.h"

#include "core/server_entry.h"
#include "platform/sjis_literal.h"

#include <gtest/gtest.h>

// Pins the values of a new project record and of its forwarding and distribution rules, then what
// Init makes of a used record. Construction and Init differ on purpose in the expectations: the
// sort item is 0 in a new record and 2 after Init.
TEST(ProjectRecord, ConstructionDefaults)
{
    CProject p;
    EXPECT_EQ(p.m_bColor, 0xFFFFFF);
    EXPECT_EQ(p.m_listSlot, nullptr);
    EXPECT_EQ(p.m_live, nullptr);
    EXPECT_EQ(p.m_sortItem, 0);
    EXPECT_TRUE(p.m_name.empty());

    CForwardRule f;
    EXPECT_EQ(f.m_forwardLimitCr, 20);
    EXPECT_EQ(f.m_forwardLimitSz, 200);
    EXPECT_EQ(f.m_forwardStr, "_auto_forward_");
    EXPECT_EQ(f.m_ftp.m_flag, 0);

    CDistRule d;
    EXPECT_EQ(d.m_distKeyFlag[99], 0);
}

TEST(ProjectRecord, InitSetsWorkingDefaultsAndKeepsModesColumnsAndLiveLink)
{
    CProject live;
    CProject p;
    // Each field gets a value other than its default, so that one Init forgets, or one it must
    // keep, is noticed.
    p.m_name = "old";
    p.m_file = "list.csv";
    p.m_mpFile[4] = "x";
    p.m_ftp.m_pass = "pw";
    p.m_ftp.m_flag = 3;
    p.m_csv = 2;
    p.m_lMode = 5;
    p.m_tMode = 6;
    p.m_colom = "10 20 ";
    p.m_live = &live;
    // Only a pointer that is not null is needed here; the test compares it and never reads through
    // it.
    p.m_listSlot = reinterpret_cast<CListSlot*>(&live);

    CServerEntry server;
    server.m_srvIdent = "id0";
    server.m_srvName = "名前"_sj;
    server.m_srvMail = "me@example.com";
    server.m_srvReply = "re@example.com";
    // The identifier, name, mail and reply address of the server become the project's server,
    // sender name, mail and reply address.
    p.Init(server);

    EXPECT_TRUE(p.m_name.empty());
    EXPECT_TRUE(p.m_file.empty());
    EXPECT_TRUE(p.m_mpFile[4].empty());
    EXPECT_TRUE(p.m_ftp.m_pass.empty());
    EXPECT_EQ(p.m_ftp.m_flag, 0);
    EXPECT_EQ(p.m_csv, 0);
    // The list slot is dropped, while the live link set beside it survives, as the last check
    // shows.
    EXPECT_EQ(p.m_listSlot, nullptr);
    EXPECT_EQ(p.m_nsnd, 1);
    EXPECT_EQ(p.m_uniq, 1);
    EXPECT_EQ(p.m_csvCol, -1);
    EXPECT_EQ(p.m_csvItem, -1);
    EXPECT_EQ(p.m_autoRetCnt, 72);
    EXPECT_EQ(p.m_priority, 3);
    EXPECT_EQ(p.m_respFlag, 4);
    EXPECT_EQ(p.m_respStr, "様"_sj);
    EXPECT_EQ(p.m_speedNo, 10);
    EXPECT_EQ(p.m_time, 1500);
    EXPECT_EQ(p.m_bColor, 0xFFFFFF);
    EXPECT_EQ(p.m_sortItem, 2);
    EXPECT_EQ(p.m_sortSeq, 1);
    EXPECT_EQ(p.m_srvr, "id0");
    EXPECT_EQ(p.m_senderName, "名前"_sj);
    EXPECT_EQ(p.m_mail, "me@example.com");
    EXPECT_EQ(p.m_rply, "re@example.com");
    // The two modes and the column widths also outlast Init.
    EXPECT_EQ(p.m_lMode, 5);
    EXPECT_EQ(p.m_tMode, 6);
    EXPECT_EQ(p.m_colom, "10 20 ");
    EXPECT_EQ(p.m_live, &live);
}
