// Renders the devices view, each tab in English and in German, to PNG files in the build tree
// (screenshots/devices-<tab>-<en|de>.png); the English ones are the pictures in docs/.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "MOXResources.h"
#include "devices/moxEmailDeviceSettings.h"
#include "support/UiTest.h"

namespace {

using korva::resources::Language;

class ScreenshotTest : public korva::test::UiDataTest {
protected:
    void StoreSampleDevice() {
        CmoxEmailDeviceFields fields;
        CmoxEmailDeviceSettings::SetDefaults(fields);
        fields.host = u"smtp.site.example.com";
        fields.port = u"587";
        fields.workstation = u"ALARMSRV";
        fields.userName = u"alarms";
        fields.password = fields.passwordConfirmation = u"secret";
        fields.senderAddress = u"alarms@site.example.com";
        ASSERT_EQ(CmoxEmailDeviceSettings(&Db(), &MakeUser()).Save(fields), 1);
    }
};

}  // namespace

TEST_P(ScreenshotTest, DevicesViewInEachTabAndLanguage) {
    StoreSampleDevice();
    const std::filesystem::path folder = MOX_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    const char* tabs[] = {"email", "paging", "recipients"};
    QImage english[3];
    for (const Language language : {Language::English, Language::German}) {
        const Language previous = korva::resources::SetLanguage(language);
        auto view = MakeView();
        const char* suffix = language == Language::English ? "en" : "de";
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(tabs[tab]);
            ASSERT_TRUE(view->GetSheet()->SetActivePage(tab));
            const QImage image = view->grab().toImage();
            const auto file = folder / (std::string("devices-") + tabs[tab] + "-" + suffix + ".png");
            ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
            EXPECT_GT(std::filesystem::file_size(file), 2000u);
            if (language == Language::English) {
                english[tab] = image;
            } else {
                EXPECT_NE(image, english[tab]) << "the German view shows the English texts";
            }
        }
        korva::resources::SetLanguage(previous);
    }
    EXPECT_TRUE(Messages().Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(SQLite, ScreenshotTest, ::testing::Values(korva::test::Backend::SQLite),
                         korva::test::BackendName);
