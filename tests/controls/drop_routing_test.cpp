// Drop answers of the lists and edits, and file routing.
#include "controls/drop_routing.h"

#include <gtest/gtest.h>

namespace brl {
namespace {

// With the first flag alone a list answers copy, and with all three set it answers move. When the
// first is off, the second still earns a copy, but the third alone gives none. For an edit, either
// flag is enough.
TEST(DropRoutingTest, Effects)
{
    EXPECT_EQ(ListDropEffect(true, false, false), kDropEffectCopy);
    EXPECT_EQ(ListDropEffect(true, true, true), kDropEffectMove);
    EXPECT_EQ(ListDropEffect(false, true, true), kDropEffectCopy);
    EXPECT_EQ(ListDropEffect(false, false, true), kDropEffectNone);
    EXPECT_EQ(EditDropEffect(true, false), kDropEffectCopy);
    EXPECT_EQ(EditDropEffect(false, true), kDropEffectCopy);
    EXPECT_EQ(EditDropEffect(false, false), kDropEffectNone);
}

TEST(DropRoutingTest, FilesGoInOrderAndStopAtZero)
{
    std::vector<std::string> seen;
    const std::vector<std::string> names{"/a/1.csv", "/a/2.csv", "/a/3.csv"};
    EXPECT_EQ(RouteDroppedFiles(names, [&](const std::string& n) { seen.push_back(n); return 1; }), 3);
    EXPECT_EQ(seen, names);
    seen.clear();
    // The callback answers 0 for the second file. That file still counts, so the result is 2, and
    // the third is never handed over.
    EXPECT_EQ(RouteDroppedFiles(names, [&](const std::string& n) { seen.push_back(n); return n == names[1] ? 0 : 1; }),
              2);
    EXPECT_EQ(seen, (std::vector<std::string>{names[0], names[1]}));
}

TEST(DropRoutingTest, FileDropEdits)
{
    // The ids form a set, not a range: 6012 and 9153 are in it, their neighbours 6013 and 9154 are
    // not.
    for (int id : {6016, 6046, 6003, 6078, 6012, 6524, 9005, 9153, 9162})
        EXPECT_TRUE(IsFileDropEditId(id)) << id;
    for (int id : {0, 6013, 6031, 9154})
        EXPECT_FALSE(IsFileDropEditId(id)) << id;
}

} // namespace
} // namespace brl
