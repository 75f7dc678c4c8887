#pragma once
// A scripted SMTP server on 127.0.0.1 for fault injection: each accepted connection runs a script
// on the peer's own thread, which reads what the client sends and answers as the test says
// (whole, byte by byte, not at all), optionally over TLS. Everything the client sent is kept as
// lines for the test to check.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace mailtest {

class PeerSession {
public:
    PeerSession(int fd, std::vector<std::string>& lines, std::mutex& mutex);
    ~PeerSession();

    void Send(std::string_view bytes);
    // One write per byte with a pause between, so the client sees every split.
    void SendBytewise(std::string_view bytes);
    // The next line without its CR LF; empty with Closed() true when the client closed.
    std::string ReadLine();
    // The message data up to and including the end-of-data line.
    std::string ReadData();
    // Reads and drops at least `count` bytes (fewer when the client closes first).
    void Skip(std::size_t count);
    // True when the client closed within the time (whatever it sent meanwhile is recorded).
    bool WaitForClose(int milliseconds = 10000);
    // Server side of a TLS handshake; false when it failed.
    bool StartTls(const std::string& certFile, const std::string& keyFile);
    void Close();
    bool Closed() const { return m_closed; }
    // Adds a line of the test's own to the record (a mismatch, say).
    void Note(const std::string& line) { Record(line); }

private:
    // Reads more bytes into m_pending; false on close, error or 10 s of silence.
    bool Fill(int milliseconds = 10000);
    void Record(const std::string& line);

    int m_fd;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_pending;
    bool m_closed = false;
    std::vector<std::string>& m_lines;
    std::mutex& m_mutex;
};

// One step of a conversation: the prefix of the command the client must send (none for the
// greeting), then the reply. kData reads the message data instead of a command line.
struct Exchange {
    std::string expect;
    std::string reply;
};
inline const std::string kData = "<DATA>";

// Plays the exchanges, then answers QUIT with 221 until the client closes. A command that does
// not start with its expected prefix is recorded as "MISMATCH: ...". With `bytewise`, replies go
// out a byte at a time.
void Converse(PeerSession& session, const std::vector<Exchange>& exchanges, bool bytewise = false);

class ScriptedPeer {
public:
    using Script = std::function<void(PeerSession&)>;
    // One script per connection, accepted in order.
    explicit ScriptedPeer(std::vector<Script> scripts);
    explicit ScriptedPeer(Script script) : ScriptedPeer(std::vector<Script>{std::move(script)}) {}
    ~ScriptedPeer();

    std::uint16_t Port() const { return m_port; }
    // Waits for the scripts to end and returns every line the clients sent.
    std::vector<std::string> Lines();

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::vector<std::string> m_lines;
    std::mutex m_mutex;
};

// A self-signed certificate (usable as its own authority) and key, written as PEM files.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;
};
TestCertificate MakeCertificate(const std::string& directory, const std::string& name, const std::string& altNames,
                                long notBeforeDays, long notAfterDays);

// The number of open file descriptors of this process.
int OpenDescriptors();

}  // namespace mailtest
