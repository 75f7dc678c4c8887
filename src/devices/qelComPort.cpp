/*
 * Gives a Windows-style serial port interface (DCB, COMMTIMEOUTS, comm events, OVERLAPPED results)
 * on top of a Linux file descriptor. SetPort chooses the port, and Open maps it to a device path,
 * locks it exclusively and puts a tty in raw mode. The descriptor stays non-blocking, and blocking
 * reads, writes and event waits are built from poll with deadlines taken from the stored
 * time-outs. Line settings go through the qelCommState conversions and are read back to confirm
 * them. Modem-line events are found by comparing driver interrupt counters with the m_lineCounts
 * baseline, sampled every few milliseconds because poll does not report them.
 */
#include "devices/qelComPort.h"

#include "devices/qelCommState.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "base/Format.h"
#include "base/SystemError.h"
#include "base/WideString.h"
#include "host/app/MessageService.h"
#include "platform/QelRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// SetEventMask refuses any mask with a bit outside this set.
constexpr DWORD kKnownEvents = 0x1FFF;
constexpr DWORD kTtyEvents = EV_RXCHAR | EV_TXEMPTY;
// In the order of CqelComPort::LineCounts.
constexpr std::array<DWORD, 6> kLineEvents = {EV_CTS, EV_DSR, EV_RLSD, EV_RING, EV_BREAK, EV_ERR};
// These become reportable only when Open can read the driver's interrupt counters.
constexpr DWORD kAllLineEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_BREAK | EV_ERR;
// A tty wakes no poll when its output drains or a modem line changes: those are sampled.
constexpr int kSampleMillis = 10;

Deadline After(std::uint64_t millis) { return Clock::now() + std::chrono::milliseconds(millis); }

// A missing deadline means no limit, so the other one wins; with both present, the sooner one
// wins.
Deadline Earlier(Deadline a, Deadline b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// poll's time-out for a deadline: -1 without one, else the milliseconds left, rounded up.
int PollTimeout(Deadline deadline) {
    if (!deadline) return -1;
    // Rounding up keeps a partial millisecond from becoming a zero-time poll: 2.4 ms left gives 3.
    // A deadline that has passed clamps to 0, so poll only checks and returns.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

// The returned events of one descriptor, 0 when the deadline passed, -1 on error (errno set).
int PollUntil(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int timeout = PollTimeout(deadline);
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0) return entry.revents;
        // EINTR is retried with a freshly computed time-out; any other error is returned as -1.
        if (ready < 0 && errno != EINTR) return -1;
        // A time-out that poll cut at INT_MAX, or EINTR: go on until the deadline really passed.
        if (ready == 0 && deadline && Clock::now() >= *deadline) return 0;
    }
}

// Any of these flags counts as a hang-up; callers try one more transfer before reporting EIO.
bool HungUp(int revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

// errno survives the clean-up.
void CloseKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// Sets or clears one modem line. Drivers without modem lines (pseudo-terminals) are left alone.
bool SetModemLine(int fd, int line, bool on) {
    // ENOTTY and EINVAL count as success, so a driver without modem lines does not fail SetState.
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

// Displayable port names mapped to device paths, as REG_SZ values named COM3, LPT1.
std::u16string PortsKeyPath() { return std::u16string(CQelRegistry::kDefaultKeyPath) + u"\\Ports"; }

}  // namespace

CqelComPort::CqelComPort(PortType portType, DWORD portNumber) { SetPort(portType, portNumber); }

CqelComPort::~CqelComPort() {
    if (IsOpened()) Close();
}

// Refused while open, so the port cannot change under an open descriptor.
BOOL CqelComPort::SetPort(PortType portType, DWORD portNumber) {
    if (IsOpened()) return FALSE;
    m_portType = portType;
    m_portNumber = portNumber;
    return TRUE;
}

std::u16string CqelComPort::GetDisplayablePortName() const {
    switch (m_portType) {
        // For example, PortCOM with number 3 gives "COM3".
        case PortCOM: return korva::base::Format(u"COM%u", m_portNumber);
        case PortLPT: return korva::base::Format(u"LPT%u", m_portNumber);
        default: return {};
    }
}

// A non-empty registry value named after the displayable name wins. Otherwise COM3 becomes
// /dev/ttyS2 and LPT1 becomes /dev/lp0, and number 0 with no registry value gives an empty path.
std::u16string CqelComPort::GetPortName() const {
    const std::u16string name = GetDisplayablePortName();
    if (name.empty()) return {};
    std::u16string mapped;
    if (CQelRegistry(TRUE, PortsKeyPath()).GetStringValue(name, mapped) && !mapped.empty()) return mapped;
    if (m_portNumber == 0) return {};
    return korva::base::Format(m_portType == PortCOM ? u"/dev/ttyS%u" : u"/dev/lp%u", m_portNumber - 1);
}

BOOL CqelComPort::Open(int overlapped) {
    const std::u16string path = GetPortName();
    if (path.empty()) {
        errno = ENOENT;
        return FALSE;
    }
    if (IsOpened()) {
        errno = EBUSY;
        return FALSE;
    }
    // Non-blocking from the start, so that opening a line without carrier does not hang; every
    // wait is a poll with the port's time-outs.
    const int fd = ::open(korva::base::ToUtf8(path).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FALSE;
    // The non-blocking lock makes a port already held elsewhere fail at once, reported as EBUSY.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
        CloseKeepingErrno(fd);
        return FALSE;
    }
    m_reportableEvents = 0;
    // A non-tty such as a printer device keeps m_reportableEvents at 0, so every WaitForCommEvent
    // on it fails with EINVAL.
    if (::isatty(fd)) {
        termios t{};
        if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
            CloseKeepingErrno(fd);
            return FALSE;
        }
        cfmakeraw(&t);
        // CLOCAL ignores the carrier line and CREAD enables the receiver; VMIN 1 and VTIME 0 keep
        // reads byte-driven, with all timing done by poll.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &t) != 0) {
            CloseKeepingErrno(fd);
            return FALSE;
        }
        m_reportableEvents = kTtyEvents;
    }
    m_handle = fd;
    m_overlapped = overlapped == 1;
    // All-zero time-outs make ReadWithTimeouts and WriteWithTimeouts wait with no deadline until
    // the whole count is transferred.
    m_timeouts = COMMTIMEOUTS{};
    m_eventMask = 0;
    if (m_reportableEvents != 0) {
        // The counters read now are the baseline, so the first wait reports only changes made
        // after Open.
        if (const auto counts = ReadLineCounts()) {
            m_lineCounts = *counts;
            m_reportableEvents |= kAllLineEvents;
        }
    }
    return TRUE;
}

// Returns FALSE for an already closed port. The handle is invalidated even when close fails, so a
// second Close is not attempted.
BOOL CqelComPort::Close() {
    if (IsClosed()) return FALSE;
    // The exclusive flag can outlive this descriptor (a pseudo-terminal's stays with its master).
    ::ioctl(m_handle, TIOCNXCL);
    const int result = ::close(m_handle);
    m_handle = kInvalidHandle;
    return result == 0 ? TRUE : FALSE;
}

BOOL CqelComPort::GetState(DCB& dcb) const {
    if (IsClosed()) return FALSE;
    termios t{};
    if (::tcgetattr(m_handle, &t) != 0) return FALSE;
    int lines = 0;
    const bool haveLines = ::ioctl(m_handle, TIOCMGET, &lines) == 0;
    // The modem lines are passed on only when TIOCMGET works, and are otherwise left out of the
    // conversion.
    dcb = korva::devices::DcbFor(t, haveLines ? std::optional<int>(lines) : std::nullopt);
    return TRUE;
}

BOOL CqelComPort::SetState(const DCB& dcb) {
    if (IsClosed()) return FALSE;
    const int error = ApplyState(dcb);
    if (error == 0) return TRUE;
    std::u16string reason = korva::base::SystemErrorText(error);
    if (reason.empty()) reason = korva::base::Format(u"error %d", error);
    korva::host::MessageService::Current()->ShowError(korva::base::Format(
        u"%s (%s): the line settings were refused: %s", GetDisplayablePortName(), GetPortName(), reason));
    // Set after ShowError, so the caller sees the refusal's error rather than anything the message
    // service left behind.
    errno = error;
    return FALSE;
}

// Returns an errno value instead of setting errno, so SetState can report it after the restore
// below has run.
int CqelComPort::ApplyState(const DCB& dcb) {
    termios before{};
    if (::tcgetattr(m_handle, &before) != 0) return errno;
    const auto wanted = korva::devices::TermiosFor(dcb, before);
    if (!wanted) return EINVAL;
    termios now{};
    if (::tcsetattr(m_handle, TCSANOW, &*wanted) != 0 || ::tcgetattr(m_handle, &now) != 0) return errno;
    int error = 0;
    // The driver may adjust a setting without an error, for example an unsupported speed; the
    // read-back comparison turns that into EINVAL.
    if (!korva::devices::SameLineSettings(*wanted, now)) {
        error = EINVAL;
    } else if (!SetModemLine(m_handle, TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE) ||
               (!(now.c_cflag & CRTSCTS) &&
                !SetModemLine(m_handle, TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE))) {
        error = errno;
    }
    // All or nothing: a refused setting leaves the line as it was.
    if (error != 0) ::tcsetattr(m_handle, TCSANOW, &before);
    return error;
}

BOOL CqelComPort::GetTimeouts(COMMTIMEOUTS& timeouts) const {
    if (IsClosed()) return FALSE;
    timeouts = m_timeouts;
    return TRUE;
}

BOOL CqelComPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    // Every combination has a meaning, so an open port takes any of them.
    if (IsClosed()) return FALSE;
    m_timeouts = timeouts;
    return TRUE;
}

BOOL CqelComPort::Purge() {
    if (IsClosed()) return FALSE;
    // Discards both the unread input and the unsent output.
    return ::tcflush(m_handle, TCIOFLUSH) == 0 ? TRUE : FALSE;
}

BOOL CqelComPort::Read(void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped) {
    if (IsClosed()) return FALSE;
    DWORD done = 0;
    bool ok;
    // Here a single read is made: EAGAIN counts as success with 0 bytes, while 0 bytes for a
    // non-empty request counts as a hang-up.
    if (NonBlocking(overlapped)) {
        const ssize_t n = ::read(m_handle, buffer, bytesToRead);
        if (n == 0 && bytesToRead > 0) errno = EIO;  // hang-up, as below
        ok = n > 0 || bytesToRead == 0 || (n < 0 && errno == EAGAIN);
        done = n > 0 ? static_cast<DWORD>(n) : 0;
    } else {
        ok = ReadWithTimeouts(static_cast<BYTE*>(buffer), bytesToRead, done);
    }
    return Complete(ok, done, bytesRead, overlapped);
}

BOOL CqelComPort::Write(const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped) {
    if (IsClosed()) return FALSE;
    DWORD done = 0;
    bool ok;
    if (NonBlocking(overlapped)) {
        const ssize_t n = ::write(m_handle, buffer, bytesToWrite);
        // A zero-byte write counts as success, unlike a zero-byte read.
        ok = n >= 0 || errno == EAGAIN;
        done = n > 0 ? static_cast<DWORD>(n) : 0;
    } else {
        ok = WriteWithTimeouts(static_cast<const BYTE*>(buffer), bytesToWrite, done);
    }
    return Complete(ok, done, bytesWritten, overlapped);
}

BOOL CqelComPort::Complete(bool ok, DWORD done, DWORD* count, OVERLAPPED* overlapped) {
    if (count) *count = done;
    // errno is read here, so on failure it must still hold the failing call's value.
    if (overlapped) *overlapped = OVERLAPPED{ok ? 0u : static_cast<std::uintptr_t>(errno), done};
    return ok ? TRUE : FALSE;
}

// Three modes follow the Windows rules. With interval MAXDWORD and zero totals, only bytes already
// buffered are returned. With interval and multiplier MAXDWORD and a constant between them, the
// call waits up to the constant for the first bytes. Otherwise the total deadline is multiplier
// times count plus constant: 10, 100 and 50 bytes give 600 ms.
bool CqelComPort::ReadWithTimeouts(BYTE* buffer, DWORD bytesToRead, DWORD& done) {
    const COMMTIMEOUTS& t = m_timeouts;
    const bool totalsUnused = t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD && totalsUnused;
    const bool firstByteOnly = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                               t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
    Deadline total;
    if (firstByteOnly) total = After(t.ReadTotalTimeoutConstant);
    else if (!totalsUnused)
        total = After(std::uint64_t{t.ReadTotalTimeoutMultiplier} * bytesToRead + t.ReadTotalTimeoutConstant);
    // The interval timer starts only after the first byte and is re-armed on each poll, so a gap
    // longer than the interval ends the read.
    const bool useInterval = !firstByteOnly && !returnAtOnce && t.ReadIntervalTimeout != 0;

    bool hungUp = false;
    while (done < bytesToRead) {
        const ssize_t n = ::read(m_handle, buffer + done, bytesToRead - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            if (firstByteOnly) break;
            continue;
        }
        if (n == 0) {
            // A raw, non-blocking tty reads nothing only after a hang-up.
            errno = EIO;
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return false;
        // Nothing there: with data already read, what is there is all this call returns.
        if (returnAtOnce || (firstByteOnly && done > 0)) break;
        // After a hang-up, one more read was allowed to drain buffered bytes; finding none ends
        // with EIO.
        if (hungUp) {
            errno = EIO;
            return false;
        }
        const Deadline wait = useInterval && done > 0 ? Earlier(total, After(t.ReadIntervalTimeout)) : total;
        const int revents = PollUntil(m_handle, POLLIN, wait);
        if (revents < 0) return false;
        // A time-out is success with a partial count, as on Windows; the caller learns the
        // shortfall from `done`.
        if (revents == 0) break;  // time-out
        hungUp = HungUp(revents);
    }
    return true;
}

bool CqelComPort::WriteWithTimeouts(const BYTE* buffer, DWORD bytesToWrite, DWORD& done) {
    const COMMTIMEOUTS& t = m_timeouts;
    Deadline total;
    // Writes have no interval time-out; with both totals zero there is no deadline at all.
    if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)
        total = After(std::uint64_t{t.WriteTotalTimeoutMultiplier} * bytesToWrite + t.WriteTotalTimeoutConstant);
    bool hungUp = false;
    while (done < bytesToWrite) {
        const ssize_t n = ::write(m_handle, buffer + done, bytesToWrite - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        // A zero-byte write falls through to poll, like EAGAIN.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (hungUp) {
            errno = EIO;
            return false;
        }
        const int revents = PollUntil(m_handle, POLLOUT, total);
        if (revents < 0) return false;
        if (revents == 0) break;  // time-out
        hungUp = HungUp(revents);
    }
    return true;
}

BOOL CqelComPort::WaitForCommEvent(DWORD& eventMask, OVERLAPPED* overlapped) {
    if (IsClosed()) return FALSE;
    // Any error in the mask fails before the mask is used; eventMask is overwritten only on
    // success.
    if (!SetEventMask(eventMask)) return FALSE;
    const auto finish = [&](bool ok, DWORD events) {
        if (ok) eventMask = events;
        return Complete(ok, 0, nullptr, overlapped);
    };
    // TXEMPTY and line changes wake no poll, so they are polled with a 10 ms deadline and
    // re-checked each round.
    const bool sampled = (m_eventMask & (EV_TXEMPTY | kAllLineEvents)) != 0;
    // Without EV_RXCHAR, poll waits on no events and wakes only on a hang-up, an error or the
    // sampling deadline.
    const short pollEvents = (m_eventMask & EV_RXCHAR) ? POLLIN : 0;
    bool hungUp = false;
    for (;;) {
        DWORD events = 0;
        if (!PendingEvents(events)) return finish(false, 0);
        // Non-blocking callers get the current events at once, even when none are pending.
        if (events != 0 || NonBlocking(overlapped)) return finish(true, events);
        if (hungUp) {
            errno = EIO;
            return finish(false, 0);
        }
        const int revents = PollUntil(m_handle, pollEvents, sampled ? After(kSampleMillis) : Deadline{});
        if (revents < 0) return finish(false, 0);
        hungUp = HungUp(revents);
    }
}

bool CqelComPort::SetEventMask(DWORD eventMask) {
    // Example: on a tty with counters, EV_RXCHAR|EV_CTS is kept whole; a mask made only of
    // unsupported known bits fails with EINVAL.
    if ((eventMask & ~kKnownEvents) != 0 || (eventMask & m_reportableEvents) == 0) {
        errno = EINVAL;
        return false;
    }
    m_eventMask = eventMask & m_reportableEvents;
    return true;
}

bool CqelComPort::PendingEvents(DWORD& events) {
    events = 0;
    int count = 0;
    if (m_eventMask & EV_RXCHAR) {
        if (::ioctl(m_handle, FIONREAD, &count) != 0) return false;
        if (count > 0) events |= EV_RXCHAR;
    }
    if (m_eventMask & EV_TXEMPTY) {
        if (::ioctl(m_handle, TIOCOUTQ, &count) != 0) return false;
        // TXEMPTY is a level, not an edge: it is reported on every check while the output queue is
        // empty.
        if (count == 0) events |= EV_TXEMPTY;
    }
    if (m_eventMask & kAllLineEvents) {
        const auto counts = ReadLineCounts();
        if (!counts) return false;
        for (std::size_t i = 0; i < kLineEvents.size(); ++i) {
            // The baseline moves only for watched events, so a change that happens while an event
            // is unwatched is reported by the next wait that watches it.
            if ((m_eventMask & kLineEvents[i]) && (*counts)[i] != m_lineCounts[i]) {
                events |= kLineEvents[i];
                m_lineCounts[i] = (*counts)[i];
            }
        }
    }
    return true;
}

std::optional<CqelComPort::LineCounts> CqelComPort::ReadLineCounts() const {
    serial_icounter_struct c{};
    if (::ioctl(m_handle, TIOCGICOUNT, &c) != 0) return std::nullopt;
    // EV_ERR's count is the sum of frame, overrun, parity and buffer-overrun errors, added in 64
    // bits so the sum cannot wrap.
    return LineCounts{c.cts, c.dsr, c.dcd, c.rng, c.brk,
                      std::int64_t{c.frame} + c.overrun + c.parity + c.buf_overrun};
}
