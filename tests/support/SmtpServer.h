#pragma once
// A real SMTP server for tests: aiosmtpd on 127.0.0.1 (tests/integration/smtp_server.py), with
// plain, STARTTLS and implicit-TLS listeners, LOGIN, PLAIN and CRAM-MD5 for one user, and a
// certificate made at start. Every message it receives is summarised by Python's email package
// as "key<TAB>value" lines (escaped with \t, \r, \n, \\).

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korva::test {

class SmtpServer {
public:
    using Summary = std::multimap<std::string, std::string>;

    // Starts the server; `excluded` mechanisms ("LOGIN,PLAIN") are refused as unknown. When
    // Python or aiosmtpd is missing, SkipReason() says so and nothing runs.
    SmtpServer(const std::string& user, const std::string& password, const std::string& excluded = {});
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    const std::string& SkipReason() const { return m_skip; }
    bool Running() const { return m_ports.size() == 3; }
    // "plain", "starttls" or "implicit".
    std::uint16_t Port(const std::string& listener) const { return m_ports.at(listener); }
    // The server's own folder, removed with it: a place for a test's files.
    const std::string& Folder() const { return m_dir; }
    // The PEM certificate of the server, to trust as a CA.
    std::string CAFile() const { return m_dir + "/ca.pem"; }

    std::size_t MessageCount() const;
    // The summary of the n-th message received (from 1).
    Summary ReadSummary(std::size_t n) const;

private:
    std::string m_skip;
    std::string m_dir;
    pid_t m_pid = 0;
    std::map<std::string, std::uint16_t> m_ports;
};

// Every value of `key` in a summary, in order.
std::vector<std::string> Values(const SmtpServer::Summary& summary, const std::string& key);
// A text as the summary escapes it.
std::string Escape(const std::string& text);

}  // namespace korva::test
