// The application object and the user on real databases: audit rows, permissions from the user
// table, and the installation identifier from the settings.

#include <gtest/gtest.h>

#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DynamicRecordset.h"
#include "host/data/QelUserPermissionSet.h"
#include "platform/QelRegistry.h"
#include "support/TestDatabase.h"

namespace {

using korva::test::DataTest;

// GetApp returns the same object every time, so TearDown detaches this test's database before the
// fixture releases it. Without this, the application object would keep pointing at it afterwards.
class AppTest : public DataTest {
protected:
    void TearDown() override {
        CQelApp::GetApp()->SetAppDatabase(nullptr);
        DataTest::TearDown();
    }
};

// The audit rows are sorted by AUDITID, so they appear in write order. The test expects
// Added/Recipient to be stored as 4/37 and Deleted/Device as 7/36. TRANTIME is expected to be 19
// characters long.
TEST_P(AppTest, AuditEntriesAreRowsOfTheAuditTable) {
    CQelApp* app = CQelApp::GetApp();
    EXPECT_EQ(app, CQelApp::GetApp());
    app->SetAppDatabase(&Db());
    ASSERT_EQ(app->GetAppDatabase(), &Db());
    // The text, with a comma, a parenthesis and a character outside the BMP, must come back
    // unchanged from the TEXT column.
    EXPECT_TRUE(app->LogTransToDB(korva::UserTranOperation::Added, korva::UserTranObject::Recipient,
                                  u"Virtanen,Aino M) \U0001F4DD"));
    EXPECT_TRUE(app->LogTransToDB(korva::UserTranOperation::Deleted, korva::UserTranObject::Device, u"Mail(3)"));

    CDynamicRecordset audit(u"QEL_AUDIT", &Db());
    audit.AddAllColumnsToSet(u"QEL_AUDIT");
    audit.m_strSort = u"AUDITID";
    audit.OpenForwardOnly();
    ASSERT_FALSE(audit.IsEOF());
    EXPECT_EQ(audit.GetColDataLong(u"QEL_AUDIT", u"OPERATION"), 4);
    EXPECT_EQ(audit.GetColDataLong(u"QEL_AUDIT", u"OBJECTTYPE"), 37);
    EXPECT_EQ(audit.GetColDataString(u"QEL_AUDIT", u"TEXT"), u"Virtanen,Aino M) \U0001F4DD");
    EXPECT_EQ(audit.GetColDataString(u"QEL_AUDIT", u"LOGINNAME"), CAcsUser::CurrentLoginName());
    EXPECT_EQ(audit.GetColDataString(u"QEL_AUDIT", u"TRANTIME").size(), 19u);
    audit.MoveNext();
    EXPECT_EQ(audit.GetColDataLong(u"QEL_AUDIT", u"OPERATION"), 7);
    EXPECT_EQ(audit.GetColDataLong(u"QEL_AUDIT", u"OBJECTTYPE"), 36);
}

// A database object that was never opened makes the write fail; LogTransToDB must report this as
// false and not throw.
TEST_P(AppTest, AFailedAuditWriteIsReportedNotThrown) {
    auto closed = std::make_unique<CQelDatabase>();
    CQelApp::GetApp()->SetAppDatabase(closed.get());
    EXPECT_FALSE(CQelApp::GetApp()->LogTransToDB(korva::UserTranOperation::Modified,
                                                 korva::UserTranObject::Recipient, u"x"));
}

// The settings block ends before CAcsUser reads QelDBID, which is expected to be 12. The
// permission rows give the current login Add and Delete and give another login only Modify.
// HasPermission must therefore filter by login.
TEST_P(AppTest, TheUserHasThePermissionsOfItsLoginAndTheInstallationIdentifier) {
    {
        CQelRegistry settings(FALSE);
        ASSERT_TRUE(settings.SetDWORDValue(u"QelDBID", 12));
    }
    const auto login = CAcsUser::CurrentLoginName();
    ASSERT_FALSE(login.empty());
    {
        CQelUserPermissionSet set(&Db());
        set.Open();
        for (const auto& [name, permission] : {std::pair{login, CAcsUser::kPermissionAdd},
                                               std::pair{login, CAcsUser::kPermissionDelete},
                                               std::pair{std::u16string(u"someone-else"), CAcsUser::kPermissionModify}}) {
            set.AddNew();
            set.m_LOGINNAME = name;
            set.m_PERMISSIONID = static_cast<std::int32_t>(permission);
            set.Update();
        }
    }
    CAcsUser user(&Db());
    EXPECT_EQ(user.GetLoginName(), login);
    EXPECT_EQ(user.Database(), &Db());
    EXPECT_TRUE(user.HasPermission(CAcsUser::kPermissionAdd));
    EXPECT_FALSE(user.HasPermission(CAcsUser::kPermissionModify));
    EXPECT_TRUE(user.HasPermission(CAcsUser::kPermissionDelete));
    EXPECT_EQ(user.SystemOptions().QelDBID(), 12);

    // The user returned by GetApp, once the database is set, is expected to see the same rows.
    CQelApp::GetApp()->SetAppDatabase(&Db());
    EXPECT_TRUE(CQelApp::GetApp()->GetUser()->HasPermission(CAcsUser::kPermissionAdd));
}

// Instantiates the parameterised tests of this fixture, so each TEST_P runs once per parameter the
// macro supplies.
MOX_INSTANTIATE_DATA_TEST(AppTest);

}  // namespace
