// Message composition: the create-message dialogs and the recipient selection.

#include "strings/StringTable.h"

namespace korva::resources {

std::span<const StringEntry> ComposeStrings() {
    static constexpr StringEntry entries[] = {
        // Character counter of the e-mail dialog: %1 characters typed, %2 the limit.
        {27418, u"%1 characters", u"%1 Zeichen"},
        {27419, u"%1 of %2 characters", u"%1 von %2 Zeichen"},
        // Recipient selection (template 27384).
        {27384, u"Select Recipients", u"Empf\u00e4nger ausw\u00e4hlen"},
        {27414, u"Select a Recipient", u"Empf\u00e4nger ausw\u00e4hlen"},
        {27415, u"Select Recipients", u"Empf\u00e4nger ausw\u00e4hlen (mehrere m\u00f6glich)"},
        {27323,
         u"No server delivers the address \"%1\": its device has no workstation, or it has no device. It was left out; assign a device to the address on the Recipients page.",
         u"Die Adresse \u201e%1\u201c wird von keinem Server zugestellt: Ihr Ger\u00e4t hat keinen Arbeitsplatz, oder sie hat kein Ger\u00e4t. Sie wurde weggelassen; weisen Sie ihr auf der Seite \u201eEmpf\u00e4nger\u201c ein Ger\u00e4t zu."},
        // Layout of the create-message dialogs.
        {46001, u"&To...", u"&An..."},
        {46002, u"&Subject:", u"&Betreff:"},
        {46003, u"&Message:", u"&Nachricht:"},
        {46004, u"&Priority:", u"&Priorit\u00e4t:"},
        {46005, u"&Time-out:", u"&Zeitlimit:"},
        {46006, u"minutes", u"Minuten"},
        {46007, u"Priority and time-out", u"Priorit\u00e4t und Zeitlimit"},
    };
    return entries;
}

}  // namespace korva::resources
