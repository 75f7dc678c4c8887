/*
 * Tests CmoxPagingDeviceSettings in two parts: the static Validate, which returns one failure per
 * bad field with a string id, and the database operations Add, Modify, Delete, List, CanModify and
 * CanDelete run through the SettingsTest fixture. Validate may change the fields it is given, so
 * the table cases copy each row before calling it. The database tests start from Add and then
 * check the workstation and device tables, the audit texts and Snapshot comparisons. Together they
 * show that refused or failing operations leave every table unchanged.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/WideString.h"
#include "devices/moxPagingDeviceSettings.h"
#include "host/app/MessageService.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "support/SettingsTest.h"

namespace {

using Field = CmoxPagingDeviceSettings::Field;
using Result = CmoxPagingDeviceSettings::Result;

// Collects the texts given to ShowError so a test can count notices; a test installs it and must
// put the previous service back.
class Recorder : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override { shown.emplace_back(text); }
    std::vector<std::u16string> shown;
};

// Workstation and spooler get usable defaults, so each case states only the fields it varies.
CmoxPagingDeviceFields Fields(std::u16string name, std::u16string workstation = u"ALARMSRV",
                              std::u16string spoolerDir = u"/var/spool/pager") {
    return {std::move(name), std::move(workstation), std::move(spoolerDir)};
}

}  // namespace

TEST(PagingDeviceValidationTest, EveryFailingFieldIsReportedInOrder) {
    // Ids 7 and 9 let a case pass modifiedId 7: then "North" is the row being renamed and "South"
    // belongs to another row.
    const std::vector<CmoxPagingDeviceRow> listed = {{7, u"North", u"WS", u"/a"}, {9, u"South", u"WS", u"/b"}};
    struct Row {
        const char* name;
        CmoxPagingDeviceFields fields;
        std::optional<std::int32_t> modifiedId;
        std::vector<std::uint32_t> expected;
    };
    // Names are matched ignoring case and surrounding blanks (" north " clashes with "North"), and
    // blanks alone count as empty.
    const Row rows[] = {
        {"valid new name", Fields(u"East"), std::nullopt, {}},
        {"all empty", Fields(u"", u"", u""), std::nullopt, {11197, 27325, 27327}},
        {"blanks only", Fields(u"  ", u" ", u"\t "), std::nullopt, {11197, 27325, 27327}},
        {"name used, other case", Fields(u" north "), std::nullopt, {27329}},
        {"renaming to itself", Fields(u"North"), 7, {}},
        {"renaming to itself in another case", Fields(u"NORTH"), 7, {}},
        {"renaming to another's name", Fields(u"south"), 7, {27329}},
        {"used name and no spooler", Fields(u"South", u"WS", u""), std::nullopt, {27329, 27327}},
    };
    // The row is taken by copy because Validate can rewrite the fields it gets, as the workstation
    // test below shows.
    for (auto row : rows) {
        std::vector<std::uint32_t> ids;
        for (const auto& failure : CmoxPagingDeviceSettings::Validate(row.fields, listed, row.modifiedId))
            ids.push_back(failure.stringId);
        EXPECT_EQ(ids, row.expected) << row.name;
    }
    // The ids come in field order, and each failure also names its field: with only the
    // workstation filled, Name comes first and SpoolerDir second.
    auto fields = Fields(u"", u"WS", u"");
    const auto failures = CmoxPagingDeviceSettings::Validate(fields, listed, std::nullopt);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].field, Field::Name);
    EXPECT_EQ(failures[1].field, Field::SpoolerDir);
}

TEST(PagingDeviceValidationTest, LongWorkstationNameIsShortenedWithANotice) {
    auto recorder = std::make_shared<Recorder>();
    // Install returns the service it replaced, which is put back before the checks so a failing
    // expectation cannot leave the recorder in place.
    auto previous = korva::host::MessageService::Install(recorder);
    // "PAGING-SERVER-BUILDING-7" has 24 characters and is cut to its first 15, "PAGING-SERVER-B",
    // yet Validate still reports no failure.
    auto fields = Fields(u"East", u"PAGING-SERVER-BUILDING-7");
    EXPECT_TRUE(CmoxPagingDeviceSettings::Validate(fields, {}, std::nullopt).empty());
    korva::host::MessageService::Install(previous);
    EXPECT_EQ(fields.workstation, u"PAGING-SERVER-B");
    EXPECT_EQ(recorder->shown.size(), 1u);
}

class PagingDeviceSettingsTest : public korva::test::SettingsTest {};

TEST_P(PagingDeviceSettingsTest, AddModifyDeleteWithTheirAuditEntries) {
    CmoxPagingDeviceSettings settings(&Db(), &User());
    CmoxPagingDeviceRow added;
    // Trailing blanks in the name and the spooler are dropped when stored, as List shows
    // afterwards.
    ASSERT_EQ(settings.Add(Fields(u"North  ", u"ALARMSRV", u"/var/spool/pager  "), &added), Result::Done);
    EXPECT_GT(added.id, 0);
    CmoxPagingDeviceRow second;
    ASSERT_EQ(settings.Add(Fields(u"South", u"ALARMSRV", u"/spool/s"), &second), Result::Done);

    // The workstation was made on first use, and only once.
    CWorkstationSet workstations(&Db());
    // Both adds name ALARMSRV, but the table holds exactly one row, tied to kInstallation.
    workstations.Open();
    ASSERT_FALSE(workstations.IsEOF());
    EXPECT_EQ(workstations.m_NAME, u"ALARMSRV");
    EXPECT_EQ(workstations.m_QEL_DBID, kInstallation);
    workstations.MoveNext();
    EXPECT_TRUE(workstations.IsEOF());
    workstations.Close();

    auto listed = settings.List();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, u"North");
    EXPECT_EQ(listed[0].workstation, u"ALARMSRV");
    EXPECT_EQ(listed[0].spoolerDir, u"/var/spool/pager");
    {
        CmoxDeviceRecordSet device(&Db());
        device.SetIDFilter(added.id);
        device.Open();
        EXPECT_EQ(device.m_MOX_DEVICETYPE, 2);
        EXPECT_EQ(device.m_QEL_DBID, kInstallation);
    }

    CmoxPagingDeviceRow modified;
    ASSERT_EQ(settings.Modify(added.id, Fields(u"North wing", u"PAGER2", u"/spool/n"), &modified), Result::Done);
    EXPECT_EQ(modified.workstation, u"PAGER2");
    ASSERT_EQ(settings.Delete(second.id), Result::Done);
    // A second delete and a modify of the deleted id both answer NotFound instead of throwing.
    EXPECT_EQ(settings.Delete(second.id), Result::NotFound);
    EXPECT_EQ(settings.Modify(second.id, Fields(u"x"), nullptr), Result::NotFound);

    const auto id = [](std::int32_t n) { return std::to_string(n); };
    // There is one entry per operation: add North, add South, modify, delete. An add gives
    // name(id,workstation,spooler), a modify gives old "to" new, and a delete gives only name(id).
    const auto audit = AuditTexts();
    ASSERT_EQ(audit.size(), 4u);
    EXPECT_EQ(korva::base::ToUtf8(audit[0]), "North(" + id(added.id) + ",ALARMSRV,/var/spool/pager)");
    EXPECT_EQ(korva::base::ToUtf8(audit[2]), "North(" + id(added.id) + ",ALARMSRV,/var/spool/pager) to North wing(" +
                                                 id(added.id) + ",PAGER2,/spool/n)");
    EXPECT_EQ(korva::base::ToUtf8(audit[3]), "South(" + id(second.id) + ")");
    listed = settings.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, u"North wing");
}

TEST_P(PagingDeviceSettingsTest, AnotherInstallationsDeviceIsListedButNotChangedAndTheAnswerIsKept) {
    CmoxPagingDeviceSettings settings(&Db(), &User());
    CmoxPagingDeviceRow own;
    ASSERT_EQ(settings.Add(Fields(u"Own"), &own), Result::Done);
    CmoxPagingDeviceRow foreign;
    ASSERT_EQ(settings.Add(Fields(u"Foreign"), &foreign), Result::Done);
    // The row is moved to another installation behind the settings object's back, straight in the
    // table.
    Execute("UPDATE MOX_DEVICE SET QEL_DBID = 8 WHERE MOX_DEVICEID = " + std::to_string(foreign.id));

    EXPECT_EQ(settings.List().size(), 2u);
    EXPECT_TRUE(settings.CanModify(own.id));
    EXPECT_FALSE(settings.CanModify(foreign.id));
    EXPECT_FALSE(settings.CanDelete(foreign.id));
    // An id with no row is answered as modifiable.
    EXPECT_TRUE(settings.CanModify(4711)) << "a device gone meanwhile";

    // Changed elsewhere: the page keeps its answers.
    Execute("UPDATE MOX_DEVICE SET QEL_DBID = " + std::to_string(kInstallation));
    Execute("UPDATE MOX_DEVICE SET QEL_DBID = 8 WHERE MOX_DEVICEID = " + std::to_string(own.id));
    EXPECT_TRUE(settings.CanModify(own.id));
    EXPECT_FALSE(settings.CanModify(foreign.id));
    EXPECT_FALSE(settings.CanDelete(foreign.id));
    // The writes themselves look again and refuse another installation's device.
    const auto before = Snapshot();
    // By now own belongs to installation 8, so the write is refused although CanModify still says
    // true.
    EXPECT_EQ(settings.Modify(own.id, Fields(u"Mine"), nullptr), Result::NotPermitted);
    EXPECT_EQ(settings.Delete(own.id), Result::NotPermitted);
    EXPECT_EQ(Snapshot(), before);

    // A new object asks afresh. foreign was set back to kInstallation, so modifying it is allowed,
    // but this user has only the modify permission, so adding and deleting are not.
    auto viewer = UserWith({CAcsUser::kPermissionModify});
    CmoxPagingDeviceSettings limited(&Db(), viewer.get());
    EXPECT_FALSE(limited.CanDelete(foreign.id));
    EXPECT_TRUE(limited.CanModify(foreign.id));
    EXPECT_EQ(limited.Add(Fields(u"New")), Result::NotPermitted);
    EXPECT_EQ(limited.Delete(foreign.id), Result::NotPermitted);
}

TEST_P(PagingDeviceSettingsTest, AFailureInsideAnOperationLeavesTheTablesAsTheyWere) {
    CmoxPagingDeviceSettings settings(&Db(), &User());
    CmoxPagingDeviceRow kept;
    ASSERT_EQ(settings.Add(Fields(u"Kept"), &kept), Result::Done);
    // The audit entry is the last write of each operation: refusing it shows that the device and
    // a new workstation written before it are undone as well.
    InjectFailure("QEL_AUDIT", "INSERT");
    const auto before = Snapshot();
    EXPECT_THROW(settings.Add(Fields(u"New", u"NEWHOST")), CDBException);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_THROW(settings.Modify(kept.id, Fields(u"Renamed", u"OTHERHOST")), CDBException);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_THROW(settings.Delete(kept.id), CDBException);
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(PagingDeviceSettingsTest, NoIdentifierWritesNothing) {
    CmoxPagingDeviceSettings settings(&Db(), &User());
    const auto before = Snapshot();
    // With no identifier left to hand out, Add answers NoIdentifier before anything is written.
    ExhaustIdentifiers(58);
    EXPECT_EQ(settings.Add(Fields(u"North")), Result::NoIdentifier);
    EXPECT_EQ(Snapshot(), before);
}

// Runs every TEST_P of the fixture under the parameters the macro supplies.
MOX_INSTANTIATE_DATA_TEST(PagingDeviceSettingsTest);
