#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace mailtest {

PeerSession::PeerSession(int fd, std::vector<std::string>& lines, std::mutex& mutex)
    : m_fd(fd), m_lines(lines), m_mutex(mutex) {
    // With Nagle's delay off, each small write, including the single bytes of SendBytewise, goes
    // out at once instead of being merged.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

PeerSession::~PeerSession() { Close(); }

// The SSL object is freed before its context, and the fields are reset so that the destructor's
// second Close does nothing.
void PeerSession::Close() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_ctx) SSL_CTX_free(m_ctx);
    m_ssl = nullptr;
    m_ctx = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void PeerSession::Record(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

// A write may take only part of the bytes, so the rest is retried; MSG_NOSIGNAL keeps a vanished
// client from raising SIGPIPE.
void PeerSession::Send(std::string_view bytes) {
    while (!bytes.empty() && m_fd >= 0) {
        const ssize_t n = m_ssl ? SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()))
                                : ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;  // the client is gone: nothing more to say
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One byte per write with a 300 microsecond pause, so the client receives each reply in fragments;
// a 9-byte reply takes at least 2.7 ms.
void PeerSession::SendBytewise(std::string_view bytes) {
    for (const char c : bytes) {
        Send(std::string_view(&c, 1));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

bool PeerSession::Fill(int milliseconds) {
    if (m_fd < 0) return false;
    // Bytes TLS has already decrypted and buffered are invisible to poll, so the wait is skipped
    // while SSL_pending reports any.
    if (!(m_ssl && SSL_pending(m_ssl) > 0)) {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, milliseconds) <= 0) return false;
    }
    char buffer[65536];
    const ssize_t n = m_ssl ? SSL_read(m_ssl, buffer, sizeof buffer) : ::recv(m_fd, buffer, sizeof buffer, 0);
    // End of stream or a read error marks the session closed; a poll timeout returns false without
    // doing so.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_pending.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Returns the line without its CR LF; if no full line arrives in time the session counts as closed
// and an empty line is returned.
std::string PeerSession::ReadLine() {
    for (;;) {
        const std::size_t end = m_pending.find("\r\n");
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 2);
            Record(line);
            return line;
        }
        if (!Fill()) {
            m_closed = true;
            return {};
        }
    }
}

// The block keeps its closing CR LF "." CR LF; if the client stops first, whatever was buffered is
// recorded and returned as the block.
std::string PeerSession::ReadData() {
    for (;;) {
        const std::size_t end = m_pending.find("\r\n.\r\n");
        if (end != std::string::npos) {
            std::string data = m_pending.substr(0, end + 5);
            m_pending.erase(0, end + 5);
            Record(data);
            return data;
        }
        if (!Fill()) {
            m_closed = true;
            Record(m_pending);
            return m_pending;
        }
    }
}

void PeerSession::Skip(std::size_t count) {
    while (m_pending.size() < count && Fill()) {
    }
    m_pending.erase(0, std::min(count, m_pending.size()));
}

// True only if the client closes within the time; anything still unread is recorded as one last
// entry.
bool PeerSession::WaitForClose(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!Fill(static_cast<int>(left.count())) && !m_closed) return false;
    }
    if (!m_pending.empty()) Record(m_pending);
    m_pending.clear();
    return true;
}

// Meant to be called right after the plaintext reply to STARTTLS; a failed handshake marks the
// session closed.
bool PeerSession::StartTls(const std::string& certFile, const std::string& keyFile) {
    m_ctx = SSL_CTX_new(TLS_server_method());
    if (!m_ctx || SSL_CTX_use_certificate_file(m_ctx, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        return false;
    }
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    if (SSL_accept(m_ssl) != 1) {
        m_closed = true;
        return false;
    }
    return true;
}

// An empty expectation sends the reply without reading, as for a greeting; after a mismatch the
// peer answers 500 and skips that step's reply. Once the script is done, QUIT gets 221 and
// anything else 500 until the client leaves.
void Converse(PeerSession& session, const std::vector<Exchange>& exchanges, bool bytewise) {
    for (const auto& exchange : exchanges) {
        if (exchange.expect == kData) {
            session.ReadData();
        } else if (!exchange.expect.empty()) {
            const std::string line = session.ReadLine();
            if (session.Closed()) return;
            if (!line.starts_with(exchange.expect)) {
                session.Note("MISMATCH: expected " + exchange.expect);
                session.Send("500 unexpected\r\n");
                continue;
            }
        }
        if (session.Closed()) return;
        bytewise ? session.SendBytewise(exchange.reply) : session.Send(exchange.reply);
    }
    for (;;) {
        const std::string line = session.ReadLine();
        if (session.Closed()) return;
        session.Send(line == "QUIT" ? "221 bye\r\n" : "500 unexpected\r\n");
    }
}

ScriptedPeer::ScriptedPeer(std::vector<Script> scripts) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // Each script waits up to 20 seconds for its client, and after it runs the client has up to 5
    // seconds to close, so trailing bytes are recorded too.
    m_thread = std::thread([this, scripts = std::move(scripts)] {
        for (const auto& script : scripts) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 20000) <= 0) return;  // the client never came
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            PeerSession session(fd, m_lines, m_mutex);
            script(session);
            session.WaitForClose(5000);
        }
    });
}

// The thread is joined before the listener is closed because the thread polls and accepts on it.
ScriptedPeer::~ScriptedPeer() {
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) ::close(m_listener);
}

std::vector<std::string> ScriptedPeer::Lines() {
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_lines;
}

// Creates a self-signed P-256 certificate marked CA:TRUE, so it can serve as its own authority;
// validity is given in days from now, and negative values move it into the past.
TestCertificate MakeCertificate(const std::string& directory, const std::string& name, const std::string& altNames,
                                long notBeforeDays, long notAfterDays) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), notBeforeDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert), notAfterDays * 86400L);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    X509_set_pubkey(cert, key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, altNames},
                                     {NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(cert, key, EVP_sha256());
    TestCertificate files{directory + "/" + name + ".crt", directory + "/" + name + ".key"};
    FILE* out = std::fopen(files.certFile.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(files.keyFile.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
    return files;
}

int OpenDescriptors() {
    int count = 0;
    // The directory iterator holds a descriptor of its own while counting, so only counts taken
    // this same way should be compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace mailtest
