// Recipients and their addresses: the recipients page, the recipient and address dialogs, and
// the list titles they share with the recipient selection.

#include "strings/StringTable.h"

namespace korva::resources {

std::span<const StringEntry> RecipientStrings() {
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
    };
    return entries;
}

}  // namespace korva::resources
