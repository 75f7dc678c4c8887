/*
 * Runs TLS on top of a CWSocket with OpenSSL: a custom BIO method routes OpenSSL's reads and
 * writes to SendRaw and ReceiveRaw, so the socket's time-outs and read deadline apply inside TLS.
 * The constructor performs the whole handshake and throws on failure. Socket errors cannot cross
 * OpenSSL, so the BIO callbacks store them in the session, and Fail turns them, together with
 * OpenSSL's error state, into one CWSocketException.
 */
#include "mail/transport/WTlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>

#include "base/Format.h"
#include "base/WideString.h"
#include "mail/transport/WSocket.h"

using korva::base::Format;
using korva::base::FromUtf8;
using korva::base::ToAnsi;

namespace {

// The text of the oldest queued OpenSSL error, which names the cause; the queue is emptied.
std::u16string OpenSslErrorText() {
    const unsigned long first = ERR_get_error();
    ERR_clear_error();
    if (first == 0) return u"no further detail";
    char buffer[256];
    ERR_error_string_n(first, buffer, sizeof buffer);
    return FromUtf8(buffer);
}

// What a failed certificate check means, in words an administrator can act on.
std::u16string VerifyFailureText(long result) {
    switch (result) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return u"the server's certificate has expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return u"the server's certificate is not valid yet";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return u"the server's certificate is for another host name";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return u"the server's certificate is signed by an unknown authority";
        default:
            return Format(u"the server's certificate was refused: %s", X509_verify_cert_error_string(result));
    }
}

[[noreturn]] void Throw(int error, const std::u16string& detail) {
    CWSocket::ThrowWSocketException(error, u"TLS: " + detail);
}

}  // namespace

BIO_METHOD* CWTlsSession::SocketMethod() {
    // Built once on first use; a failed BIO_meth_new leaves it null, which the constructor checks.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "korva socket");
        if (m != nullptr) {
            BIO_meth_set_write_ex(m, &CWTlsSession::BioWrite);
            BIO_meth_set_read_ex(m, &CWTlsSession::BioRead);
            BIO_meth_set_ctrl(m, &CWTlsSession::BioControl);
        }
        return m;
    }();
    return method;
}

int CWTlsSession::BioWrite(BIO* bio, const char* data, std::size_t length, std::size_t* written) {
    auto* session = static_cast<CWTlsSession*>(BIO_get_data(bio));
    // No retry flag is ever set: SendRaw and ReceiveRaw wait by themselves and either finish or
    // throw.
    BIO_clear_retry_flags(bio);
    try {
        *written = session->m_socket.SendRaw(data, length);
        return 1;
    } catch (const CWSocketException& e) {
        // Exceptions cannot pass through OpenSSL's C code; the error number is kept for Fail and 0
        // reports the failure.
        session->m_ioError = e.m_nError;
        return 0;
    }
}

int CWTlsSession::BioRead(BIO* bio, char* buffer, std::size_t capacity, std::size_t* got) {
    auto* session = static_cast<CWTlsSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    try {
        *got = session->m_socket.ReceiveRaw(buffer, capacity);
        // A 0-byte read is the peer's close, remembered for BIO_CTRL_EOF and for Fail.
        if (*got == 0) session->m_bPeerClosed = true;
        return *got > 0 ? 1 : 0;
    } catch (const CWSocketException& e) {
        session->m_ioError = e.m_nError;
        return 0;
    }
}

long CWTlsSession::BioControl(BIO* bio, int command, long, void*) {
    switch (command) {
        case BIO_CTRL_FLUSH:
            return 1;  // every write goes out at once
        case BIO_CTRL_EOF:
            return static_cast<CWTlsSession*>(BIO_get_data(bio))->m_bPeerClosed ? 1 : 0;
        default:
            return 0;
    }
}

CWTlsSession::CWTlsSession(CWSocket& socket, const std::u16string& host, const CWTlsOptions& options)
    : m_socket(socket) {
    // Clears errors left by earlier work so that OpenSslErrorText names a cause from this session.
    ERR_clear_error();
    m_ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!m_ctx) Throw(ENOMEM, OpenSslErrorText());
    SSL_CTX_set_min_proto_version(m_ctx.get(), TLS1_2_VERSION);
    // A peer that closes without the closing alert has closed all the same, as on a plain
    // connection: SMTP replies say themselves where they end, so nothing can be cut off unseen.
    SSL_CTX_set_options(m_ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (options.m_bVerifyCertificate) {
        SSL_CTX_set_verify(m_ctx.get(), SSL_VERIFY_PEER, nullptr);
        const bool loaded = options.m_sCAFile.empty()
                                ? SSL_CTX_set_default_verify_paths(m_ctx.get()) == 1
                                : SSL_CTX_load_verify_locations(m_ctx.get(), options.m_sCAFile.c_str(), nullptr) == 1;
        if (!loaded) {
            Throw(EPROTO, Format(u"cannot load the trusted certificates from \"%s\": %s",
                                 options.m_sCAFile.empty() ? "the system store" : options.m_sCAFile,
                                 OpenSslErrorText()));
        }
    }
    m_ssl.reset(SSL_new(m_ctx.get()));
    BIO* bio = SocketMethod() ? BIO_new(SocketMethod()) : nullptr;
    if (!m_ssl || bio == nullptr) {
        BIO_free(bio);
        Throw(ENOMEM, OpenSslErrorText());
    }
    // The BIO carries this session, so the callbacks can reach the socket and the error fields.
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    // One BIO serves both directions; SSL_set_bio hands it to the SSL object, which frees it.
    SSL_set_bio(m_ssl.get(), bio, bio);

    const std::string name = ToAnsi(host);
    in_addr ipv4{};
    // SNI is sent only for a name, not for an IPv4 literal, and the certificate is then checked
    // against the address rather than a host name.
    const bool isAddress = ::inet_pton(AF_INET, name.c_str(), &ipv4) == 1;
    if (!isAddress) SSL_set_tlsext_host_name(m_ssl.get(), name.c_str());
    if (options.m_bVerifyCertificate) {
        X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl.get());
        const int set = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                                  : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
        if (set != 1) Throw(EPROTO, Format(u"cannot check the certificate against \"%s\"", host));
    }
    m_ioError = 0;
    const int rc = SSL_connect(m_ssl.get());
    if (rc != 1) {
        // The certificate check is looked at first so a refused certificate gets a specific reason
        // instead of a generic handshake error.
        const long verify = SSL_get_verify_result(m_ssl.get());
        if (options.m_bVerifyCertificate && verify != X509_V_OK) {
            ERR_clear_error();
            Throw(EPROTO, VerifyFailureText(verify));
        }
        Fail(rc, "handshake");
    }
    // Only a completed handshake lets Shutdown send the closing alert.
    m_bSound = true;
}

CWTlsSession::~CWTlsSession() = default;

void CWTlsSession::Fail(int result, const char* operation) {
    const int kind = SSL_get_error(m_ssl.get(), result);
    // A failed session is no longer sound, so Shutdown sends no alert over it.
    m_bSound = false;
    // Time-outs come first: ETIMEDOUT from ReceiveRaw inside BioRead ends SSL_read_ex and surfaces
    // here as "read timed out"; a retry request is treated the same, as the BIO never asks for
    // one.
    if (m_ioError == ETIMEDOUT || kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        Throw(ETIMEDOUT, Format(u"%s timed out", operation));
    }
    // A socket error, a closed peer, or a syscall failure with no OpenSSL error means the
    // connection was lost: the socket's error number, else ECONNRESET.
    if (m_ioError != 0 || m_bPeerClosed || (kind == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
        ERR_clear_error();
        Throw(m_ioError != 0 ? m_ioError : ECONNRESET, Format(u"%s: the connection ended unexpectedly", operation));
    }
    // Anything else is a protocol failure with OpenSSL's text.
    Throw(EPROTO, Format(u"%s failed: %s", operation, OpenSslErrorText()));
}

void CWTlsSession::Write(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ERR_clear_error();
        m_ioError = 0;
        std::size_t written = 0;
        const int rc = SSL_write_ex(m_ssl.get(), bytes, length, &written);
        if (rc != 1) Fail(rc, "write");
        bytes += written;
        length -= written;
    }
}

std::size_t CWTlsSession::Read(void* buffer, std::size_t capacity) {
    ERR_clear_error();
    m_ioError = 0;
    std::size_t got = 0;
    const int rc = SSL_read_ex(m_ssl.get(), buffer, capacity, &got);
    if (rc == 1) return got;
    // The peer's closing alert, or (SSL_OP_IGNORE_UNEXPECTED_EOF) a close without it.
    if (SSL_get_error(m_ssl.get(), rc) == SSL_ERROR_ZERO_RETURN) {
        if (m_bPeerClosed) m_bSound = false;  // nobody left to send our alert to
        // 0 tells the caller the peer closed, as on a plain socket.
        return 0;
    }
    Fail(rc, "read");
}

bool CWTlsSession::HasPending() const { return SSL_pending(m_ssl.get()) > 0; }

void CWTlsSession::Shutdown() noexcept {
    // One SSL_shutdown call sends our closing alert without waiting for the peer's; its errors are
    // dropped so Close stays noexcept.
    if (m_bSound) SSL_shutdown(m_ssl.get());
    m_bSound = false;
    ERR_clear_error();
}
