// The exchange between a project record and the related-information page controls: every
// page shown and read back, the conversions of the choices, checks, slider and sender fields.
#include "project/ui/project_dialogs.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// The page controls by id, as plain widgets of their kinds.
class Pages {
public:
    // Each id must get the widget kind that the accessors below cast to. The ids stand for the
    // controls of all the pages together, so one object serves any page.
    Pages()
    {
        for (int id : {6046, 6059, 6078, 6134, 6518, 6142, 6511, 6114, 6112, 7021, 7023, 7027, 7028, 6081, 6083,
                       6085, 6087, 6089, 6524, 6104, 6106, 6108, 6508, 6509})
            Add(id, new QLineEdit(&parent));
        for (int id : {6054, 6057, 6056, 6055, 6063, 6066, 9000, 6131, 6132, 6133, 6138, 6143, 6144, 6145, 6146,
                       6110, 7020, 7029, 6116, 6505})
            Add(id, new QCheckBox(&parent));
        // Two choices of two buttons each, as the window groups them.
        for (int id : {6117, 6118, 6512, 6513}) {
            auto* radio = new QRadioButton(&parent);
            // The four buttons share one parent, and Qt would let just one of them be checked.
            // They are two separate choices, so both 6118 and 6512 must be able to be on.
            radio->setAutoExclusive(false);
            Add(id, radio);
        }
        for (int id : {6062, 6140, 6102, 6515, 6514})
            Add(id, new QComboBox(&parent));
        // Gives these three lists entries 0 to 2, so that the indexes in the record can be
        // selected. 6062 and 6102 stay empty here and are filled by the code under test.
        for (int i = 0; i < 3; ++i) {
            Combo(6515)->addItem(QString::number(i));
            Combo(6514)->addItem(QString::number(i));
            Combo(6140)->addItem(QString::number(i));
        }
        Add(6120, new QSlider(&parent));
        for (int id : {6060, 6135, 6115})
            Add(id, new QSpinBox(&parent));
        // Has to come last, as it reaches the controls through the lookup.
        brl::PrepareProjectControls(Lookup());
    }

    // An unknown id gives null, as for a page without that control. The accessors below use `at`
    // instead and throw, so a wrong id in a test is noticed.
    brl::ControlLookup Lookup()
    {
        return [this](int id) -> QWidget* {
            auto it = controls.find(id);
            return it == controls.end() ? nullptr : it->second;
        };
    }
    QLineEdit* Edit(int id) { return static_cast<QLineEdit*>(controls.at(id)); }
    QComboBox* Combo(int id) { return static_cast<QComboBox*>(controls.at(id)); }
    QAbstractButton* Button(int id) { return static_cast<QAbstractButton*>(controls.at(id)); }

private:
    // The map only refers to the widgets; `parent` owns and deletes them.
    void Add(int id, QWidget* w) { controls[id] = w; }
    QWidget parent;
    std::map<int, QWidget*> controls;
};

// Slots 1 and 2 are left empty, so the list of servers must skip gaps: "third" is its second entry
// although it sits in slot 3.
brl::ServerTable Servers()
{
    brl::ServerTable servers;
    servers[0].m_srvIdent = "first";
    servers[0].m_srvName = "最初"_sj;
    servers[0].m_srvMail = "first@example.jp";
    servers[0].m_srvReply = "reply@example.jp";
    servers[3].m_srvIdent = "third";
    servers[3].m_srvMail = "third@example.jp";
    return servers;
}

// The reply address is left empty on purpose, to bring out the fallback to the first server. The
// empty keys between filled ones show that each key keeps its place.
CProject Sample()
{
    CProject r;
    r.m_file = "/l/名簿.csv"_sj;
    r.m_uniq = 1;
    r.m_listCond = 1;
    r.m_csvCol = 4;
    r.m_csvItem = 0;
    r.m_tIndx = 1;
    r.m_prjText = "/t/本文.txt"_sj;
    r.m_textCond = 1;
    r.m_priority = 2;
    r.m_autoRet = 1;
    r.m_autoRetCnt = 60;
    r.m_kaihuMail = "read@example.jp";
    r.m_respFlag = 1 | 8;
    r.m_respStr = "殿"_sj;
    r.m_srvr = "third";
    r.m_time = 1500;
    r.m_speed = 1;
    r.m_speedNo = 20;
    r.m_lMode = 2;
    r.m_tMode = 1;
    r.m_key = {"k1", "", "k3", "", "k5"};
    r.m_sign = "/s/sig.txt";
    r.m_senderName = "送り主"_sj;
    r.m_mail = "own@example.jp";
    r.m_cc = "cc@example.jp";
    r.m_ccAdd = 1;
    r.m_ccTop = 0;
    r.m_bccTop = 1;
    return r;
}

TEST(ProjectPages, EveryPageShowsAndReadsBackTheRecord)
{
    Pages pages;
    const brl::ServerTable servers = Servers();
    CProject shown = Sample();
    // Page -1 stands for all pages at once; direction 1 shows the record and 0 reads it back.
    brl::ExchangeProjectControls(shown, -1, 1, pages.Lookup(), servers);

    EXPECT_EQ(pages.Edit(6059)->text(), QStringLiteral("4"));
    EXPECT_EQ(pages.Combo(6062)->currentIndex(), 2);   // CsvItem 0: mail first
    EXPECT_EQ(pages.Combo(6102)->count(), 2);
    EXPECT_EQ(pages.Combo(6102)->currentText(), QStringLiteral("third"));
    EXPECT_EQ(pages.Edit(6511)->text(), QStringLiteral("third@example.jp"));
    // The flag value 9 checks 6143 and 6145 and leaves 6144 clear.
    EXPECT_TRUE(pages.Button(6143)->isChecked());
    EXPECT_FALSE(pages.Button(6144)->isChecked());
    EXPECT_TRUE(pages.Button(6145)->isChecked());
    EXPECT_TRUE(pages.Button(6118)->isChecked());    // CcTop 0: to every mail
    EXPECT_TRUE(pages.Button(6512)->isChecked());
    // The record's own address goes before any server's.
    EXPECT_EQ(pages.Edit(6106)->text(), QStringLiteral("own@example.jp"));
    EXPECT_EQ(pages.Edit(6108)->text(), QStringLiteral("reply@example.jp"));   // empty: the first server's
    // The slider shows a converted position, not a number stored in the record; the read below
    // must get back 1500 and 20 exactly.
    EXPECT_EQ(static_cast<QSlider*>(pages.Lookup()(6120))->value(), 50);

    CProject read;
    // A value that no control shows, so the 4 expected below can only come from the page.
    read.m_csvCol = -7;
    brl::ExchangeProjectControls(read, -1, 0, pages.Lookup(), servers);
    const CProject expected = Sample();
    EXPECT_EQ(read.m_file, expected.m_file);
    EXPECT_EQ(read.m_csvCol, 4);
    EXPECT_EQ(read.m_csvItem, 0);
    EXPECT_EQ(read.m_prjText, expected.m_prjText);
    EXPECT_EQ(read.m_priority, 2);
    EXPECT_EQ(read.m_autoRetCnt, 60);
    EXPECT_EQ(read.m_kaihuMail, "read@example.jp");
    EXPECT_EQ(read.m_respFlag, 1 | 8);
    EXPECT_EQ(read.m_respStr, "殿"_sj);
    EXPECT_EQ(read.m_srvr, "third");
    EXPECT_EQ(read.m_time, 1500);
    EXPECT_EQ((std::tuple{read.m_speed, read.m_speedNo, read.m_lMode, read.m_tMode}), (std::tuple{1, 20, 2, 1}));
    EXPECT_EQ(read.m_key, expected.m_key);
    EXPECT_EQ(read.m_sign, "/s/sig.txt");
    EXPECT_EQ(read.m_senderName, "送り主"_sj);
    EXPECT_EQ(read.m_mail, "own@example.jp");
    // Showing and reading back is not neutral here: the empty reply address returns as the one
    // shown in its place, the first server's.
    EXPECT_EQ(read.m_rply, "reply@example.jp");
    EXPECT_EQ((std::tuple{read.m_ccAdd, read.m_ccTop, read.m_bccTop}), (std::tuple{1, 0, 1}));
    EXPECT_EQ(read.m_cc, "cc@example.jp");
}

TEST(ProjectPages, ChoicesAndFallbacks)
{
    Pages pages;
    const brl::ServerTable servers = Servers();
    struct CsvItemCase {
        int value;
        int entry;
    };
    // The entry numbers are not the stored values: -1, 1 and 0 stand at entries 0, 1 and 2. Both
    // directions are checked, because a slip in one would store a different choice.
    for (const CsvItemCase c : {CsvItemCase{-1, 0}, {1, 1}, {0, 2}}) {
        CProject r;
        r.m_csvItem = c.value;
        brl::ExchangeProjectControls(r, 0, 1, pages.Lookup(), servers);
        EXPECT_EQ(pages.Combo(6062)->currentIndex(), c.entry) << c.value;
        CProject back;
        brl::ExchangeProjectControls(back, 0, 0, pages.Lookup(), servers);
        EXPECT_EQ(back.m_csvItem, c.value);
    }

    // The base-settings server and an empty one choose the first entry; CsvCol -1 shows 0.
    for (const std::string& srvr : {std::string("<基本設定>"_sj), std::string()}) {
        // The record has no sender of its own either, so address and display name are filled from
        // the first server.
        CProject r;
        r.m_srvr = srvr;
        r.m_csvCol = -1;
        brl::ExchangeProjectControls(r, -1, 1, pages.Lookup(), servers);
        EXPECT_EQ(pages.Combo(6102)->currentIndex(), 0);
        EXPECT_EQ(pages.Edit(6511)->text(), QStringLiteral("first@example.jp"));
        EXPECT_EQ(pages.Edit(6059)->text(), QStringLiteral("0"));
        EXPECT_EQ(pages.Edit(6104)->text(), brl::ToQString("最初"_sj));
    }

    // The read-receipt address shows the reply address, or the sender, when it has none.
    CProject r;
    r.m_rply = "r@example.jp";
    r.m_mail = "m@example.jp";
    brl::ExchangeProjectControls(r, 1, 1, pages.Lookup(), servers);
    EXPECT_EQ(pages.Edit(6518)->text(), QStringLiteral("r@example.jp"));
    // The pages still show the earlier address, so the second exchange must replace it.
    r.m_rply.clear();
    brl::ExchangeProjectControls(r, 1, 1, pages.Lookup(), servers);
    EXPECT_EQ(pages.Edit(6518)->text(), QStringLiteral("m@example.jp"));

    // Spin ranges: comment columns 0-100, line width 10-100, batch size 1-100.
    auto* lineWidth = static_cast<QSpinBox*>(pages.Lookup()(6135));
    // QSpinBox moves a value outside its range to the nearest end: 3 becomes 10 and 300 becomes
    // 100. Its default range is 0 to 99, so the 100 shows that the preparation has set the range.
    lineWidth->setValue(3);
    EXPECT_EQ(lineWidth->value(), 10);
    lineWidth->setValue(300);
    EXPECT_EQ(lineWidth->value(), 100);
    auto* comments = static_cast<QSpinBox*>(pages.Lookup()(6060));
    comments->setValue(0);
    EXPECT_EQ(comments->value(), 0);
    // The default minimum is 0, so the 1 also comes from the preparation and rules out an empty
    // batch.
    EXPECT_EQ(static_cast<QSpinBox*>(pages.Lookup()(6115))->minimum(), 1);
}

} // namespace
