/*
 * Implements the socket wrapper on POSIX calls. Host names resolve first as literals and otherwise
 * through getaddrinfo on a detached thread the caller can stop waiting for. Connecting tries each
 * address in turn with a share of the time left. Reads and writes use non-blocking calls followed
 * by poll, so every wait honours the time-out and read deadline. Once TLS starts, Send and Receive
 * go through the session, which itself calls SendRaw and ReceiveRaw.
 */
#include "mail/transport/WSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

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
    // The detail follows the system text after ": ", or stands alone when the system has no text
    // for the number.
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
    // kHostNotFound is no errno value, so it gets its own text before SystemErrorText is asked.
    text = error == kHostNotFound ? u"The host name could not be resolved" : korva::base::SystemErrorText(error);
    return !text.empty();
}

std::u16string CWSocketAddress::ToString() const {
    char text[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (Family() == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(m_address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
        return Format(u"[%s]:%u", text, port);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(m_address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
    return Format(u"%s:%u", text, port);
}

CWSocket::~CWSocket() { Close(); }

void CWSocket::ThrowWSocketException(int error, const std::u16string& detail) {
    // errno is read here, so a caller passing 0 must throw before any other call can change it.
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

namespace {

using Clock = CWSocket::Clock;

// A uint32 above INT32_MAX would turn negative, which poll takes as no limit; 4294967295 becomes
// 2147483647 instead.
int ClampMs(std::uint32_t timeoutMs) { return static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT32_MAX)); }

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT32_MAX));
}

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
        if (timeoutMs >= 0) timeoutMs = MsUntil(deadline);
    }
}

std::vector<CWSocketAddress> Collect(const addrinfo* list) {
    std::vector<CWSocketAddress> addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // Entries of other families, or too long for sockaddr_storage, are skipped; the rest keep
        // getaddrinfo's order.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > sizeof(sockaddr_storage)) {
            continue;
        }
        CWSocketAddress& address = addresses.emplace_back();
        std::memcpy(&address.m_address, entry->ai_addr, entry->ai_addrlen);
        address.m_length = entry->ai_addrlen;
    }
    return addresses;
}

// A look-up that may outlive the caller who gave up waiting: whoever lets go last frees it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int result = 0;
    int error = 0;
    // Owned here; set by the look-up thread under the mutex and read by the caller only once done
    // is true.
    addrinfo* list = nullptr;

    ~Lookup() {
        if (list != nullptr) ::freeaddrinfo(list);
    }
};

}  // namespace

std::vector<CWSocketAddress> CWSocket::Resolve(const std::u16string& host, std::uint16_t port, int timeoutMs) {
    const std::string name = ToAnsi(host);
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* numeric = nullptr;
    if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &numeric) == 0) {
        auto addresses = Collect(numeric);
        ::freeaddrinfo(numeric);
        return addresses;
    }

    // getaddrinfo() has no time limit of its own (a dead DNS server holds it for as long as
    // resolv.conf says), so a bounded look-up runs beside the caller, who stops waiting in time.
    hints.ai_flags = AI_NUMERICSERV;
    auto lookup = std::make_shared<Lookup>();
    // Captures copies of name, service and hints and a share of lookup, so the thread touches
    // nothing of the caller's frame after the caller has given up.
    auto run = [lookup, name, service, hints] {
        addrinfo* list = nullptr;
        const int result = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
        // errno is saved before locking, since only the value left by getaddrinfo explains
        // EAI_SYSTEM.
        const int error = errno;
        std::lock_guard lock(lookup->mutex);
        lookup->result = result;
        lookup->error = error;
        lookup->list = list;
        lookup->done = true;
        lookup->finished.notify_all();
    };
    if (timeoutMs < 0) {
        // Without a limit the look-up runs on this thread, so done is already true below.
        run();
    } else {
        try {
            std::thread(run).detach();
        } catch (const std::system_error& e) {
            ThrowWSocketException(e.code().value(), Format(u"cannot start the look-up of \"%s\"", host));
        }
    }
    std::unique_lock lock(lookup->mutex);
    // A negative time-out becomes 0 ms: the inline run has finished, and the predicate is checked
    // before any wait.
    const auto limit = std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (!lookup->finished.wait_for(lock, limit, [&] { return lookup->done; })) {
        // The thread keeps running; its copy of lookup frees the result when it ends.
        ThrowWSocketException(ETIMEDOUT,
                              Format(u"the look-up of the host name \"%s\" took longer than %d ms", host, timeoutMs));
    }
    // EAI_SYSTEM and EAI_MEMORY carry an errno meaning; every other look-up failure counts as a
    // host that does not resolve.
    if (lookup->result == EAI_SYSTEM) ThrowWSocketException(lookup->error, Format(u"looking up \"%s\"", host));
    if (lookup->result == EAI_MEMORY) ThrowWSocketException(ENOMEM, Format(u"looking up \"%s\"", host));
    if (lookup->result != 0) {
        ThrowWSocketException(CWSocketException::kHostNotFound,
                              Format(u"\"%s\" (%s)", host, ::gai_strerror(lookup->result)));
    }
    auto addresses = Collect(lookup->list);
    if (addresses.empty()) {
        ThrowWSocketException(CWSocketException::kHostNotFound, Format(u"\"%s\" has no address", host));
    }
    return addresses;
}

void CWSocket::Connect(const std::u16string& host, std::uint16_t port) {
    ConnectAny(Resolve(host, port, -1), host, -1);
}

void CWSocket::Connect(const std::u16string& host, std::uint16_t port, std::uint32_t timeoutMs) {
    const auto start = Clock::now();
    const int limit = ClampMs(timeoutMs);
    const auto addresses = Resolve(host, port, limit);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The look-up's time comes off the total: 5000 ms with a 1200 ms look-up leaves 3800 ms; a
    // look-up that used it all leaves 0, and ConnectAny then fails before trying any address.
    ConnectAny(addresses, host, static_cast<int>(std::max<long long>(limit - spent, 0)));
}

void CWSocket::ConnectAny(const std::vector<CWSocketAddress>& addresses, const std::u16string& host, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::u16string tried;
    // ETIMEDOUT is reported only when time runs out before the first attempt; after a failed
    // attempt, that attempt's error is the one thrown.
    int lastError = addresses.empty() ? CWSocketException::kHostNotFound : ETIMEDOUT;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        int share = -1;
        if (timeoutMs >= 0) {
            const int left = MsUntil(deadline);
            if (left == 0) {
                tried += Format(u"%s%llu more not tried within the time-out", tried.empty() ? u"" : u", ",
                                static_cast<unsigned long long>(addresses.size() - i));
                break;
            }
            // The time left is split evenly over the addresses not yet tried: 3800 ms over 3 gives
            // 1266; if that attempt fails after 100 ms, the next gets 3700 / 2 = 1850. At least 1
            // ms, since 0 would make poll return at once.
            share = std::max(1, left / static_cast<int>(addresses.size() - i));
        }
        try {
            ConnectOne(addresses[i], share);
            return;
        } catch (const CWSocketException& e) {
            lastError = e.m_nError;
            std::u16string reason;
            CWSocketException::SystemMessage(e.m_nError, reason);
            tried += (tried.empty() ? u"" : u", ") + addresses[i].ToString() + u" (" + reason + u")";
        }
    }
    // Drops the socket of the last failed attempt; each attempt made its own through Create.
    Close();
    ThrowWSocketException(lastError,
                          Format(u"cannot connect to \"%s\"; tried %s", host, tried.empty() ? u"nothing" : tried));
}

void CWSocket::ConnectOne(const CWSocketAddress& address, int timeoutMs) {
    Create(SOCK_STREAM, 0, address.Family());
    const auto* generic = reinterpret_cast<const sockaddr*>(&address.m_address);
    if (timeoutMs < 0) {
        Connect(generic, address.m_length);
        return;
    }
    const int flags = ::fcntl(m_hSocket, F_GETFL);
    // Non-blocking only for the connect, so that it can be bounded by poll.
    if (flags < 0 || ::fcntl(m_hSocket, F_SETFL, flags | O_NONBLOCK) < 0) ThrowWSocketException();
    if (::connect(m_hSocket, generic, address.m_length) != 0) {
        // EINPROGRESS, and EINTR on a non-blocking socket, both mean the connection is still being
        // set up in the background.
        if (errno != EINPROGRESS && errno != EINTR) ThrowWSocketException();
        // Writability marks the end of the attempt, successful or not; SO_ERROR below tells which.
        if (PollOne(m_hSocket, POLLOUT, timeoutMs) == 0) ThrowWSocketException(ETIMEDOUT);
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) ThrowWSocketException();
        if (error != 0) ThrowWSocketException(error);
    }
    // Restores the original flags; SendRaw and ReceiveRaw ask for non-blocking behaviour per call
    // with MSG_DONTWAIT.
    if (::fcntl(m_hSocket, F_SETFL, flags) < 0) ThrowWSocketException();
}

int CWSocket::ReadWait(int timeoutMs) const {
    if (!m_readDeadline) return timeoutMs;
    const int left = MsUntil(*m_readDeadline);
    // A 30000 ms time-out with the deadline 5000 ms away waits 5000 ms; with no limit (-1) the
    // deadline alone bounds the wait; a passed deadline gives 0.
    return timeoutMs < 0 ? left : std::min(timeoutMs, left);
}

std::size_t CWSocket::SendRaw(const void* data, std::size_t length) {
    if (m_hSocket == kInvalidSocket) ThrowWSocketException(EBADF);
    const auto* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that has gone makes this fail with EPIPE instead of killing the process.
        const ssize_t n = ::send(m_hSocket, bytes + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        // A full send buffer leads to a wait for room; any other error ends the write.
        if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowWSocketException();
        // The time-out runs afresh only when the peer takes bytes.
        if (PollOne(m_hSocket, POLLOUT, m_timeoutMs) == 0) {
            ThrowWSocketException(ETIMEDOUT, Format(u"the peer took no data for %d ms", m_timeoutMs));
        }
    }
    return length;
}

std::size_t CWSocket::ReceiveRaw(void* buffer, std::size_t capacity) {
    if (m_hSocket == kInvalidSocket) ThrowWSocketException(EBADF);
    for (;;) {
        const ssize_t n = ::recv(m_hSocket, buffer, capacity, MSG_DONTWAIT);
        // Returns whatever one recv gives, however few bytes; 0 means the peer closed in order.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowWSocketException();
        // Only here does a read wait, bounded by both the time-out and the read deadline; after
        // readiness the loop reads again.
        if (PollOne(m_hSocket, POLLIN, ReadWait(m_timeoutMs)) == 0) {
            ThrowWSocketException(ETIMEDOUT, u"no data arrived within the time-out");
        }
    }
}

std::size_t CWSocket::Send(const void* data, std::size_t length) {
    if (!m_tls) return SendRaw(data, length);
    m_tls->Write(data, length);
    return length;
}

std::size_t CWSocket::Receive(void* buffer, std::size_t capacity) {
    return m_tls ? m_tls->Read(buffer, capacity) : ReceiveRaw(buffer, capacity);
}

bool CWSocket::IsReadable(std::uint32_t timeoutMs) {
    if (m_hSocket == kInvalidSocket) ThrowWSocketException(EBADF);  // poll would just wait
    // Bytes already decrypted inside the TLS session are invisible to poll on the socket, so they
    // are checked first.
    if (m_tls && m_tls->HasPending()) return true;
    // Any event counts: a hang-up or error shows itself in the Receive that follows.
    return PollOne(m_hSocket, POLLIN, ReadWait(ClampMs(timeoutMs))) != 0;
}

void CWSocket::SetTimeouts(std::uint32_t timeoutMs) { m_timeoutMs = ClampMs(timeoutMs); }

void CWSocket::StartTls(const std::u16string& host, const CWTlsOptions& options) {
    // The whole handshake, not each of its reads, has the time-out.
    const auto saved = m_readDeadline;
    if (m_timeoutMs >= 0) {
        const auto limit = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
        m_readDeadline = saved ? std::min(*saved, limit) : limit;
    }
    try {
        // The session's constructor runs the whole handshake, whose reads go through ReceiveRaw
        // and so through ReadWait and the deadline set above.
        m_tls = std::make_unique<CWTlsSession>(*this, host, options);
    } catch (...) {
        // The caller's deadline comes back on failure as on success, so the handshake limit never
        // outlives it.
        m_readDeadline = saved;
        throw;
    }
    m_readDeadline = saved;
}

void CWSocket::Close() noexcept {
    // TLS ends first, since its closing alert goes out over the socket closed below.
    if (m_tls) {
        m_tls->Shutdown();
        m_tls.reset();
    }
    if (m_hSocket != kInvalidSocket) {
        ::close(m_hSocket);
        m_hSocket = kInvalidSocket;
    }
}
