#pragma once
// The pictures of the configuration pages and dialogs and of the operator's composition dialogs
// for docs/screenshots: sample installations on SQLite, the real widgets, each grabbed in English
// and in German. The
// screenshots program writes them to files; the screenshot test only checks them.

#include <QImage>
#include <functional>
#include <string>

namespace korva::test {

// Renders every page and dialog in each language and hands each picture to `take` with its
// name ("recipients-en", "create-pager-message-de", ...). Needs a QApplication.
void RenderScreenshots(const std::function<void(const std::string& name, const QImage& image)>& take);

}  // namespace korva::test
