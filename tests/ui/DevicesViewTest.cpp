// The devices view: made by class name, three tabs in order with their identifiers, and a
// view without a page container.

#include <gtest/gtest.h>

#include "host/ui/QelAcConfigPage.h"
#include "support/UiTest.h"
#include "ui/config/moxDevicesView.h"

namespace {

class DevicesViewTest : public korva::test::UiDataTest {};

// The devices view as a host whose form template has no page container builds it.
class ContainerlessDevicesView : public CmoxDevicesView {
protected:
    // Returning nullptr is the only difference from the real view.
    CQelPropertySheet* CreateSheet() override { return nullptr; }
};

}  // namespace

TEST_P(DevicesViewTest, HoldsTheThreePagesInOrderWithTheirIdentifiers) {
    auto view = MakeView("CmoxDevicesView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CmoxDevicesView)));
    EXPECT_EQ(view->objectName(), "10011");
    EXPECT_EQ(view->windowTitle(), "Notification Devices");
    CQelPropertySheet* sheet = view->GetSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->GetPageCount(), 3);
    const struct {
        const char* className;
        int id;
        const char* caption;
        int help;
    } expected[] = {{"CmoxEMailDevicesPage", 0, "E-mail Server", 148},
                    {"CmoxPagingDevicesPage", 1, "Paging Devices", 149},
                    {"CmoxRecipientsPage", 2, "Recipients", 150}};
    // The bound 3 matches the page count asserted above, so an extra page fails that assertion
    // rather than being skipped silently.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CQelAcConfigPage* page = sheet->GetPage(i);
        EXPECT_STREQ(page->GetRuntimeClass()->m_lpszClassName, expected[i].className);
        EXPECT_EQ(page->GetID(), expected[i].id);
        EXPECT_EQ(sheet->tabText(i), expected[i].caption);
        EXPECT_EQ(page->GetHelpID(), expected[i].help);
    }
    // A freshly built view starts on index 0, the e-mail page.
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    EXPECT_TRUE(Messages().Messages().empty());
    EXPECT_EQ(static_cast<CmoxDevicesView*>(view.get())->OnSearch(0, 0), 0);
}

TEST_P(DevicesViewTest, WithoutAContainerNoPageIsAddedAndTheFailureIsReported) {
    ContainerlessDevicesView view;
    view.SetUser(&MakeUser());
    // Fails with string 60021 as the only message. Afterwards the view has neither a sheet nor an
    // active page, so callers of GetSheet must handle null.
    EXPECT_FALSE(view.OnInitialUpdate());
    EXPECT_EQ(view.GetSheet(), nullptr);
    EXPECT_EQ(view.GetActivePage(), nullptr);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{60021}));
}

MOX_INSTANTIATE_DATA_TEST(DevicesViewTest);
