// Sends one mail with one attachment to an SMTP server without login: the process whose peak
// resident memory bench_mail_transport measures. Usage: mail_send_file HOST PORT FILE
#include <cstdio>
#include <cstdlib>

#include "base/WideString.h"
#include "mail/transport/ORXSMTPConnection.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST PORT FILE\n", argv[0]);
        return 2;
    }
    CORXSMTPMessage message;
    message.m_From = CORXSMTPAddress(u"Bench", u"bench@localhost");
    message.AddRecipient(CORXSMTPAddress(u"", u"sink@localhost"));
    message.m_sSubject = u"attachment";
    message.AddTextBody(u"see attachment");
    message.AddMultipleAttachments(korva::base::FromUtf8(argv[3]));
    try {
        CORXSMTPConnection connection;
        connection.SetSecurity(CORXSMTPConnection::Security::None);
        connection.Connect(korva::base::FromUtf8(argv[1]), CORXSMTPConnection::AUTH_NONE, u"", u"",
                           static_cast<std::uint16_t>(std::atoi(argv[2])));
        connection.SendMessage(message);
        connection.Disconnect(true);
    } catch (const CORXSMTPException& e) {
        std::fprintf(stderr, "send failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
