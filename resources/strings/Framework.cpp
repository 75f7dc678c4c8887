// The host framework's own texts: the button bar of the configuration views, the computer
// browser, message-box captions, database errors, help, and the administration program.
//
// Identifier ranges of texts that the product's Parts do not number: 60000-60099 the framework,
// 40000-40099 the administration program, 41000-41099 the e-mail devices page (template 27334),
// 42000- paging devices, 43000- recipients page, 44000- recipient dialog, 45000- address dialog,
// 46000- create-message dialogs, 47000- recipient selection. A template's caption is the text of
// the template's own identifier (27334 "E-mail Server").

#include "strings/StringTable.h"

namespace korva::resources {

std::span<const StringEntry> FrameworkStrings() {
    static constexpr StringEntry entries[] = {
        // Button bar of a configuration view.
        {60001, u"&Add", u"Hin&zuf\u00fcgen"},
        {60002, u"&Modify", u"&\u00c4ndern"},
        {60003, u"&Delete", u"&L\u00f6schen"},
        {60004, u"A&pply", u"\u00dc&bernehmen"},
        {60005, u"Cancel", u"Abbrechen"},
        {60006, u"OK", u"OK"},
        {60007, u"&Help", u"&Hilfe"},
        // Message-box captions.
        {60010, u"Alarm Notification Configuration", u"Konfiguration der Alarmbenachrichtigung"},
        {60011, u"Database error", u"Datenbankfehler"},
        // Failures the framework reports.
        {60020,
         u"The database reported an error: %1\nThe change was not saved. Check the connection to the database and try again.",
         u"Die Datenbank meldet einen Fehler: %1\nDie \u00c4nderung wurde nicht gespeichert. Pr\u00fcfen Sie die Verbindung zur Datenbank und versuchen Sie es erneut."},
        {60021,
         u"The pages of this view could not be created: the view has no page container. Reinstall the program or report this to your supplier.",
         u"Die Seiten dieser Ansicht konnten nicht angelegt werden: Der Ansicht fehlt der Seitencontainer. Installieren Sie das Programm neu oder melden Sie dies Ihrem Lieferanten."},
        {60022,
         u"Finish or cancel the changes on this page before you switch to another one.",
         u"Schlie\u00dfen Sie die \u00c4nderungen auf dieser Seite ab oder brechen Sie sie ab, bevor Sie zu einer anderen Seite wechseln."},
        {60023, u"This page is not available yet.", u"Diese Seite ist noch nicht verf\u00fcgbar."},
        {60024,
         u"The help page %1 could not be opened. It belongs in the help folder of the installation (%2).",
         u"Die Hilfeseite %1 konnte nicht ge\u00f6ffnet werden. Sie geh\u00f6rt in den Hilfeordner der Installation (%2)."},
        {60025, u"%1: \"%2\" is longer than %3 characters and was shortened to \"%4\".",
         u"%1: \u201e%2\u201c ist l\u00e4nger als %3 Zeichen und wurde auf \u201e%4\u201c gek\u00fcrzt."},
        // Computer browser (CNetBrowse).
        {60030, u"Select a Computer", u"Computer ausw\u00e4hlen"},
        {60031, u"&Filter:", u"&Filter:"},
        {60032, u"&Computer name:", u"&Computername:"},
        {60033, u"Computers known to this installation", u"Computer dieser Installation"},
        // Administration program (mox-admin).
        {40001, u"Alarm Notification Devices", u"Ger\u00e4te der Alarmbenachrichtigung"},
        {40002,
         u"The account \"%1\" is not a user of this installation, so it cannot configure devices. An administrator can add it with: mox user add %1 --grant modify",
         u"Das Konto \u201e%1\u201c ist kein Benutzer dieser Installation und kann daher keine Ger\u00e4te konfigurieren. Ein Administrator kann es so hinzuf\u00fcgen: mox user add %1 --grant modify"},
        {40003,
         u"The installation's database cannot be opened: %1\nCreate the installation with 'mox init' or check KORVA_HOME (%2).",
         u"Die Datenbank der Installation kann nicht ge\u00f6ffnet werden: %1\nLegen Sie die Installation mit \u201emox init\u201c an oder pr\u00fcfen Sie KORVA_HOME (%2)."},
        {40004, u"Read only: your account may view the devices but not change them.",
         u"Nur Lesen: Ihr Konto darf die Ger\u00e4te ansehen, aber nicht \u00e4ndern."},
        {40005, u"Signed in as %1", u"Angemeldet als %1"},
        {40006, u"&File", u"&Datei"},
        {40007, u"&Quit", u"&Beenden"},
        {40008, u"Help for this &page", u"Hilfe zu dieser &Seite"},
    };
    return entries;
}

}  // namespace korva::resources
