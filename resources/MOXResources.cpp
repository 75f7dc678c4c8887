#include "MOXResources.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/Format.h"

namespace korva::resources {
namespace {

using Table = std::unordered_map<std::uint32_t, std::u16string_view>;

const Table& English() {
    static const Table table = {
        // Validation of device pages.
        {11197, u"Enter a name for the device."},
        {11206, u"Computer name"},
        {27301, u"Enter a valid sender e-mail address, for example alarms@example.com."},
        {27325, u"Enter the name of the computer (workstation) that hosts the device."},
        {27405, u"Enter the host name or address of the SMTP server."},
        {27406, u"Enter an SMTP port between 1 and 32767."},
        {27407, u"E-mail server"},
        {27408, u"Alarm notification"},
        {27409, u"The password and its confirmation differ."},
        // Address types.
        {27363, u"Pager"},
        {27365, u"E-mail"},
        // Titles.
        {27314, u"Devices"},
        // Failures of the SMTP connection; %1 is the server's reply.
        {512, u"The mail server did not greet with 220. Server response: %1"},
        {513, u"The header of a message part could not be rendered."},
        {514, u"The body of a message part could not be rendered (an attachment that cannot be read or is too large)."},
        {515, u"The closing boundary of a message part could not be rendered."},
        {516, u"The mail server refused EHLO. Server response: %1"},
        {517, u"The mail server refused HELO. Server response: %1"},
        {518, u"The mail server did not confirm QUIT with 221. Server response: %1"},
        {519, u"The mail server refused the sender (MAIL FROM). Server response: %1"},
        {520, u"The mail server refused DATA. Server response: %1"},
        {521, u"The mail server did not accept the message. Server response: %1"},
        {524, u"The mail server refused a recipient (RCPT TO). Server response: %1"},
        {525, u"The mail server refused AUTH LOGIN. Server response: %1"},
        {526, u"The mail server did not ask for the user name in AUTH LOGIN. Server response: %1"},
        {527, u"The mail server refused the user name in AUTH LOGIN. Server response: %1"},
        {528, u"The mail server did not ask for the password in AUTH LOGIN. Server response: %1"},
        {529, u"The mail server refused the login (AUTH LOGIN). Server response: %1"},
        {530, u"The mail server refused AUTH PLAIN. Server response: %1"},
        {534, u"The mail server refused the login (AUTH PLAIN). Server response: %1"},
        {535, u"The mail server refused AUTH CRAM-MD5. Server response: %1"},
        {536, u"The mail server refused the login (AUTH CRAM-MD5). Server response: %1"},
        {539, u"Base64 decoding failed."},
        {540, u"Base64 encoding failed."},
        {541, u"The mail server refused STARTTLS. Server response: %1"},
        {542, u"The mail server does not offer STARTTLS, which this connection requires. Server response: %1"},
        // Message composition and recipient selection.
        {27323, u"%1 cannot be chosen: no server (workstation) delivers this address. Assign the address a device that is attached to a workstation."},
        {27414, u"Select Recipient"},
        {27415, u"Select Recipients"},
        {27418, u"%1 characters"},
        {27419, u"%1 of %2 characters"},
        {27331, u"Last name"},
        {27333, u"First name"},
        {27335, u"Middle name"},
        {27337, u"Description"},
        {27339, u"Address"},
        // Texts of the create-message and selection dialog templates.
        {27950, u"To..."},
        {27951, u"Subject:"},
        {27952, u"Message:"},
        {27953, u"Priority:"},
        {27954, u"Time-out (minutes)"},
        {27955, u"OK"},
        {27956, u"Cancel"},
    };
    return table;
}

const Table& German() {
    static const Table table = {
        {11197, u"Geben Sie einen Namen f\u00fcr das Ger\u00e4t ein."},
        {11206, u"Computername"},
        {27301, u"Geben Sie eine g\u00fcltige Absender-E-Mail-Adresse ein, zum Beispiel alarme@example.com."},
        {27325, u"Geben Sie den Namen des Computers (Arbeitsplatzes) ein, an dem das Ger\u00e4t angeschlossen ist."},
        {27405, u"Geben Sie den Hostnamen oder die Adresse des SMTP-Servers ein."},
        {27406, u"Geben Sie einen SMTP-Port zwischen 1 und 32767 ein."},
        {27407, u"E-Mail-Server"},
        {27408, u"Alarmbenachrichtigung"},
        {27409, u"Kennwort und Best\u00e4tigung stimmen nicht \u00fcberein."},
        {27363, u"Pager"},
        {27365, u"E-Mail"},
        {27314, u"Ger\u00e4te"},
        {512, u"Der Mailserver hat nicht mit 220 begr\u00fc\u00dft. Antwort des Servers: %1"},
        {513, u"Der Kopf eines Nachrichtenteils konnte nicht erstellt werden."},
        {514, u"Der Inhalt eines Nachrichtenteils konnte nicht erstellt werden (ein Anhang ist nicht lesbar oder zu gro\u00df)."},
        {515, u"Die abschlie\u00dfende Grenze eines Nachrichtenteils konnte nicht erstellt werden."},
        {516, u"Der Mailserver hat EHLO abgelehnt. Antwort des Servers: %1"},
        {517, u"Der Mailserver hat HELO abgelehnt. Antwort des Servers: %1"},
        {518, u"Der Mailserver hat QUIT nicht mit 221 best\u00e4tigt. Antwort des Servers: %1"},
        {519, u"Der Mailserver hat den Absender abgelehnt (MAIL FROM). Antwort des Servers: %1"},
        {520, u"Der Mailserver hat DATA abgelehnt. Antwort des Servers: %1"},
        {521, u"Der Mailserver hat die Nachricht nicht angenommen. Antwort des Servers: %1"},
        {524, u"Der Mailserver hat einen Empf\u00e4nger abgelehnt (RCPT TO). Antwort des Servers: %1"},
        {525, u"Der Mailserver hat AUTH LOGIN abgelehnt. Antwort des Servers: %1"},
        {526, u"Der Mailserver hat bei AUTH LOGIN nicht nach dem Benutzernamen gefragt. Antwort des Servers: %1"},
        {527, u"Der Mailserver hat den Benutzernamen bei AUTH LOGIN abgelehnt. Antwort des Servers: %1"},
        {528, u"Der Mailserver hat bei AUTH LOGIN nicht nach dem Kennwort gefragt. Antwort des Servers: %1"},
        {529, u"Der Mailserver hat die Anmeldung abgelehnt (AUTH LOGIN). Antwort des Servers: %1"},
        {530, u"Der Mailserver hat AUTH PLAIN abgelehnt. Antwort des Servers: %1"},
        {534, u"Der Mailserver hat die Anmeldung abgelehnt (AUTH PLAIN). Antwort des Servers: %1"},
        {535, u"Der Mailserver hat AUTH CRAM-MD5 abgelehnt. Antwort des Servers: %1"},
        {536, u"Der Mailserver hat die Anmeldung abgelehnt (AUTH CRAM-MD5). Antwort des Servers: %1"},
        {539, u"Die Base64-Dekodierung ist fehlgeschlagen."},
        {540, u"Die Base64-Kodierung ist fehlgeschlagen."},
        {541, u"Der Mailserver hat STARTTLS abgelehnt. Antwort des Servers: %1"},
        {542, u"Der Mailserver bietet kein STARTTLS an, diese Verbindung verlangt es aber. Antwort des Servers: %1"},
        {27323, u"%1 kann nicht gew\u00e4hlt werden: kein Server (Arbeitsplatz) stellt diese Adresse zu. Weisen Sie der Adresse ein Ger\u00e4t zu, das an einem Arbeitsplatz angeschlossen ist."},
        {27414, u"Empf\u00e4nger ausw\u00e4hlen"},
        {27415, u"Empf\u00e4nger ausw\u00e4hlen (mehrere)"},
        {27418, u"%1 Zeichen"},
        {27419, u"%1 von %2 Zeichen"},
        {27331, u"Nachname"},
        {27333, u"Vorname"},
        {27335, u"Zweiter Vorname"},
        {27337, u"Beschreibung"},
        {27339, u"Adresse"},
        {27950, u"An..."},
        {27951, u"Betreff:"},
        {27952, u"Nachricht:"},
        {27953, u"Priorit\u00e4t:"},
        {27954, u"Zeitlimit (Minuten)"},
        {27955, u"OK"},
        {27956, u"Abbrechen"},
    };
    return table;
}

Language FromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("de") ? Language::German : Language::English;
    }
    return Language::English;
}

std::atomic<int> g_override{-1};

}  // namespace

Language CurrentLanguage() {
    const int forced = g_override.load();
    return forced < 0 ? FromEnvironment() : static_cast<Language>(forced);
}

Language SetLanguage(Language language) {
    const int previous = g_override.exchange(static_cast<int>(language));
    return previous < 0 ? FromEnvironment() : static_cast<Language>(previous);
}

std::u16string LoadString(std::uint32_t id) {
    if (CurrentLanguage() == Language::German) {
        if (auto it = German().find(id); it != German().end()) return std::u16string(it->second);
    }
    auto it = English().find(id);
    return it == English().end() ? std::u16string() : std::u16string(it->second);
}

std::u16string FormatString(std::uint32_t id, std::u16string_view insert1, std::u16string_view insert2) {
    return korva::base::FormatMessage(LoadString(id), insert1, insert2);
}

}  // namespace korva::resources
