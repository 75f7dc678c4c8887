// The pictures the screenshots program writes for docs/: each page and dialog renders, and the
// German picture is not the English one (a text left untranslated or a page not switched).
// Nothing is written; the pictures stay in memory.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <map>
#include <set>
#include <string>

#include "Screenshots.h"

namespace {

// More than one colour: a grab of a widget that did not paint is one flat colour.
bool HasContent(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 2; y += 4)
        for (int x = 0; x < image.width() && colours.size() < 2; x += 4) colours.insert(image.pixel(x, y));
    return colours.size() > 1;
}

}  // namespace

TEST(ScreenshotTest, EveryPageAndDialogRendersInEnglishAndGerman) {
    std::map<std::string, QImage> pictures;
    korva::test::RenderScreenshots([&](const std::string& name, const QImage& image) {
        EXPECT_TRUE(pictures.emplace(name, image).second) << name << " rendered twice";
    });
    const char* expected[] = {"email-devices",       "paging-devices",       "recipients",
                              "recipient-dialog",    "address-dialog",       "recipient-selection",
                              "create-email-message", "create-pager-message"};
    EXPECT_EQ(pictures.size(), 2 * std::size(expected));
    for (const std::string name : expected) {
        SCOPED_TRACE(name);
        const QImage& english = pictures[name + "-en"];
        const QImage& german = pictures[name + "-de"];
        ASSERT_FALSE(english.isNull());
        ASSERT_FALSE(german.isNull());
        EXPECT_TRUE(HasContent(english));
        EXPECT_TRUE(HasContent(german));
        EXPECT_NE(english, german) << "the German picture shows the English texts";
    }
}
