// The devices view and its device pages: captions, validation messages, defaults and the layout
// texts of the e-mail devices page (template 27334).

#include "strings/StringTable.h"

namespace korva::resources {

// Returns the devices area, which Areas lists third, after the framework and SMTP areas. Index
// keeps only the first entry it meets for an identifier. An identifier here that also appeared in
// one of those two areas would therefore load their text, while StringIds would still report it
// twice. The order inside the array matters only for the order StringIds returns, since lookups go
// through the hash map.
std::span<const StringEntry> DeviceStrings() {
    static constexpr StringEntry entries[] = {
        // The devices view (form template 10011) and the captions of its tabs.
        {27314, u"Notification Devices", u"Benachrichtigungsger\u00e4te"},
        {27334, u"E-mail Server", u"E-Mail-Server"},
        {27336, u"Paging Devices", u"Pager-Ger\u00e4te"},
        {27380, u"Recipients", u"Empf\u00e4nger"},
        // Validation of the device pages.
        {11197, u"Enter a name for the device.", u"Geben Sie einen Namen f\u00fcr das Ger\u00e4t ein."},
        {11206, u"Computer name", u"Computername"},
        {27301, u"Enter a valid sender e-mail address, for example alarms@example.com.",
         u"Geben Sie eine g\u00fcltige Absender-E-Mail-Adresse ein, zum Beispiel alarme@example.com."},
        {27325, u"Enter the name of the computer (workstation) that hosts the device.",
         u"Geben Sie den Namen des Computers (Arbeitsplatzes) ein, an dem das Ger\u00e4t angeschlossen ist."},
        {27405, u"Enter the host name or address of the SMTP server.",
         u"Geben Sie den Hostnamen oder die Adresse des SMTP-Servers ein."},
        {27406, u"Enter an SMTP port between 1 and 32767.", u"Geben Sie einen SMTP-Port zwischen 1 und 32767 ein."},
        {27409, u"The password and its confirmation differ. Type the same password in both fields.",
         u"Kennwort und Best\u00e4tigung stimmen nicht \u00fcberein. Geben Sie in beiden Feldern dasselbe Kennwort ein."},
        // Defaults of a new e-mail device.
        {27407, u"E-mail server", u"E-Mail-Server"},
        {27408, u"Alarm notification", u"Alarmbenachrichtigung"},
        // Layout of the e-mail devices page (template 27334).
        {41001, u"Mail server", u"Mailserver"},
        {41002, u"Device &name:", u"Ger\u00e4te&name:"},
        {41003, u"SMTP &server:", u"SMTP-&Server:"},
        {41004, u"P&ort:", u"P&ort:"},
        {41005, u"Sending &computer:", u"Sendender &Computer:"},
        {41006, u"&Browse...", u"&Durchsuchen..."},
        {41007, u"Login", u"Anmeldung"},
        {41008, u"&User name:", u"Ben&utzername:"},
        {41009, u"Pass&word:", u"&Kennwort:"},
        {41010, u"Con&firm password:", u"Kennwort bes&t\u00e4tigen:"},
        {41011, u"Sender", u"Absender"},
        {41012, u"Sender add&ress:", u"Absender&adresse:"},
        {41013, u"Sender nam&e:", u"Absendernam&e:"},
        {41014, u"Fla&g for the output server", u"Kennzeichen f\u00fcr den Ausgabeser&ver"},
        {41015, u"Leave the user name empty when the server accepts mail without a login.",
         u"Lassen Sie den Benutzernamen leer, wenn der Server E-Mails ohne Anmeldung annimmt."},
        {41016,
         u"The e-mail device was not saved: no new device identifier was available. Check the identifier table (QEL_IDCOUNTER) of the database, then apply again.",
         u"Das E-Mail-Ger\u00e4t wurde nicht gespeichert: Es war keine neue Ger\u00e4tekennung verf\u00fcgbar. Pr\u00fcfen Sie die Kennungstabelle (QEL_IDCOUNTER) der Datenbank und \u00fcbernehmen Sie erneut."},
        // The paging devices page (template 27336).
        {27317, u"Name", u"Name"},
        {27318, u"Workstation", u"Arbeitsplatz"},
        {27320, u"Spooler directory", u"Spooler-Verzeichnis"},
        {27327, u"Enter the spooler directory of the paging device.",
         u"Geben Sie das Spooler-Verzeichnis des Pager-Ger\u00e4ts ein."},
        {27329, u"A paging device of this name exists already. Choose another name.",
         u"Ein Pager-Ger\u00e4t dieses Namens gibt es bereits. W\u00e4hlen Sie einen anderen Namen."},
        {27359, u"Delete the selected paging device?", u"Das ausgew\u00e4hlte Pager-Ger\u00e4t l\u00f6schen?"},
        {41201, u"Paging &devices:", u"Pager-&Ger\u00e4te:"},
        {41202, u"&Name:", u"&Name:"},
        {41203, u"&Workstation:", u"&Arbeitsplatz:"},
        {41204, u"&Spooler directory:", u"&Spooler-Verzeichnis:"},
        {41205, u"&Browse...", u"&Durchsuchen..."},
    };
    // The array converts to a span over all its entries, so an entry added anywhere in the list is
    // found by LoadString and listed by StringIds without further registration. Several labels
    // share an English text under different identifiers, such as 41006 and 41205 (&Browse...).
    // Each is its own entry with its own German text, so changing one leaves the other as it is.
    return entries;
}

}  // namespace korva::resources
