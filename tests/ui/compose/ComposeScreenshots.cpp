// Writes the screenshots of the composition dialogs in docs/ (English and German), drawn offscreen
// over the sample recipients in a fresh SQLite database:
//
//     build/normal/tests/ui/compose/compose_screenshots docs/screenshots

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <filesystem>
#include <string>

#include "MOXResources.h"
#include "SampleRecipients.h"
#include "support/TestDatabase.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace {

// Runs the dialog modally and draws it as it is shown.
bool Save(CQelDialog& dialog, const std::filesystem::path& file) {
    // Stays false if the driver is never called.
    bool saved = false;
    // The dialog is grabbed from inside the driver, where DoModal calls it with the shown dialog.
    const auto previous = CQelDialog::SetModalDriver([&](CQelDialog& shown) {
        QApplication::processEvents();
        // The PNG format is named explicitly instead of being taken from the file suffix.
        saved = shown.grab().save(QString::fromStdString(file.string()), "PNG");
    });
    dialog.DoModal();
    // The previous driver must come back, because this lambda refers to the locals `saved` and
    // `file`.
    CQelDialog::SetModalDriver(previous);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.c_str());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the argument count is checked; exit status 2 means wrong usage.
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_screenshots FOLDER\n");
        return 2;
    }
    // qputenv replaces any QT_QPA_PLATFORM the caller set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    // This overload throws std::filesystem::filesystem_error when the folder cannot be created;
    // nothing catches it here.
    std::filesystem::create_directories(folder);
    // One database with the sample recipients serves both languages.
    auto database = korva::test::TestDatabase::Create(korva::test::Backend::SQLite);
    korva::test::StoreSampleRecipients(database->Connect().get());

    // `ok &=` keeps trying every file after a failure; any failure gives exit status 1.
    bool ok = true;
    for (const auto& [language, suffix] : {std::pair{korva::resources::Language::English, "en"},
                                           std::pair{korva::resources::Language::German, "de"}}) {
        korva::resources::SetLanguage(language);
        // The files are named "recipient-selection-en.png" and so on, the same names
        // RenderScreenshots builds with its "-en" and "-de" suffixes.
        const std::string tag = suffix;
        CmoxSelectRecipientsData recipients(u"ODBC;" + database->ConnectString(), {moxAddressEmail}, {}, 1, 1, u"");
        recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"");
        {
            CmoxRecipientSelectionDialog selection(recipients);
            selection.resize(760, 260);
            ok &= Save(selection, folder / ("recipient-selection-" + tag + ".png"));
        }
        CmoxRecipientSelection(recipients).Choose({{1000, u"", u"Ann M Lee, Office <ann@site.example>"},
                                                   {1005, u"", u"Tom Lee <tom@site.example>"}});

        CmoxCreateMessageData message;
        message.SetMaxSize(160);
        message.SetMessage(u"Door 4 forced\r\nHall B, north entrance, 22:14. Guard on duty please check.");
        CmoxCreateEmailMessageDialog email(message, recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
        email.resize(560, 320);
        ok &= Save(email, folder / ("create-email-message-" + tag + ".png"));

        CmoxSelectRecipientsData pagers(u"ODBC;" + database->ConnectString(), {moxAddressPaging}, {}, 1, 1, u"");
        CmoxRecipientSelection(pagers).Choose({{1001, u"", u"Ann M Lee, Pager <555-0101>"}});
        CmoxCreateMessageData page;
        page.SetMaxSize(80);
        page.SetMessage(u"ALARM Door 4 Hall B");
        CmoxCreatePagerMessageDialog pager(page, pagers, CmoxCreateMessageDialog::kTemplate, 1);
        pager.resize(560, 260);
        ok &= Save(pager, folder / ("create-pager-message-" + tag + ".png"));
    }
    return ok ? 0 : 1;
}
