// The paging devices page on a real database, driven as an administrator drives it: by control
// identifier, typing and clicking, with the messages recorded and the tables read back.

#include <gtest/gtest.h>

#include "base/WideString.h"
#include "devices/moxPagingDeviceSettings.h"
#include "host/data/WorkstationSet.h"
#include "host/ui/QelListCtl.h"
#include "support/SettingsTest.h"
#include "support/UiTest.h"
#include "ui/config/moxPagingDevicesPage.h"

namespace {

using korva::test::Click;
using korva::test::Edit;
using korva::test::Type;
using Page = CmoxPagingDevicesPage;
using View = CQelAcConfigView;

// Drives the paging devices page of the configuration view against the database of each test
// parameter. Open adds three devices through the settings class, moves one to installation 8 by
// SQL, then builds the view, activates page 1 and keeps the page and its device list. Each test
// then acts through control identifiers and the view's Add, Modify, Delete, Apply and Cancel
// commands. It checks the recorded message string identifiers, the page state, the list rows and
// the table or audit contents. Open must run first, because view, page and list stay empty or null
// until it does.
class PagingDevicesPageTest : public korva::test::UiDataTest {
protected:
    // The e-mail page shares control identifiers with this one: controls are looked up in the page.
    // Devices North and South of this installation and Remote of installation 8, then the page.
    void Open(std::vector<std::uint32_t> permissions = CAcsUser::ConfigurationPermissions()) {
        // The settings object is given this user, so the user has to exist before any device is
        // added.
        CAcsUser& user = MakeUser(std::move(permissions));
        CmoxPagingDeviceSettings settings(&Db(), &user);
        for (const char16_t* name : {u"North", u"South", u"Remote"}) {
            CmoxPagingDeviceRow row;
            ASSERT_EQ(settings.Add({name, u"ALARMSRV", u"/spool"}, &row), CmoxPagingDeviceSettings::Result::Done);
            ids[name] = row.id;
        }
        // Only Remote moves to installation 8 after being added. North and South keep the
        // installation the settings class gave them, and the overlay and disabled-button checks
        // rely on that split.
        Sql("UPDATE MOX_DEVICE SET QEL_DBID = 8 WHERE MOX_DEVICEID = " + std::to_string(ids[u"Remote"]));
        // The view is built after the rows exist, so the page lists all three devices when it
        // first loads.
        view = MakeView();
        ASSERT_NE(view, nullptr);
        // The dynamic_cast below returns null, and the assertion stops the test, if the page at
        // index 1 is not the paging devices page.
        view->GetSheet()->SetActivePage(1);
        page = dynamic_cast<Page*>(view->GetActivePage());
        ASSERT_NE(page, nullptr);
        list = korva::test::Control<CQelListCtl>(*page, Page::IDC_DEVICE_LIST);
        // Messages raised while the view opened are dropped, so each test's StringIds holds only
        // what its own actions produced.
        Messages().Clear();
    }
    void Sql(const std::string& sql) { korva::test::ExecuteSql(Db(), sql); }
    // The false argument makes letter case count, so RowOf(u"South") does not match a row renamed
    // SOUTH. It returns -1 when no row matches, which the tests use to assert that a row is gone.
    int RowOf(const std::u16string& name) { return list->FindItem(name, -1, false); }
    // Asserting here makes a missing name fail at the call, instead of silently leaving the
    // earlier selection in place.
    void Select(const std::u16string& name) { ASSERT_TRUE(list->SelectItem(RowOf(name))); }
    // Types into the three edit fields in turn; callers put the page into adding or modifying
    // first with Add or Modify.
    void Enter(const QString& name, const QString& workstation, const QString& spoolerDir) {
        Type(*page, Page::IDC_NAME, name);
        Type(*page, Page::IDC_WORKSTATION, workstation);
        Type(*page, Page::IDC_SPOOLER_DIR, spoolerDir);
    }

    // Maps each seeded device name to the identifier the settings class returned, for the SQL
    // update and the expected audit text.
    std::map<std::u16string, std::int32_t> ids;
    std::unique_ptr<View> view;
    Page* page = nullptr;
    CQelListCtl* list = nullptr;
};

}  // namespace

TEST_P(PagingDevicesPageTest, ListsEveryInstallationsDevicesWithLimitsAndSelectsAnAddedOne) {
    Open();
    // Three rows means devices of another installation are listed alongside this installation's
    // own.
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), u"North") << "sorted by name";
    EXPECT_EQ(list->GetItemImage(0), 1);
    EXPECT_TRUE(list->HasItemOverlay(RowOf(u"Remote")));
    EXPECT_EQ(Edit(*page, Page::IDC_NAME)->text(), "North") << "the selected row is shown";
    // The id is streamed with each failure so the message names the edit whose maximum length was
    // wrong.
    const std::map<int, int> limits = {{Page::IDC_NAME, 64}, {Page::IDC_WORKSTATION, 32}, {Page::IDC_SPOOLER_DIR, 2000}};
    for (const auto& [id, limit] : limits) EXPECT_EQ(Edit(*page, id)->maxLength(), limit) << id;

    // Add empties the fields first, so the text typed next is all the new device holds.
    Click(*view, View::kAdd);
    EXPECT_TRUE(Edit(*page, Page::IDC_NAME)->text().isEmpty());
    Enter("East", "PAGERHOST", "/var/spool/east");
    Click(*view, View::kApply);
    EXPECT_TRUE(Messages().StringIds().empty());
    EXPECT_EQ(page->GetState(), AcCfgViewing);
    // After Apply the list is sorted again, so the new row is found through the selection rather
    // than by position.
    const int row = list->GetNextSel(-1);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->GetItemText(row, 0), u"East") << "the new device is selected";
    EXPECT_EQ(list->GetItemText(row, 1), u"PAGERHOST");

    // Querying the workstation table by name shows that Apply created PAGERHOST, which no seeded
    // device used.
    CWorkstationSet workstations(&Db());
    workstations.SetNameFilter(u"PAGERHOST");
    workstations.Open();
    EXPECT_FALSE(workstations.IsEOF()) << "the workstation was made on first use";
    // The last audit row belongs to the Apply. Its text is the name followed by the new
    // identifier, read from the row's item data, then the workstation and spool directory: with
    // identifier 4 it would read East(4,PAGERHOST,/var/spool/east).
    const auto audit = AuditRows();
    ASSERT_FALSE(audit.empty());
    EXPECT_EQ(audit.back().operation, 4);
    EXPECT_EQ(audit.back().object, 36);
    EXPECT_EQ(audit.back().text, u"East(" + korva::base::FromUtf8(std::to_string(list->GetItemData(row))) +
                                      u",PAGERHOST,/var/spool/east)");
}

TEST_P(PagingDevicesPageTest, ValidationReportsEveryFailingFieldAndNamesCompareWithoutCase) {
    Open();
    Click(*view, View::kAdd);
    // A spool directory of one blank fails like the empty name and workstation, so one Apply
    // reports three messages.
    Enter("", "", " ");
    Click(*view, View::kApply);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{11197, 27325, 27327}));
    EXPECT_EQ(page->GetState(), AcCfgAdding) << "nothing typed is lost";
    Messages().Clear();
    // SOUTH differs from South only in letter case, yet Apply rejects it as a duplicate name.
    Enter("SOUTH", "WS", "/s");
    Click(*view, View::kApply);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27329}));
    // Cancel returns the page to viewing so the Modify below starts from a selected row.
    Click(*view, View::kCancel);

    // Renaming a device to its own name in another case is allowed.
    Select(u"South");
    Click(*view, View::kModify);
    // Messages are cleared after Modify so the check after Apply sees only the rename's result.
    Messages().Clear();
    Type(*page, Page::IDC_NAME, "SOUTH");
    Click(*view, View::kApply);
    EXPECT_TRUE(Messages().StringIds().empty());
    EXPECT_EQ(list->GetItemText(list->GetNextSel(-1), 0), u"SOUTH");
    // Renaming it to another device's name is not.
    Click(*view, View::kModify);
    Type(*page, Page::IDC_NAME, "north");
    Click(*view, View::kApply);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27329}));
}

TEST_P(PagingDevicesPageTest, AnotherInstallationsDeviceCannotBeChangedAndTheAnswerIsKept) {
    Open();
    Select(u"Remote");
    // A device of installation 8 enables neither Modify nor Delete.
    EXPECT_FALSE(korva::test::IsEnabled(*view, View::kModify));
    EXPECT_FALSE(korva::test::IsEnabled(*view, View::kDelete));
    Select(u"North");
    EXPECT_TRUE(korva::test::IsEnabled(*view, View::kModify));
    // Changed elsewhere: the page keeps the answers it has.
    Sql("UPDATE MOX_DEVICE SET QEL_DBID = 8");
    // Selecting away and back makes the page answer CanModify again without reloading its list.
    Select(u"Remote");
    Select(u"North");
    EXPECT_TRUE(page->CanModify());
    Select(u"Remote");
    EXPECT_FALSE(page->CanModify());
}

TEST_P(PagingDevicesPageTest, DeleteAsksWithNoAsDefault) {
    Open();
    Select(u"South");
    // Every table is snapshotted so the declined delete can be shown to have written nothing.
    const auto before = korva::test::TableSnapshot(Db());
    Click(*view, View::kDelete);  // the recorder takes the default answer: No
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27359}));
    EXPECT_EQ(Messages().Messages()[0].defaultAnswer, korva::host::MessageAnswer::No);
    EXPECT_EQ(page->GetState(), AcCfgViewing);
    EXPECT_EQ(korva::test::TableSnapshot(Db()), before);
    EXPECT_GE(RowOf(u"South"), 0);

    // From here the recorder answers Yes to the confirmation instead of taking the default.
    Messages().Answer(korva::host::MessageAnswer::Yes);
    Click(*view, View::kDelete);
    EXPECT_LT(RowOf(u"South"), 0);
    // After the delete, the selection moves to the first row.
    EXPECT_EQ(list->GetNextSel(-1), 0);
    // The delete's audit text holds only the name and the identifier, unlike the add's.
    EXPECT_EQ(AuditRows().back().text, u"South(" + korva::base::FromUtf8(std::to_string(ids[u"South"])) + u")");
}

TEST_P(PagingDevicesPageTest, AFailedWriteIsReportedAndChangesNothing) {
    Open();
    // The device row fails after its new workstation was written.
    korva::test::InjectFailure(Db(), GetParam(), "MOX_DEVICE", "INSERT");
    const auto before = korva::test::TableSnapshot(Db());
    Click(*view, View::kAdd);
    Enter("East", "NEWHOST", "/e");
    Click(*view, View::kApply);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{60020})) << "the database error";
    // The snapshot matching means the workstation written earlier in the same save did not stay
    // either.
    EXPECT_EQ(korva::test::TableSnapshot(Db()), before);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_LT(RowOf(u"East"), 0);
}

// Runs each TEST_P above once for every parameter the macro supplies.
MOX_INSTANTIATE_DATA_TEST(PagingDevicesPageTest);
