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

CWTlsSession::CWTlsSession(int socket, const std::u16string& host, const CWTlsOptions& options) {
    ERR_clear_error();
    m_ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!m_ctx) Throw(ENOMEM, OpenSslErrorText());
    SSL_CTX_set_min_proto_version(m_ctx.get(), TLS1_2_VERSION);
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
    if (!m_ssl || SSL_set_fd(m_ssl.get(), socket) != 1) Throw(ENOMEM, OpenSslErrorText());

    const std::string name = ToAnsi(host);
    in_addr ipv4{};
    const bool isAddress = ::inet_pton(AF_INET, name.c_str(), &ipv4) == 1;
    if (!isAddress) SSL_set_tlsext_host_name(m_ssl.get(), name.c_str());
    if (options.m_bVerifyCertificate) {
        X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl.get());
        const int set = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                                  : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
        if (set != 1) Throw(EPROTO, Format(u"cannot check the certificate against \"%s\"", host));
    }
    errno = 0;
    const int rc = SSL_connect(m_ssl.get());
    if (rc != 1) {
        const long verify = SSL_get_verify_result(m_ssl.get());
        if (options.m_bVerifyCertificate && verify != X509_V_OK) {
            ERR_clear_error();
            Throw(EPROTO, VerifyFailureText(verify));
        }
        Fail(rc, "handshake");
    }
    m_bSound = true;
}

CWTlsSession::~CWTlsSession() = default;

void CWTlsSession::Fail(int result, const char* operation) {
    const int savedErrno = errno;
    const int kind = SSL_get_error(m_ssl.get(), result);
    m_bSound = false;
    switch (kind) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            ERR_clear_error();
            Throw(ETIMEDOUT, Format(u"%s timed out", operation));
        case SSL_ERROR_SYSCALL:
            if (ERR_peek_error() == 0) {
                ERR_clear_error();
                Throw(savedErrno != 0 ? savedErrno : ECONNRESET,
                      Format(u"%s: the connection ended unexpectedly", operation));
            }
            [[fallthrough]];
        default:
            Throw(EPROTO, Format(u"%s failed: %s", operation, OpenSslErrorText()));
    }
}

void CWTlsSession::Write(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ERR_clear_error();
        errno = 0;
        std::size_t written = 0;
        const int rc = SSL_write_ex(m_ssl.get(), bytes, length, &written);
        if (rc != 1) Fail(rc, "write");
        bytes += written;
        length -= written;
    }
}

std::size_t CWTlsSession::Read(void* buffer, std::size_t capacity) {
    ERR_clear_error();
    errno = 0;
    std::size_t got = 0;
    const int rc = SSL_read_ex(m_ssl.get(), buffer, capacity, &got);
    if (rc == 1) return got;
    const int kind = SSL_get_error(m_ssl.get(), rc);
    if (kind == SSL_ERROR_ZERO_RETURN) return 0;  // the peer's closing alert
    if (kind == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && errno == 0) {
        m_bSound = false;  // the connection ended without the alert: a close all the same
        return 0;
    }
    Fail(rc, "read");
}

bool CWTlsSession::HasPending() const { return SSL_pending(m_ssl.get()) > 0; }

void CWTlsSession::Shutdown() noexcept {
    if (m_bSound) SSL_shutdown(m_ssl.get());
    m_bSound = false;
    ERR_clear_error();
}
