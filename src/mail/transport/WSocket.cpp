#include "mail/transport/WSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/WideString.h"

using korva::base::Format;
using korva::base::ToAnsi;

IMPLEMENT_DYNAMIC(CWSocketException, CException)

namespace {

std::u16string ComposeMessage(int error, const std::u16string& detail) {
    std::u16string text;
    CWSocketException::SystemMessage(error, text);
    if (!detail.empty()) text += text.empty() ? detail : u": " + detail;
    return text;
}

}  // namespace

CWSocketException::CWSocketException(int error, std::u16string detail)
    : m_nError(error), m_sDetail(std::move(detail)) {
    SetMessage(ComposeMessage(m_nError, m_sDetail));
}

bool CWSocketException::GetErrorMessage(std::u16string& text) const {
    text = ComposeMessage(m_nError, m_sDetail);
    return !text.empty();
}

std::u16string CWSocketException::GetErrorMessage() const {
    std::u16string text;
    GetErrorMessage(text);
    return text;
}

bool CWSocketException::SystemMessage(int error, std::u16string& text) {
    text = korva::base::SystemErrorText(error);
    return !text.empty();
}

CWSocket::~CWSocket() { Close(); }

void CWSocket::ThrowWSocketException(int error, const std::u16string& detail) {
    throw CWSocketException(error != 0 ? error : errno, detail);
}

void CWSocket::Create(bool datagram) { Create(datagram ? SOCK_DGRAM : SOCK_STREAM, 0, AF_INET); }

int CWSocket::Create(int type, int protocol, int family) {
    Close();
    m_hSocket = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (m_hSocket == kInvalidSocket) ThrowWSocketException();
    return m_hSocket;
}

int CWSocket::Connect(const sockaddr* address, socklen_t length) {
    int rc;
    do rc = ::connect(m_hSocket, address, length);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) ThrowWSocketException();
    return rc;
}

void CWSocket::Connect(const std::u16string& host, std::uint16_t port) { ConnectResolved(host, port, -1); }

void CWSocket::Connect(const std::u16string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    ConnectResolved(host, port, static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT32_MAX)));
}

namespace {

// Resolves a name or dotted address to one IPv4 address; no IPv6, no list of alternatives.
in_addr Resolve(const std::u16string& host) {
    const std::string name = ToAnsi(host);
    in_addr address{};
    if (::inet_pton(AF_INET, name.c_str(), &address) == 1) return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        CWSocket::ThrowWSocketException(
            EHOSTUNREACH, Format(u"cannot resolve the host name \"%s\": %s", host, ::gai_strerror(rc)));
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return address;
}

using Clock = std::chrono::steady_clock;

// poll() for one event, restarted after signals with the time that is left; -1 waits forever.
// Returns the revents, 0 on time-out.
short PollOne(int fd, short events, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        pollfd entry{fd, events, 0};
        const int rc = ::poll(&entry, 1, timeoutMs);
        if (rc > 0) return entry.revents;
        if (rc == 0) return 0;
        if (errno != EINTR) CWSocket::ThrowWSocketException();
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

}  // namespace

void CWSocket::ConnectResolved(const std::u16string& host, std::uint16_t port, int timeoutMs) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = Resolve(host);
    const auto* generic = reinterpret_cast<const sockaddr*>(&address);
    if (timeoutMs < 0) {
        Connect(generic, sizeof address);
        return;
    }
    const int flags = ::fcntl(m_hSocket, F_GETFL);
    if (flags < 0 || ::fcntl(m_hSocket, F_SETFL, flags | O_NONBLOCK) < 0) ThrowWSocketException();
    if (::connect(m_hSocket, generic, sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) ThrowWSocketException();
        if (PollOne(m_hSocket, POLLOUT, timeoutMs) == 0) ThrowWSocketException(ETIMEDOUT);
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) ThrowWSocketException();
        if (error != 0) ThrowWSocketException(error);
    }
    if (::fcntl(m_hSocket, F_SETFL, flags) < 0) ThrowWSocketException();
}

std::size_t CWSocket::Send(const void* data, std::size_t length) {
    if (m_tls) {
        m_tls->Write(data, length);
        return length;
    }
    const auto* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(m_hSocket, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The send time-out of SetTimeouts ran out.
            ThrowWSocketException(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
        }
        sent += static_cast<std::size_t>(n);
    }
    return length;
}

std::size_t CWSocket::Receive(void* buffer, std::size_t capacity) {
    if (m_tls) return m_tls->Read(buffer, capacity);
    for (;;) {
        const ssize_t n = ::recv(m_hSocket, buffer, capacity, 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        ThrowWSocketException(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
    }
}

bool CWSocket::IsReadable(std::uint32_t timeoutMs) {
    if (m_hSocket == kInvalidSocket) ThrowWSocketException(EBADF);  // poll would just wait
    if (m_tls && m_tls->HasPending()) return true;
    // Any event counts: a hang-up or error shows itself in the Receive that follows.
    return PollOne(m_hSocket, POLLIN, static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT32_MAX))) != 0;
}

void CWSocket::SetTimeouts(std::uint32_t timeoutMs) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    if (::setsockopt(m_hSocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        ThrowWSocketException();
    }
}

void CWSocket::StartTls(const std::u16string& host, const CWTlsOptions& options) {
    m_tls = std::make_unique<CWTlsSession>(m_hSocket, host, options);
}

void CWSocket::Close() noexcept {
    if (m_tls) {
        m_tls->Shutdown();
        m_tls.reset();
    }
    if (m_hSocket != kInvalidSocket) {
        ::close(m_hSocket);
        m_hSocket = kInvalidSocket;
    }
}
