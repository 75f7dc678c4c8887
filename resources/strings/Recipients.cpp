// Recipients and their addresses: the recipients page, the recipient and address dialogs, and
// the list titles they share with the recipient selection.

#include "strings/StringTable.h"

namespace korva::resources {

// Returns the recipients area, fourth in Areas. If an identifier here also appeared in the
// framework, SMTP or devices area, Index would resolve it to that earlier entry and never to this
// one. Entries 27339 and 27382 carry the same texts in both languages but are separate
// identifiers, so editing one does not change the other.
std::span<const StringEntry> RecipientStrings() {
    // Static constexpr for the same reason as the other areas: Index holds pointers into this
    // array for the whole process. An empty German text here would not blank the interface,
    // because LoadString(id) falls back to English when the current language's text is empty. Only
    // LoadString(id, Language::German) would return it empty.
    static constexpr StringEntry entries[] = {
        // Address types.
        {27363, u"Pager", u"Pager"},
        {27365, u"E-mail", u"E-Mail"},
        // Column titles shared by the recipients page, the recipient dialog and the selection.
        {27331, u"Last name", u"Nachname"},
        {27333, u"First name", u"Vorname"},
        {27335, u"Middle name", u"Zweiter Vorname"},
        {27337, u"Description", u"Beschreibung"},
        {27339, u"Address", u"Adresse"},
        {27341, u"Device", u"Ger\u00e4t"},
        // The recipients page (template 27380) and the recipient dialog (template 27381).
        {27381, u"Recipient", u"Empf\u00e4nger"},
        {27347, u"Enter a name for the recipient.", u"Geben Sie einen Namen f\u00fcr den Empf\u00e4nger ein."},
        {27357, u"Delete the selected address?", u"Die ausgew\u00e4hlte Adresse l\u00f6schen?"},
        {27361, u"Delete the selected recipient and all of the recipient's addresses?",
         u"Den ausgew\u00e4hlten Empf\u00e4nger mit allen seinen Adressen l\u00f6schen?"},
        {27367, u"Stored messages are addressed to the selected address. Delete the address and remove it from those messages?",
         u"Gespeicherte Meldungen sind an die ausgew\u00e4hlte Adresse gerichtet. Die Adresse l\u00f6schen und aus diesen Meldungen entfernen?"},
        {27410, u"Add Recipient", u"Empf\u00e4nger hinzuf\u00fcgen"},
        {27411, u"Modify Recipient", u"Empf\u00e4nger \u00e4ndern"},
        {27416, u"The selected address no longer exists.", u"Die ausgew\u00e4hlte Adresse gibt es nicht mehr."},
        {27417, u"The recipient was deleted by another user. The list is brought up to date.",
         u"Der Empf\u00e4nger wurde von einem anderen Benutzer gel\u00f6scht. Die Liste wird aktualisiert."},
        {41218, u"No new identifier could be generated; nothing was saved. Details are in KorvaError.log.",
         u"Es konnte keine neue Kennung erzeugt werden; nichts wurde gespeichert. Einzelheiten stehen in KorvaError.log."},
        {41211, u"&Last name:", u"&Nachname:"},
        {41212, u"&First name:", u"&Vorname:"},
        {41213, u"&Middle name:", u"&Zweiter Vorname:"},
        {41214, u"A&ddresses:", u"A&dressen:"},
        {41215, u"&Add...", u"&Hinzuf\u00fcgen..."},
        {41216, u"M&odify...", u"\u00c4&ndern..."},
        {41217, u"D&elete", u"L\u00f6s&chen"},
        // The address dialog (template 27382).
        {27382, u"Address", u"Adresse"},
        {27349, u"Choose the type of the address: pager or e-mail.", u"W\u00e4hlen Sie die Art der Adresse: Pager oder E-Mail."},
        {27351, u"Choose the device that delivers the address. If none is offered, configure a device of this type first.",
         u"W\u00e4hlen Sie das Ger\u00e4t, das die Adresse bedient. Wird keines angeboten, richten Sie zuerst ein Ger\u00e4t dieser Art ein."},
        {27353, u"Enter a description for the address.", u"Geben Sie eine Beschreibung f\u00fcr die Adresse ein."},
        {27355, u"Enter the address.", u"Geben Sie die Adresse ein."},
        {27412, u"Add Address", u"Adresse hinzuf\u00fcgen"},
        {27413, u"Modify Address", u"Adresse \u00e4ndern"},
        {41221, u"&Type:", u"&Art:"},
        {41222, u"De&vice:", u"&Ger\u00e4t:"},
        {41223, u"&Address:", u"A&dresse:"},
        {41224, u"D&escription:", u"&Beschreibung:"},
        {41225, u"&Default address", u"&Standardadresse"},
    };
    // Returning the array as a span hands every entry to Areas, so LoadString and StringIds see a
    // new entry without other changes. Entry 41218 names a log file in both languages, so a change
    // to that file name has to be made in both texts.
    return entries;
}

}  // namespace korva::resources
