#pragma once
// A client TLS session over a connected socket (OpenSSL). The handshake runs in the constructor;
// every failure raises CWSocketException with EPROTO (or the socket's own error number) and a
// detail text that says what failed: an expired certificate, a certificate for another name,
// one from an unknown authority, a CA file that cannot be read. OpenSSL reads and writes through
// the socket's own calls (SendRaw, ReceiveRaw), so the socket's time-outs hold inside TLS and
// no write raises SIGPIPE.

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <string>

class CWSocket;

struct CWTlsOptions {
    // Verify the server's certificate chain and that it is for the host connected to. Switch off
    // only for a relay whose certificate cannot be verified any other way.
    bool m_bVerifyCertificate = true;
    // PEM file of the authorities to trust; empty trusts the system store.
    std::string m_sCAFile;
};

class CWTlsSession {
public:
    CWTlsSession(CWSocket& socket, const std::u16string& host, const CWTlsOptions& options);
    ~CWTlsSession();
    CWTlsSession(const CWTlsSession&) = delete;
    CWTlsSession& operator=(const CWTlsSession&) = delete;

    // Writes the whole buffer.
    void Write(const void* data, std::size_t length);
    // One read of at most `capacity` bytes; 0 when the peer ended the session or the connection.
    std::size_t Read(void* buffer, std::size_t capacity);
    // True when decrypted bytes wait that the socket's readiness would not show.
    bool HasPending() const;
    // Sends the closing alert when the session is still sound; never throws.
    void Shutdown() noexcept;

private:
    [[noreturn]] void Fail(int result, const char* operation);
    // The BIO calls through which OpenSSL reaches the socket.
    static int BioWrite(BIO* bio, const char* data, std::size_t length, std::size_t* written);
    static int BioRead(BIO* bio, char* buffer, std::size_t capacity, std::size_t* got);
    static long BioControl(BIO* bio, int command, long number, void* pointer);
    static BIO_METHOD* SocketMethod();

    struct CtxFree {
        void operator()(SSL_CTX* ctx) const noexcept { SSL_CTX_free(ctx); }
    };
    struct SslFree {
        void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
    };
    std::unique_ptr<SSL_CTX, CtxFree> m_ctx;
    std::unique_ptr<SSL, SslFree> m_ssl;
    CWSocket& m_socket;
    int m_ioError = 0;        // the socket's error behind the last failed read or write
    bool m_bPeerClosed = false;
    bool m_bSound = false;
};
