#pragma once
// A thin blocking wrapper over one stream socket (IPv4 or IPv6), with an optional TLS layer on
// top, and the exception that every failing socket operation throws. Nothing here knows about
// SMTP: it moves bytes, resolves host names and turns every failure into a CWSocketException
// carrying the system error number (errno) and, where the number alone does not say enough, a
// detail text. No write raises SIGPIPE: a peer that goes away is an error, not a signal.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // A host name that does not resolve. The number is Winsock's (WSAHOST_NOT_FOUND), which no
    // errno value takes.
    static constexpr int kHostNotFound = 11001;
};

// One address to connect to, of either family.
struct CWSocketAddress {
    sockaddr_storage m_address{};
    socklen_t m_length = 0;

    int Family() const { return m_address.ss_family; }
    // "192.0.2.1:25" or "[2001:db8::1]:25".
    std::u16string ToString() const;
};

class CWSocket {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kInvalidSocket = -1;

    CWSocket() = default;
    virtual ~CWSocket();
    CWSocket(const CWSocket&) = delete;
    CWSocket& operator=(const CWSocket&) = delete;

    // A new IPv4 socket (stream unless `datagram`); a socket still held is closed first.
    void Create(bool datagram = false);
    int Create(int type, int protocol, int family);

    // Resolves `host` (name or address, IPv6 and IPv4) and connects to its addresses in the
    // order the system prefers, until one answers. The socket made by Create is replaced by one
    // of each address's family. The first form blocks as long as the system lets it; the second
    // ends the look-up and all attempts within `timeoutMs` (ETIMEDOUT), giving each address its
    // share of the time left so that one that never answers cannot starve the next. A failure
    // names every address tried and what became of it.
    void Connect(const std::u16string& host, std::uint16_t port);
    void Connect(const std::u16string& host, std::uint16_t port, std::uint32_t timeoutMs);
    int Connect(const sockaddr* address, socklen_t length);
    // The connecting half of the above, for addresses already resolved; `host` names them in
    // the failure. A negative time-out waits as long as the system lets it.
    void ConnectAny(const std::vector<CWSocketAddress>& addresses, const std::u16string& host, int timeoutMs);
    // The addresses of `host` for `port`, in the order the system prefers. A name that does not
    // resolve fails with kHostNotFound; one whose look-up takes longer than `timeoutMs`
    // (negative: no limit) with ETIMEDOUT.
    static std::vector<CWSocketAddress> Resolve(const std::u16string& host, std::uint16_t port, int timeoutMs);

    // Writes the whole buffer; ETIMEDOUT when the peer takes no byte for the time-out of
    // SetTimeouts. Returns its length.
    std::size_t Send(const void* data, std::size_t length);
    // One read of at most `capacity` bytes; 0 when the peer closed the connection. A read
    // inside a TLS record waits no longer than the time-out and the read deadline.
    std::size_t Receive(void* buffer, std::size_t capacity);
    // Waits until data can be read: true when readable, false when `timeoutMs` (or the read
    // deadline) passed first.
    bool IsReadable(std::uint32_t timeoutMs);

    // How long a write may make no progress, and a read inside a TLS record wait for data.
    void SetTimeouts(std::uint32_t timeoutMs);
    // Every wait for data ends by this point in time, until cleared with nullopt: a reply that
    // trickles in cannot stretch a wait beyond it.
    void SetReadDeadline(std::optional<Clock::time_point> deadline) { m_readDeadline = deadline; }

    // Runs a TLS handshake over the connected socket, within the time-out; from then on Send
    // and Receive carry TLS. `host` is the name the certificate must be for (when verification
    // is on).
    void StartTls(const std::u16string& host, const CWTlsOptions& options);
    bool IsTls() const noexcept { return m_tls != nullptr; }

    // The bytes on the wire, below TLS, under the rules of Send and Receive.
    std::size_t SendRaw(const void* data, std::size_t length);
    std::size_t ReceiveRaw(void* buffer, std::size_t capacity);

    // Closes the socket when one is held (ending a TLS session politely first).
    void Close() noexcept;
    int GetHandle() const noexcept { return m_hSocket; }

    // Throws a CWSocketException; an error of 0 takes errno.
    [[noreturn]] static void ThrowWSocketException(int error = 0, const std::u16string& detail = {});

private:
    // Milliseconds a wait may take: `timeoutMs` cut to what is left before the read deadline.
    int ReadWait(int timeoutMs) const;
    // One connection attempt on a new socket of the address's family.
    void ConnectOne(const CWSocketAddress& address, int timeoutMs);

    int m_hSocket = kInvalidSocket;
    int m_timeoutMs = -1;  // no limit until SetTimeouts
    std::optional<Clock::time_point> m_readDeadline;
    std::unique_ptr<CWTlsSession> m_tls;
};
