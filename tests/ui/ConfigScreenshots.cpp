// Screenshots of the paging devices and recipients pages and of the recipient and address
// dialogs, in English and German, for docs/: a sample installation on SQLite, the real widgets
// on the offscreen platform, each grabbed into a PNG file.
//
//     build/normal/tests/ui/config_screenshots docs/screenshots

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/moxPagingDeviceSettings.h"
#include "host/app/QelApp.h"
#include "host/data/Odbc.h"
#include "host/ui/QelAcConfigPage.h"
#include "host/ui/QelAcConfigView.h"
#include "host/ui/QelDialog.h"
#include "host/ui/QelListCtl.h"
#include "recipients/moxRecipientSettings.h"
#include "support/SettingsTest.h"
#include "support/TestDatabase.h"
#include "ui/config/moxRecipientDialog.h"
#include "MOXResources.h"

namespace {

// Grabs the widget as currently rendered and writes it to folder/name.png. A failed write is only
// reported on stderr, so the run carries on and main still returns 0. Each path that was written
// is printed to stdout.
void Save(QWidget& widget, const std::string& folder, const std::string& name) {
    const std::string file = folder + "/" + name + ".png";
    if (!widget.grab().save(QString::fromStdString(file))) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    else std::printf("%s\n", file.c_str());
}

// Builds the sample installation through the settings classes, then changes and adds rows with raw
// SQL. "Remote site" and the recipient Novak get QEL_DBID 8, while the user in main is made with
// system options 3.
void Fill(CQelDatabase& db, CAcsUser& user) {
    CmoxPagingDeviceSettings paging(&db, &user);
    CmoxPagingDeviceRow north, south;
    // north and south receive the stored rows, so north.id can serve as the device of Lee's pager
    // address below. The third Add passes no row.
    paging.Add({u"Pager North", u"ALARMSRV", u"/var/spool/pager/north"}, &north);
    paging.Add({u"Pager South", u"ALARMSRV", u"/var/spool/pager/south"}, &south);
    paging.Add({u"Remote site", u"SITE-B", u"/var/spool/pager"});
    korva::test::ExecuteSql(db, "UPDATE MOX_DEVICE SET QEL_DBID = 8 WHERE NAME = 'Remote site'");
    // Inserted with the fixed id 900 so that Brown's e-mail address below can name it as its
    // device.
    korva::test::ExecuteSql(db, "INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, QEL_DBID) "
                                "VALUES (900, 'Mail server', 3, 3)");
    CmoxRecipientSettings recipients(&db, &user);
    CmoxRecipient lee(u"Lee", u"Ann", u"M");
    lee.AddNonDBAddress(CmoxRecipientAddress(0, 0, u"ann.lee@example.com", moxAddressEmail, 0, u"Office", 0));
    // Uses north.id, so the paging devices must be added before the recipients. The label "On
    // call" is the text the dialog driver in main searches for.
    lee.AddNonDBAddress(CmoxRecipientAddress(0, 0, u"5551234", moxAddressPaging, north.id, u"On call", 0));
    recipients.Add(lee);
    CmoxRecipient brown(u"Brown", u"Kim");
    brown.AddNonDBAddress(CmoxRecipientAddress(0, 0, u"kim.brown@example.com", moxAddressEmail, 900, u"E-mail", 0));
    recipients.Add(brown);
    // Garcia is stored without any addresses.
    recipients.Add(CmoxRecipient(u"Garcia", u"Luis"));
    korva::test::ExecuteSql(db, "INSERT INTO MOX_RECIPIENT (MOX_RECIPIENTID, LASTNAME, FIRSTNAME, QEL_DBID) "
                                "VALUES (500, 'Novak', 'Eva', 8)");
}

}  // namespace

// Runs the same sequence once per language, each time on a fresh SQLite test database. It writes
// four PNGs per pass, named with the suffix en or de: two pages of the devices view and two
// dialogs.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Without an argument the files go to the current directory.
    const std::string folder = argc > 1 ? argv[1] : ".";
    for (const auto& [language, suffix] : {std::pair{korva::resources::Language::English, "en"},
                                           std::pair{korva::resources::Language::German, "de"}}) {
        korva::resources::SetLanguage(language);
        auto database = korva::test::TestDatabase::Create(korva::test::Backend::SQLite);
        auto db = database->Connect();
        // Points the application at this pass's connection. It is reset to null at the end of the
        // pass, before db goes out of scope.
        CQelApp::GetApp()->SetAppDatabase(db.get());
        CAcsUser user(u"admin", db.get(), CQelAcsSystemOptions(3), CAcsUser::ConfigurationPermissions());
        Fill(*db, user);

        auto view = CQelAcConfigView::CreateView("CmoxDevicesView");
        view->SetUser(&user);
        // Runs after SetUser, and the view is given a fixed 760 by 520 size, so both language
        // passes grab the same layout.
        view->OnInitialUpdate();
        view->resize(760, 520);
        view->show();
        // Tab 1 is the paging devices page and tab 2 the recipients page, the order
        // DevicesViewTest checks. processEvents lets each switch repaint before the grab.
        view->GetSheet()->SetActivePage(1);
        app.processEvents();
        Save(*view, folder, std::string("paging-devices-") + suffix);
        view->GetSheet()->SetActivePage(2);
        app.processEvents();
        Save(*view, folder, std::string("recipients-") + suffix);

        // The recipient dialog on Lee, and from it the address dialog on the pager address.
        auto previous = CQelDialog::SetModalDriver([&](CQelDialog& dialog) {
            // Every modal dialog comes here instead of running its own loop: it is sized to its
            // contents and repainted, then grabbed.
            dialog.adjustSize();
            app.processEvents();
            // The recipient dialog comes first. Clicking its modify-address button with "On call"
            // selected opens the address dialog, which re-enters this driver and takes the else
            // branch.
            if (auto* recipient = dynamic_cast<CmoxRecipientDialog*>(&dialog)) {
                Save(dialog, folder, std::string("recipient-dialog-") + suffix);
                // Controls are found by object name, which is their numeric identifier as a
                // string.
                auto* addresses = dialog.findChild<CQelListCtl*>(QString::number(CmoxRecipientDialog::IDC_ADDRESS_LIST));
                addresses->SelectItem(addresses->FindItem(u"On call", -1, false));
                recipient->findChild<QAbstractButton*>(QString::number(CmoxRecipientDialog::IDC_MODIFY_ADDRESS))->click();
            } else {
                Save(dialog, folder, std::string("address-dialog-") + suffix);
            }
        });
        // The list under object name 27397 is searched for Lee. Selecting Lee before Modify makes
        // the recipient dialog open on that recipient.
        auto* list = view->findChild<CQelListCtl*>(QString::number(27397));
        list->SelectItem(list->FindItem(u"Lee", -1, false));
        view->PushButton(CQelAcConfigPage::ModifyButton);
        // Restored before the view and database go away, so the lambda, which captures locals of
        // this pass, does not stay installed.
        CQelDialog::SetModalDriver(std::move(previous));
        // The view is destroyed before the application database is cleared.
        view.reset();
        CQelApp::GetApp()->SetAppDatabase(nullptr);
    }
    return 0;
}
