// Picking a computer: the workstations of the database and this computer, filtered, or a
// typed name.

#include <gtest/gtest.h>

#include "host/data/WorkstationSet.h"
#include "host/ui/NetBrowse.h"
#include "host/ui/QelListCtl.h"
#include "support/UiTest.h"

namespace {

class NetBrowseTest : public korva::test::UiDataTest {
protected:
    // Inserts a workstation row directly under the test's database id. Names are stored exactly as
    // given, so trailing blanks can be tested.
    void AddWorkstation(std::int32_t id, const std::u16string& name) {
        CWorkstationSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_ID = id;
        set.m_NAME = name;
        set.m_WRKSTATIONTYPE = 0;
        set.m_QEL_DBID = kQelDBID;
        set.Update();
    }
};

}  // namespace

TEST_P(NetBrowseTest, OffersKnownComputersFilteredAndTakesATypedName) {
    // The trailing blanks check the trimming asserted below. The lowercase alarmsrv2 is still
    // matched by the filter ALARM, which yields two rows, so the filter ignores case.
    AddWorkstation(1, u"ALARMSRV  ");
    AddWorkstation(2, u"GATE-PC");
    AddWorkstation(3, u"alarmsrv2");
    const std::u16string local = CNetBrowse::LocalComputerName();

    struct Row {
        const char* name;
        QString filter;
        QString typed;
        int pick;  // list row to click, -1 none
        int result;
        std::u16string chosen;
    };
    // With filter ALARM, row 0 is ALARMSRV and row 1 is alarmsrv2, so picking row 1 chooses
    // alarmsrv2. A typed name beats a picked row. With nothing picked or typed, clicking 1 does
    // not accept, and DoModal returns 2.
    const Row rows[] = {
        {"pick from filter", "ALARM", "", 1, 1, u"alarmsrv2"},
        {"typed name wins", "", "NEWPC", 0, 1, u"NEWPC"},
        {"nothing chosen stays open", "zzz", "", -1, 2, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CNetBrowse browse(&Db());
        korva::test::ScopedModalDriver driver([&](CQelDialog& dialog) {
            auto* list = korva::test::Control<CQelListCtl>(dialog, 60033);
            korva::test::Type(dialog, 60031, row.filter);
            if (row.filter == "ALARM") {
                ASSERT_EQ(list->GetItemCount(), 2);
                EXPECT_EQ(list->GetItemText(0, 0), u"ALARMSRV");  // trimmed
            }
            if (row.pick >= 0) list->SelectItem(row.pick);
            if (!row.typed.isEmpty()) korva::test::Type(dialog, 60032, row.typed);
            korva::test::Click(dialog, 1);
        });
        EXPECT_EQ(browse.DoModal(), row.result);
        if (row.result == 1) {
            EXPECT_EQ(browse.GetComputerName(), row.chosen);
        }
    }
    // Closed with 2. The collected names still include this computer and the stored workstation
    // GATE-PC.
    CNetBrowse browse(&Db());
    korva::test::ScopedModalDriver driver([](CQelDialog& dialog) { korva::test::Click(dialog, 2); });
    EXPECT_EQ(browse.DoModal(), 2);
    const auto& names = browse.GetComputerNames();
    EXPECT_NE(std::find(names.begin(), names.end(), local), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"GATE-PC"), names.end());
}

MOX_INSTANTIATE_DATA_TEST(NetBrowseTest);
