/*
 * Builds sample data in throwaway SQLite databases, shows the real configuration view and dialogs,
 * and hands each grabbed image to a callback under a name ending in the language suffix.
 * RenderScreenshots runs the whole sequence once for English and once for German. For each
 * language it sets the resource language, makes a fresh database, installs it as the application
 * database and fills it through FillSampleInstallation. It then grabs the three sheet pages and
 * opens the recipient dialog and, from inside it, the address dialog. The composition dialogs
 * follow, over a second database of their own. Modal dialogs are captured by a callback installed
 * with CQelDialog::SetModalDriver, which DoModal calls with the shown dialog. Each caller puts the
 * previous driver back afterwards.
 */
#include "Screenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <utility>

#include "MOXResources.h"
#include "devices/moxEmailDeviceSettings.h"
#include "devices/moxPagingDeviceSettings.h"
#include "host/app/QelApp.h"
#include "host/ui/Controls.h"
#include "host/ui/QelAcConfigPage.h"
#include "host/ui/QelAcConfigView.h"
#include "host/ui/QelDialog.h"
#include "host/ui/QelListCtl.h"
#include "recipients/moxRecipientSettings.h"
#include "support/SettingsTest.h"
#include "support/TestDatabase.h"
#include "ui/compose/SampleRecipients.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxRecipientSelection.h"
#include "ui/compose/moxRecipientSelectionDialog.h"
#include "ui/config/moxRecipientDialog.h"
#include "ui/config/moxRecipientsPage.h"

namespace korva::test {
namespace {

// Devices of this installation (3) and of another one (8), recipients with both kinds of address.
void FillSampleInstallation(CQelDatabase& db, CAcsUser& user) {
    // The rows filled in for the two northern and southern pagers are kept because Lee's pager
    // address below needs north.id.
    CmoxPagingDeviceSettings paging(&db, &user);
    CmoxPagingDeviceRow north, south;
    paging.Add({u"Pager North", u"ALARMSRV", u"/var/spool/pager/north"}, &north);
    paging.Add({u"Pager South", u"ALARMSRV", u"/var/spool/pager/south"}, &south);
    paging.Add({u"Remote site", u"SITE-B", u"/var/spool/pager"});
    // The third device is moved to the other installation after Add, matched by NAME, so no other
    // device may share that name.
    ExecuteSql(db, "UPDATE MOX_DEVICE SET QEL_DBID = 8 WHERE NAME = 'Remote site'");
    // The mail device is inserted with the fixed id 900 because Brown's e-mail address below
    // refers to that id.
    ExecuteSql(db, "INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, QEL_DBID) "
                   "VALUES (900, 'Mail server', 3, 3)");
    CmoxEmailDeviceFields mail;
    CmoxEmailDeviceSettings::SetDefaults(mail);
    mail.name = u"Mail server";
    mail.host = u"smtp.site.example.com";
    mail.port = u"587";
    mail.workstation = u"ALARMSRV";
    mail.userName = u"alarms";
    mail.senderAddress = u"alarms@site.example.com";
    CmoxEmailDeviceSettings(&db, &user).Save(mail);

    CmoxRecipientSettings recipients(&db, &user);
    // Lee gets both kinds of address, and the pager one is labelled "On call": the recipient
    // dialog driver searches for exactly that text.
    CmoxRecipient lee(u"Lee", u"Ann", u"M");
    lee.AddNonDBAddress(CmoxRecipientAddress(0, 0, u"ann.lee@example.com", moxAddressEmail, 0, u"Office", 0));
    lee.AddNonDBAddress(CmoxRecipientAddress(0, 0, u"5551234", moxAddressPaging, north.id, u"On call", 0));
    recipients.Add(lee);
    CmoxRecipient brown(u"Brown", u"Kim");
    brown.AddNonDBAddress(CmoxRecipientAddress(0, 0, u"kim.brown@example.com", moxAddressEmail, 900, u"E-mail", 0));
    recipients.Add(brown);
    // Garcia has no address at all.
    recipients.Add(CmoxRecipient(u"Garcia", u"Luis"));
    // Novak is written by SQL so that it carries the other installation's QEL_DBID, 8.
    ExecuteSql(db, "INSERT INTO MOX_RECIPIENT (MOX_RECIPIENTID, LASTNAME, FIRSTNAME, QEL_DBID) "
                   "VALUES (500, 'Novak', 'Eva', 8)");
}

// Pending events run first, so layout and painting reach the widget before it is grabbed; the
// screenshot test rejects a one-colour grab.
QImage Grab(QWidget& widget) {
    QApplication::processEvents();
    return widget.grab().toImage();
}

// Runs `dialog` modally and grabs it as it is shown.
QImage GrabModal(CQelDialog& dialog) {
    QImage image;
    // The driver fills `image` through a reference when DoModal shows the dialog.
    const auto previous = CQelDialog::SetModalDriver([&](CQelDialog& shown) { image = Grab(shown); });
    dialog.DoModal();
    // The previous driver must come back before returning, because this lambda refers to the local
    // `image`.
    CQelDialog::SetModalDriver(previous);
    return image;
}

// The operator's dialogs over the sample recipients: the recipient selection, and the e-mail and
// pager messages with recipients chosen.
void RenderComposeDialogs(const std::function<void(const std::string&, const QImage&)>& take,
                          const std::string& suffix) {
    auto database = TestDatabase::Create(Backend::SQLite);
    StoreSampleRecipients(database->Connect().get());

    // Only e-mail addresses, with addresses shown and several allowed; the empty title is taken
    // from the resources.
    CmoxSelectRecipientsData recipients(u"ODBC;" + database->ConnectString(), {moxAddressEmail}, {}, 1, 1, u"");
    // Address 1000 is already chosen when the selection dialog opens.
    recipients.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"");
    {
        CmoxRecipientSelectionDialog selection(recipients);
        selection.resize(760, 260);
        take("recipient-selection" + suffix, GrabModal(selection));
    }
    // The e-mail dialog is then shown with two chosen addresses, 1000 and 1005.
    CmoxRecipientSelection(recipients).Choose({{1000, u"", u"Ann M Lee, Office <ann@site.example>"},
                                               {1005, u"", u"Tom Lee <tom@site.example>"}});
    CmoxCreateMessageData message;
    message.SetMaxSize(160);
    // The e-mail dialog shows the text before the CR LF as the subject and the rest as the body.
    message.SetMessage(u"Door 4 forced\r\nHall B, north entrance, 22:14. Guard on duty please check.");
    CmoxCreateEmailMessageDialog email(message, recipients, CmoxCreateMessageDialog::kEmailTemplate, 1);
    email.resize(560, 320);
    take("create-email-message" + suffix, GrabModal(email));

    CmoxSelectRecipientsData pagers(u"ODBC;" + database->ConnectString(), {moxAddressPaging}, {}, 1, 1, u"");
    CmoxRecipientSelection(pagers).Choose({{1001, u"", u"Ann M Lee, Pager <555-0101>"}});
    CmoxCreateMessageData page;
    page.SetMaxSize(80);
    page.SetMessage(u"ALARM Door 4 Hall B");
    // The pager dialog uses the plain template; the last argument 1 keeps it editable (0 makes it
    // view-only).
    CmoxCreatePagerMessageDialog pager(page, pagers, CmoxCreateMessageDialog::kTemplate, 1);
    pager.resize(560, 260);
    take("create-pager-message" + suffix, GrabModal(pager));
}

}  // namespace

void RenderScreenshots(const std::function<void(const std::string& name, const QImage& image)>& take) {
    using korva::resources::Language;
    for (const auto& [language, suffix] : {std::pair{Language::English, "-en"}, std::pair{Language::German, "-de"}}) {
        // The previous language is restored at the end of each pass.
        const Language previousLanguage = korva::resources::SetLanguage(language);
        auto database = TestDatabase::Create(Backend::SQLite);
        auto db = database->Connect();
        // The application database is cleared again after the view is destroyed, before `db` goes
        // out of scope at the end of the pass.
        CQelApp::GetApp()->SetAppDatabase(db.get());
        CAcsUser user(u"admin", db.get(), CQelAcsSystemOptions(3), CAcsUser::ConfigurationPermissions());
        FillSampleInstallation(*db, user);

        auto view = CQelAcConfigView::CreateView("CmoxDevicesView");
        view->SetUser(&user);
        view->OnInitialUpdate();
        view->resize(760, 520);
        view->show();
        // The names must follow the sheet's page order, because page index i is grabbed under
        // pages[i].
        const char* pages[] = {"email-devices", "paging-devices", "recipients"};
        for (int page = 0; page < 3; ++page) {
            view->GetSheet()->SetActivePage(page);
            take(pages[page] + std::string(suffix), Grab(*view));
        }

        // The recipient dialog on Lee, and from it the address dialog on the pager address.
        auto previousDriver = CQelDialog::SetModalDriver([&](CQelDialog& dialog) {
            // Each dialog is sized to its content before it is grabbed.
            dialog.adjustSize();
            // Clicking Modify opens the address dialog modally from inside this callback. That
            // nested DoModal re-enters this same driver and takes the else branch, so
            // "address-dialog" is taken while the recipient dialog is still open.
            if (auto* recipient = dynamic_cast<CmoxRecipientDialog*>(&dialog)) {
                take("recipient-dialog" + std::string(suffix), Grab(dialog));
                auto* addresses = korva::ui::FindControl<CQelListCtl>(recipient, CmoxRecipientDialog::IDC_ADDRESS_LIST);
                addresses->SelectItem(addresses->FindItem(u"On call", -1, false));
                korva::ui::FindControl<QAbstractButton>(recipient, CmoxRecipientDialog::IDC_MODIFY_ADDRESS)->click();
            } else {
                take("address-dialog" + std::string(suffix), Grab(dialog));
            }
        });
        // The recipients page is still the active one, left there by the last pass of the page
        // loop.
        auto* list = korva::ui::FindControl<CQelListCtl>(view.get(), CmoxRecipientsPage::IDC_RECIPIENT_LIST);
        list->SelectItem(list->FindItem(u"Lee", -1, false));
        // Modify on the recipients page opens the recipient dialog for the selected Lee, which
        // triggers the driver above.
        view->PushButton(CQelAcConfigPage::ModifyButton);
        // The driver is restored before the view is destroyed, because the lambda refers to
        // `user`, `view` and `take`.
        CQelDialog::SetModalDriver(std::move(previousDriver));
        view.reset();
        CQelApp::GetApp()->SetAppDatabase(nullptr);

        // The composition dialogs run in the same language but build their own database.
        RenderComposeDialogs(take, suffix);
        korva::resources::SetLanguage(previousLanguage);
    }
}

}  // namespace korva::test
