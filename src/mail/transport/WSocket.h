#pragma once
// A thin blocking wrapper over one IPv4 stream socket, with an optional TLS layer on top, and the
// exception that every failing socket operation throws. Nothing here knows about SMTP: it moves
// bytes, resolves host names and turns every failure into a CWSocketException carrying the
// system error number (errno) and, where the number alone does not say enough, a detail text.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Exception.h"
#include "mail/transport/WTlsSession.h"

class CWSocketException : public CException {
    DECLARE_DYNAMIC(CWSocketException)
public:
    explicit CWSocketException(int error, std::u16string detail = {});

    int m_nError;
    std::u16string m_sDetail;

    // The system's text for m_nError, then ": " and the detail when there is one; false and an
    // empty text when the system has no text for the number and there is no detail.
    bool GetErrorMessage(std::u16string& text) const override;
    std::u16string GetErrorMessage() const;

    // The system's text for an error number; false and empty when it has none.
    static bool SystemMessage(int error, std::u16string& text);
};

class CWSocket {
public:
    static constexpr int kInvalidSocket = -1;

    CWSocket() = default;
    virtual ~CWSocket();
    CWSocket(const CWSocket&) = delete;
    CWSocket& operator=(const CWSocket&) = delete;

    // A new IPv4 socket (stream unless `datagram`); a socket still held is closed first.
    void Create(bool datagram = false);
    int Create(int type, int protocol, int family);

    // Resolves `host` (name or dotted address, IPv4 only) and connects. The first form blocks
    // as long as the system lets it; the second gives up after `timeoutMs` with ETIMEDOUT.
    void Connect(const std::u16string& host, std::uint16_t port);
    void Connect(const std::u16string& host, std::uint16_t port, std::uint32_t timeoutMs);
    int Connect(const sockaddr* address, socklen_t length);

    // Queues the whole buffer (looping over partial writes); returns its length.
    std::size_t Send(const void* data, std::size_t length);
    // One read of at most `capacity` bytes; 0 when the peer closed the connection.
    std::size_t Receive(void* buffer, std::size_t capacity);
    // Waits until data can be read: true when readable, false when `timeoutMs` passed first.
    bool IsReadable(std::uint32_t timeoutMs);

    // Bounds every later blocking send, and every read inside a TLS record, by `timeoutMs`, so
    // that a peer that stops reading or stops mid-record cannot hold the caller forever.
    void SetTimeouts(std::uint32_t timeoutMs);

    // Runs a TLS handshake over the connected socket; from then on Send and Receive carry TLS.
    // `host` is the name the certificate must be for (when verification is on).
    void StartTls(const std::u16string& host, const CWTlsOptions& options);
    bool IsTls() const noexcept { return m_tls != nullptr; }

    // Closes the socket when one is held (ending a TLS session politely first).
    void Close() noexcept;
    int GetHandle() const noexcept { return m_hSocket; }

    // Throws a CWSocketException; an error of 0 takes errno.
    [[noreturn]] static void ThrowWSocketException(int error = 0, const std::u16string& detail = {});

private:
    void ConnectResolved(const std::u16string& host, std::uint16_t port, int timeoutMs);

    int m_hSocket = kInvalidSocket;
    std::unique_ptr<CWTlsSession> m_tls;
};
