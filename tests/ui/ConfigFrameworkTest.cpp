// The configuration framework on its own: form states, the button bar, permissions, tab
// switching and failures, with a recording page in a small view.

#include <gtest/gtest.h>

#include <QTabBar>
#include <memory>

#include "host/app/AcsUser.h"
#include "host/app/MessageRecorder.h"
#include "host/data/DBException.h"
#include "host/ui/QelAcConfigPage.h"
#include "host/ui/QelAcConfigView.h"
#include "support/UiTest.h"

namespace {

using korva::host::MessageAnswer;
using korva::test::IsEnabled;
using View = CQelAcConfigView;

// A page that records what the framework asks of it and answers as the test says.
class RecordingPage : public CQelAcConfigPage {
public:
    // Counts each call the framework makes, and its public switches decide whether validation
    // passes, what saving returns, whether Modify throws, whether a delete is confirmed and
    // whether a row counts as selected.
    explicit RecordingPage(unsigned templateId) : CQelAcConfigPage(templateId) {}

    int ValidateData() override {
        ++validated;
        // 1 means valid; any other result keeps the page in its editing state (see the Apply
        // test).
        return valid ? 1 : 0;
    }
    int Add() override {
        ++added;
        return saveResult;
    }
    int Modify() override {
        ++modified;
        // Simulates a database failure in the middle of saving; the framework must report it and
        // stay in modifying.
        if (modifyThrows) throw CDBException(u"08S01", u"connection lost");
        return saveResult;
    }
    int Delete() override {
        ++deleted;
        // A refused delete pushes Cancel itself, so the page ends in viewing either way.
        if (!confirmDelete) SimulateButtonPush(CancelButton);
        return confirmDelete ? 1 : 0;
    }
    bool OnInitDialog() override {
        ++initialised;
        return true;
    }
    long OnQelFontChanged() override {
        ++fontChanges;
        return 0;
    }
    // Refuses modifying after the base accepted it, as a page does without a selected row.
    int SetState(int state) override {
        // The base's rules, such as entering a state only from viewing and the user's permissions,
        // are checked first; only a state the base accepted is refused here.
        if (!CQelAcConfigPage::SetState(state)) return 0;
        return state == AcCfgModifying && !rowSelected ? 0 : 1;
    }

    bool valid = true;
    int saveResult = 1;
    bool modifyThrows = false;
    bool confirmDelete = true;
    bool rowSelected = true;
    int validated = 0, added = 0, modified = 0, deleted = 0, initialised = 0, fontChanges = 0;
};

// Two recording pages on one sheet; first and second are kept so tests can reach each page.
class TwoPageView : public CQelAcConfigView {
public:
    explicit TwoPageView(bool withContainer = true) : CQelAcConfigView(10011), m_withContainer(withContainer) {}

    RecordingPage* first = nullptr;
    RecordingPage* second = nullptr;

protected:
    bool AddPages() override {
        CQelPropertySheet* sheet = GetSheet();
        // Without a sheet no page is made, so first and second stay null and the view's start
        // fails.
        if (sheet == nullptr) return false;
        first = new RecordingPage(27334);
        second = new RecordingPage(27336);
        first->SetID(0);
        second->SetID(1);
        sheet->AddPage(first);
        sheet->AddPage(second);
        return true;
    }
    // withContainer false gives a view with no sheet, for the failure test at the end.
    CQelPropertySheet* CreateSheet() override { return m_withContainer ? CQelAcConfigView::CreateSheet() : nullptr; }

private:
    bool m_withContainer;
};

// recorder and installed are declared first, so the message service is in place before any view
// exists and is restored only after view and user are destroyed, since members are destroyed in
// reverse order.
class ConfigFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { Start(CAcsUser::ConfigurationPermissions()); }

    // May be called again, as the permissions test does per row; it replaces user and view with
    // new ones.
    void Start(std::vector<std::uint32_t> permissions) {
        // The user has no database, so this view runs without one.
        user = std::make_unique<CAcsUser>(u"op", nullptr, CQelAcsSystemOptions(1), std::move(permissions));
        view = std::make_unique<TwoPageView>();
        view->SetUser(user.get());
        ASSERT_TRUE(view->OnInitialUpdate());
        view->show();
    }
    RecordingPage& Page() { return *view->first; }

    std::shared_ptr<korva::host::MessageRecorder> recorder = std::make_shared<korva::host::MessageRecorder>();
    korva::host::ScopedMessageService installed{recorder};
    std::unique_ptr<CAcsUser> user;
    std::unique_ptr<TwoPageView> view;
};

struct Buttons {
    bool add, modify, del, apply, cancel;
};

Buttons Enabled(const QWidget& view) {
    return {IsEnabled(view, View::kAdd), IsEnabled(view, View::kModify), IsEnabled(view, View::kDelete),
            IsEnabled(view, View::kApply), IsEnabled(view, View::kCancel)};
}

// do/while(false) makes the macro one statement, so it stays correct after an unbraced if.
#define EXPECT_BUTTONS(view, a, m, d, ap, c)                 \
    do {                                                     \
        const Buttons b = Enabled(view);                     \
        EXPECT_EQ(b.add, a) << "Add";                        \
        EXPECT_EQ(b.modify, m) << "Modify";                  \
        EXPECT_EQ(b.del, d) << "Delete";                     \
        EXPECT_EQ(b.apply, ap) << "Apply";                   \
        EXPECT_EQ(b.cancel, c) << "Cancel";                  \
    } while (false)

}  // namespace

TEST_F(ConfigFrameworkTest, ButtonsFollowTheStateAndEditingLocksTheOtherTabs) {
    EXPECT_EQ(Page().GetState(), AcCfgViewing);
    EXPECT_BUTTONS(*view, true, true, true, false, false);

    korva::test::Click(*view, View::kAdd);
    EXPECT_EQ(Page().GetState(), AcCfgAdding);
    EXPECT_BUTTONS(*view, false, false, false, true, true);
    // While the first page adds, the second tab is disabled and switching to it is refused, so the
    // active index stays 0.
    EXPECT_FALSE(view->GetSheet()->isTabEnabled(1));
    EXPECT_FALSE(view->GetSheet()->SetActivePage(1));
    EXPECT_EQ(view->GetSheet()->GetActiveIndex(), 0);

    korva::test::Click(*view, View::kCancel);
    EXPECT_EQ(Page().GetState(), AcCfgViewing);
    EXPECT_BUTTONS(*view, true, true, true, false, false);
    // Cancel neither validates nor adds.
    EXPECT_EQ(Page().added + Page().validated, 0);
    EXPECT_TRUE(view->GetSheet()->SetActivePage(1));
}

TEST_F(ConfigFrameworkTest, PermissionsDecideWhatMayStart) {
    struct Row {
        const char* name;
        std::vector<std::uint32_t> permissions;
        bool add, modify, del;
    };
    const Row rows[] = {
        {"none", {}, false, false, false},
        {"add", {CAcsUser::kPermissionAdd}, true, false, false},
        {"modify", {CAcsUser::kPermissionModify}, false, true, false},
        {"delete", {CAcsUser::kPermissionDelete}, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.permissions);
        EXPECT_BUTTONS(*view, row.add, row.modify, row.del, false, false);
        // The page refuses a state its user may not enter, also when asked directly.
        EXPECT_EQ(Page().PushButton(CQelAcConfigPage::ModifyButton), row.modify);
        EXPECT_EQ(Page().GetState(), row.modify ? AcCfgModifying : AcCfgViewing);
        // Cancel returns the page to viewing before the next row's Start.
        Page().PushButton(CQelAcConfigPage::CancelButton);
    }
}

// Trace: invalid input stops before Add; a valid save that returns 0 calls Add once but stays
// adding; a save returning 1 goes to viewing after the second Add. Modify then uses Modify, not
// Add.
TEST_F(ConfigFrameworkTest, ApplyValidatesThenAddsOrModifiesAndOnlyThenReturnsToViewing) {
    korva::test::Click(*view, View::kAdd);
    Page().valid = false;
    korva::test::Click(*view, View::kApply);
    EXPECT_EQ(Page().GetState(), AcCfgAdding);
    EXPECT_EQ(Page().added, 0);

    Page().valid = true;
    Page().saveResult = 0;  // nothing written: the input stays
    korva::test::Click(*view, View::kApply);
    EXPECT_EQ(Page().GetState(), AcCfgAdding);
    EXPECT_EQ(Page().added, 1);

    Page().saveResult = 1;
    korva::test::Click(*view, View::kApply);
    EXPECT_EQ(Page().GetState(), AcCfgViewing);
    EXPECT_EQ(Page().added, 2);
    EXPECT_EQ(Page().modified, 0);

    korva::test::Click(*view, View::kModify);
    korva::test::Click(*view, View::kApply);
    EXPECT_EQ(Page().GetState(), AcCfgViewing);
    EXPECT_EQ(Page().modified, 1);
    EXPECT_EQ(Page().added, 2);
    EXPECT_TRUE(recorder->Messages().empty());
}

TEST_F(ConfigFrameworkTest, AStateIsEnteredOnlyFromViewing) {
    ASSERT_TRUE(Page().PushButton(CQelAcConfigPage::AddButton));
    EXPECT_EQ(Page().SetState(AcCfgModifying), 0);
    // 1 is not one of the states, so it is refused like any state entered from adding.
    EXPECT_EQ(Page().SetState(1), 0);  // no such state
    EXPECT_EQ(Page().GetState(), AcCfgAdding);
    // Delete is refused during adding, so the page's Delete never runs.
    EXPECT_FALSE(Page().PushButton(CQelAcConfigPage::DeleteButton));
    EXPECT_EQ(Page().deleted, 0);
}

TEST_F(ConfigFrameworkTest, APageThatRefusesAfterTheBaseStaysAsItWas) {
    // The base accepts modifying but the page refuses it; the view must leave the buttons and the
    // second tab as they were in viewing.
    Page().rowSelected = false;
    korva::test::Click(*view, View::kModify);
    EXPECT_EQ(Page().GetState(), AcCfgViewing);
    EXPECT_BUTTONS(*view, true, true, true, false, false);
    EXPECT_TRUE(view->GetSheet()->isTabEnabled(1));
}

TEST_F(ConfigFrameworkTest, DeleteAsksThePageAndEndsInViewingEitherWay) {
    Page().confirmDelete = false;
    korva::test::Click(*view, View::kDelete);
    EXPECT_EQ(Page().deleted, 1);
    EXPECT_EQ(Page().GetState(), AcCfgViewing);

    Page().confirmDelete = true;
    korva::test::Click(*view, View::kDelete);
    EXPECT_EQ(Page().deleted, 2);
    EXPECT_EQ(Page().GetState(), AcCfgViewing);
    EXPECT_BUTTONS(*view, true, true, true, false, false);
}

TEST_F(ConfigFrameworkTest, ADatabaseFailureWhileSavingIsReportedAndKeepsTheInput) {
    Page().modifyThrows = true;
    korva::test::Click(*view, View::kModify);
    korva::test::Click(*view, View::kApply);
    EXPECT_EQ(Page().GetState(), AcCfgModifying);
    // The failure is reported as a message with string id 60020 whose text carries the exception's
    // message.
    ASSERT_EQ(recorder->StringIds(), (std::vector<std::uint32_t>{60020}));
    EXPECT_NE(recorder->Messages()[0].text.find(u"connection lost"), std::u16string::npos);
}

TEST_F(ConfigFrameworkTest, PagesStartWhenFirstShownAndHearOfFontChanges) {
    // A page is started on first showing only: the second when first selected, and the first not
    // again on return.
    EXPECT_EQ(view->first->initialised, 1);
    EXPECT_EQ(view->second->initialised, 0);
    ASSERT_TRUE(view->GetSheet()->SetActivePage(1));
    EXPECT_EQ(view->second->initialised, 1);
    ASSERT_TRUE(view->GetSheet()->SetActivePage(0));
    EXPECT_EQ(view->first->initialised, 1);

    // Both pages hear the view's font change, the one not showing as well.
    emit view->fontChanged();
    EXPECT_EQ(view->first->fontChanges, 1);
    EXPECT_EQ(view->second->fontChanges, 1);
}

TEST_F(ConfigFrameworkTest, AViewWithoutContainerAddsNoPageAndSaysSo) {
    // A stack-built view without a sheet: starting fails, no page exists, message 60021 is
    // recorded and every button stays disabled.
    TwoPageView bare(false);
    bare.SetUser(user.get());
    EXPECT_FALSE(bare.OnInitialUpdate());
    EXPECT_EQ(bare.GetSheet(), nullptr);
    EXPECT_EQ(bare.first, nullptr);
    EXPECT_EQ(recorder->StringIds(), (std::vector<std::uint32_t>{60021}));
    EXPECT_BUTTONS(bare, false, false, false, false, false);
}
