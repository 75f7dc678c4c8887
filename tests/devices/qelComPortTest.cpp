// The port on pseudo-terminal pairs: the installation's settings map COM7 to the terminal side,
// which the port opens; the test plays the device on the master side.

#include "devices/qelComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/WideString.h"
#include "host/app/MessageService.h"
#include "platform/QelRegistry.h"
#include "platform/SettingsHome.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RecordingMessages final : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override { texts.emplace_back(text); }
    std::vector<std::u16string> texts;
};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    int get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        int master = -1;
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0) << std::strerror(errno);
        ::close(slave);
        m_master = std::make_unique<Fd>(master);
        m_slavePath = korva::base::FromUtf8(name);
        ASSERT_TRUE(CQelRegistry(FALSE, u"SOFTWARE\\Korva\\Ostrel\\Ports").SetStringValue(u"COM7", m_slavePath));
        m_previousMessages = korva::host::MessageService::Install(m_messages);
    }
    void TearDown() override {
        korva::host::MessageService::Install(m_previousMessages);
    }

    int Master() const { return m_master->get(); }

    void DeviceSends(std::string_view bytes) const {
        ASSERT_EQ(::write(Master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the port sent, read from the master side until `count` bytes came or `patience` passed.
    std::string DeviceReceives(std::size_t count, std::chrono::milliseconds patience = 2s) const {
        std::string received;
        const auto deadline = Clock::now() + patience;
        while (received.size() < count && Clock::now() < deadline) {
            pollfd entry{Master(), POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(Master(), buffer, std::min(sizeof buffer, count - received.size()));
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        }
        return received;
    }
    // Bytes the device sent reach the terminal's input queue a moment later.
    static void AwaitInput(const CqelComPort& port, int count) {
        const auto deadline = Clock::now() + 2s;
        int queued = 0;
        while (Clock::now() < deadline) {
            ASSERT_EQ(::ioctl(port.GetHandle(), FIONREAD, &queued), 0);
            if (queued >= count) return;
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "only " << queued << " of " << count << " bytes arrived";
    }
    // The device sends `bytes` after `delay`, while the port waits.
    std::jthread DeviceSendsLater(std::string bytes, std::chrono::milliseconds delay) const {
        return std::jthread([this, bytes = std::move(bytes), delay] {
            std::this_thread::sleep_for(delay);
            ::write(Master(), bytes.data(), bytes.size());
        });
    }

    korva::test::SettingsHome m_home;
    std::unique_ptr<Fd> m_master;
    std::u16string m_slavePath;
    std::shared_ptr<RecordingMessages> m_messages = std::make_shared<RecordingMessages>();
    std::shared_ptr<korva::host::MessageService> m_previousMessages;
};

struct NameCase {
    const char* name;
    CqelComPort::PortType type;
    DWORD number;
    std::u16string displayable;
    std::u16string path;
};

TEST_F(ComPortTest, NamesAndPaths) {
    const NameCase cases[] = {
        {"COM1", CqelComPort::PortCOM, 1, u"COM1", u"/dev/ttyS0"},
        {"LPT2", CqelComPort::PortLPT, 2, u"LPT2", u"/dev/lp1"},
        {"COM12", CqelComPort::PortCOM, 12, u"COM12", u"/dev/ttyS11"},
        {"COM0 has no default path", CqelComPort::PortCOM, 0, u"COM0", u""},
        {"unknown type", static_cast<CqelComPort::PortType>(5), 1, u"", u""},
        {"mapped by the setting", CqelComPort::PortCOM, 7, u"COM7", m_slavePath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CqelComPort port(c.type, c.number);
        EXPECT_EQ(port.GetDisplayablePortName(), c.displayable);
        EXPECT_EQ(port.GetPortName(), c.path);
    }
    EXPECT_EQ(CqelComPort().GetDisplayablePortName(), u"COM1");
}

TEST_F(ComPortTest, OpenWithoutPathFailsWithoutTouchingTheSystem) {
    CqelComPort unknown(static_cast<CqelComPort::PortType>(5), 1);
    errno = 0;
    EXPECT_FALSE(unknown.Open());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(unknown.IsClosed());
    EXPECT_EQ(unknown.GetHandle(), CqelComPort::kInvalidHandle);
}

TEST_F(ComPortTest, OpenIsExclusiveUntilClosed) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open()) << std::strerror(errno);
    EXPECT_TRUE(port.IsOpened());
    const int handle = port.GetHandle();
    int exclusive = 0;
    ASSERT_EQ(::ioctl(handle, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // A second open of the same object keeps the first handle; a second port is refused.
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.GetHandle(), handle);
    CqelComPort second(CqelComPort::PortCOM, 7);
    errno = 0;
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(second.IsClosed());

    // Type and number are fixed while open.
    EXPECT_FALSE(port.SetPort(CqelComPort::PortLPT, 1));
    EXPECT_EQ(port.GetDisplayablePortName(), u"COM7");

    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.IsClosed());
    EXPECT_FALSE(port.Close());
    EXPECT_TRUE(port.SetPort(CqelComPort::PortLPT, 1));
    ASSERT_TRUE(second.Open());
    second.Close();

    // The terminal does not stay exclusive after the port let it go.
    Fd plain(::open(korva::base::ToUtf8(m_slavePath).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_GE(plain.get(), 0);
    ASSERT_EQ(::ioctl(plain.get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
}

TEST_F(ComPortTest, EveryOperationOfAClosedPortFails) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    DCB dcb;
    COMMTIMEOUTS timeouts;
    DWORD mask = EV_RXCHAR;
    char buffer[4] = {};
    DWORD count = 0;
    EXPECT_FALSE(port.GetState(dcb));
    EXPECT_FALSE(port.SetState(dcb));
    EXPECT_FALSE(port.GetTimeouts(timeouts));
    EXPECT_FALSE(port.SetTimeouts(timeouts));
    EXPECT_FALSE(port.Purge());
    EXPECT_FALSE(port.WaitForCommEvent(mask));
    EXPECT_FALSE(port.Read(buffer, 4, &count));
    EXPECT_FALSE(port.Write(buffer, 4, &count));
    EXPECT_EQ(mask, EV_RXCHAR);
    EXPECT_TRUE(m_messages->texts.empty());
}

struct LineCase {
    const char* name;
    DWORD baudRate;
    BYTE stopBits;
    speed_t speed;  // what the terminal must hold afterwards
    bool twoStopBits;
};

// A pseudo-terminal holds speed, stop bits and flow control (it always has 8 data bits and no
// parity; the mapping of those is tested without a terminal).
TEST_F(ComPortTest, LineSettingsAreAppliedAndReadBack) {
    const LineCase cases[] = {
        {"9600 1 stop bit", 9600, ONESTOPBIT, B9600, false},
        {"115200 2 stop bits", 115200, TWOSTOPBITS, B115200, true},
        {"1200 1 stop bit", 1200, ONESTOPBIT, B1200, false},
    };
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DCB dcb;
        ASSERT_TRUE(port.GetState(dcb));
        dcb.BaudRate = c.baudRate;
        dcb.StopBits = c.stopBits;
        ASSERT_TRUE(port.SetState(dcb));

        DCB back;
        ASSERT_TRUE(port.GetState(back));
        EXPECT_EQ(back.BaudRate, c.baudRate);
        EXPECT_EQ(back.ByteSize, 8);
        EXPECT_EQ(back.Parity, NOPARITY);
        EXPECT_EQ(back.StopBits, c.stopBits);

        // The terminal itself, seen from the device side.
        termios t{};
        ASSERT_EQ(::tcgetattr(Master(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    }

    DCB flow;
    ASSERT_TRUE(port.GetState(flow));
    flow.fOutX = 1;
    flow.fInX = 1;
    flow.XonChar = 0x01;
    flow.XoffChar = 0x02;
    flow.fOutxCtsFlow = 1;
    flow.fRtsControl = RTS_CONTROL_HANDSHAKE;
    flow.fParity = 1;
    ASSERT_TRUE(port.SetState(flow));
    DCB back;
    ASSERT_TRUE(port.GetState(back));
    EXPECT_TRUE(back.fOutX && back.fInX && back.fOutxCtsFlow && back.fParity);
    EXPECT_EQ(back.fRtsControl, RTS_CONTROL_HANDSHAKE);
    EXPECT_EQ(back.XonChar, 0x01);
    EXPECT_EQ(back.XoffChar, 0x02);
    termios t{};
    ASSERT_EQ(::tcgetattr(Master(), &t), 0);
    EXPECT_EQ(t.c_cflag & CRTSCTS, CRTSCTS);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), IXON | IXOFF | INPCK);
    EXPECT_TRUE(m_messages->texts.empty());
}

// Refused by the port (no such rate, no such handshake) or by the driver (a pseudo-terminal keeps
// 8 data bits whatever it is told): shown, FALSE, and the line stays as it was.
TEST_F(ComPortTest, RefusedLineSettingsAreShownAndChangeNothing) {
    struct Refusal {
        const char* name;
        void (*change)(DCB&);
    };
    const Refusal cases[] = {
        {"rate without a termios constant", [](DCB& d) { d.BaudRate = 12345; }},
        {"DSR flow control", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"7 data bits on a pseudo-terminal", [](DCB& d) { d.ByteSize = 7; d.BaudRate = 300; }},
    };
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    DCB before;
    ASSERT_TRUE(port.GetState(before));
    before.BaudRate = 38400;
    ASSERT_TRUE(port.SetState(before));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages->texts.clear();
        DCB dcb = before;
        c.change(dcb);
        errno = 0;
        EXPECT_FALSE(port.SetState(dcb));
        EXPECT_EQ(errno, EINVAL);
        ASSERT_EQ(m_messages->texts.size(), 1u);
        EXPECT_EQ(m_messages->texts[0], u"COM7 (" + m_slavePath + u"): the line settings were refused: Invalid argument");
        EXPECT_TRUE(port.IsOpened());
        DCB after;
        ASSERT_TRUE(port.GetState(after));
        EXPECT_EQ(after.BaudRate, 38400u);
        EXPECT_EQ(after.ByteSize, 8);
    }
}

TEST_F(ComPortTest, TimeoutsAreKeptPerOpenPort) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    COMMTIMEOUTS timeouts;
    ASSERT_TRUE(port.GetTimeouts(timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    const COMMTIMEOUTS set{10, 20, 30, 40, 50};
    ASSERT_TRUE(port.SetTimeouts(set));
    ASSERT_TRUE(port.GetTimeouts(timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 10u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 20u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 30u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 40u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 50u);
}

// Raw 8-bit both ways: no line-ending translation, no echo, no signal or flow-control characters.
TEST_F(ComPortTest, BytesTravelUnchangedBothWays) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    const std::string toDevice("line\n\r\x00\x03\x11\x13\xff", 11);
    DWORD written = 0;
    ASSERT_TRUE(port.Write(toDevice.data(), static_cast<DWORD>(toDevice.size()), &written));
    EXPECT_EQ(written, toDevice.size());
    EXPECT_EQ(DeviceReceives(toDevice.size()), toDevice);

    const std::string fromDevice("\r\n\x04\x1a\x7f\x00\x80", 7);
    DeviceSends(fromDevice);
    std::string buffer(fromDevice.size(), '\0');
    DWORD read = 0;
    ASSERT_TRUE(port.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &read));
    EXPECT_EQ(read, fromDevice.size());
    EXPECT_EQ(buffer, fromDevice);
    // Nothing came back as an echo.
    EXPECT_EQ(DeviceReceives(1, 100ms), "");
}

struct ReadCase {
    const char* name;
    COMMTIMEOUTS timeouts;
    std::string waiting;  // already there when the read starts
    std::string later;    // sent 100 ms after the read started
    DWORD ask;
    std::string expected;
    std::chrono::milliseconds atLeast;  // the read must not end earlier
    std::chrono::milliseconds atMost;   // nor later than this plus kReadSlack
};

// What a busy machine may add to a read's expected end: wide enough never to fail by chance,
// narrow enough to catch a time-out that is ignored or counted in the wrong unit.
constexpr std::chrono::milliseconds kReadSlack = 1000ms;

TEST_F(ComPortTest, ReadTimeoutsFollowTheWindowsRules) {
    const ReadCase cases[] = {
        {"no time-outs wait for every byte", {0, 0, 0, 0, 0}, "abc", "def", 6, "abcdef", 50ms, 100ms},
        {"interval MAXDWORD returns what is there", {MAXDWORD, 0, 0, 0, 0}, "ab", "", 5, "ab", 0ms, 0ms},
        {"interval MAXDWORD with nothing there", {MAXDWORD, 0, 0, 0, 0}, "", "", 5, "", 0ms, 0ms},
        {"total constant ends the wait", {0, 0, 150, 0, 0}, "a", "", 4, "a", 150ms, 150ms},
        {"total multiplier counts per byte", {0, 40, 0, 0, 0}, "a", "", 4, "a", 160ms, 160ms},
        {"interval ends a read after the first bytes", {50, 0, 0, 0, 0}, "ab", "", 10, "ab", 50ms, 50ms},
        // The interval runs between bytes: before the first one it does not run at all.
        {"interval alone waits for the first byte", {50, 0, 0, 0, 0}, "", "ab", 10, "ab", 100ms, 150ms},
        {"first byte only: returns what is there", {MAXDWORD, MAXDWORD, 1000, 0, 0}, "ab", "", 5, "ab", 0ms, 0ms},
        {"first byte only: waits for it", {MAXDWORD, MAXDWORD, 5000, 0, 0}, "", "xy", 5, "xy", 50ms, 100ms},
        {"first byte only: times out", {MAXDWORD, MAXDWORD, 150, 0, 0}, "", "", 5, "", 150ms, 150ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqelComPort port(CqelComPort::PortCOM, 7);
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(port.Purge());
        ASSERT_TRUE(port.SetTimeouts(c.timeouts));
        if (!c.waiting.empty()) {
            DeviceSends(c.waiting);
            AwaitInput(port, static_cast<int>(c.waiting.size()));
        }
        std::jthread sender;
        // "xy" must arrive as one piece for the first-byte case: it is sent in one write.
        if (!c.later.empty()) sender = DeviceSendsLater(c.later, 100ms);
        std::string buffer(c.ask, '\0');
        DWORD read = 0;
        const auto start = Clock::now();
        ASSERT_TRUE(port.Read(buffer.data(), c.ask, &read));
        const auto elapsed = Clock::now() - start;
        sender = {};
        buffer.resize(read);
        EXPECT_EQ(buffer, c.expected);
        EXPECT_GE(elapsed, c.atLeast);
        EXPECT_LE(elapsed, c.atMost + kReadSlack);
        port.Close();
    }
}

TEST_F(ComPortTest, WriteTimeoutEndsAWriteTheDeviceDoesNotTake) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    // The device reads nothing, so the terminal's buffers fill up.
    ASSERT_TRUE(port.SetTimeouts({0, 0, 0, 0, 100}));
    const std::string big(4 << 20, 'x');
    DWORD written = 0;
    const auto start = Clock::now();
    ASSERT_TRUE(port.Write(big.data(), static_cast<DWORD>(big.size()), &written));
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
}

TEST_F(ComPortTest, PurgeDropsWhatWaitsToBeRead) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.SetTimeouts({MAXDWORD, 0, 0, 0, 0}));
    DeviceSends("stale");
    AwaitInput(port, 5);
    ASSERT_TRUE(port.Purge());
    DeviceSends("new");
    AwaitInput(port, 3);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(port.Read(buffer, sizeof buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "new");
}

TEST_F(ComPortTest, WaitForCommEventReportsWhatHappened) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());

    // A byte that comes while the port waits.
    {
        auto sender = DeviceSendsLater("z", 50ms);
        DWORD mask = EV_RXCHAR | EV_CTS | EV_ERR;
        ASSERT_TRUE(port.WaitForCommEvent(mask));
        EXPECT_EQ(mask, EV_RXCHAR);
    }
    // A byte that came before the wait is not missed.
    DWORD mask = EV_RXCHAR;
    ASSERT_TRUE(port.WaitForCommEvent(mask));
    EXPECT_EQ(mask, EV_RXCHAR);
    ASSERT_TRUE(port.Purge());

    // Nothing waits to be sent.
    mask = EV_TXEMPTY | EV_RXCHAR;
    ASSERT_TRUE(port.WaitForCommEvent(mask));
    EXPECT_EQ(mask, EV_TXEMPTY);

    // A pseudo-terminal counts no line changes: a wait for them alone could never end.
    for (const DWORD refused : {EV_CTS | EV_DSR, DWORD{0}, DWORD{0x8000} | EV_RXCHAR}) {
        SCOPED_TRACE(refused);
        mask = refused;
        errno = 0;
        EXPECT_FALSE(port.WaitForCommEvent(mask));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(mask, refused);
    }
}

TEST_F(ComPortTest, HangUpEndsReadsAndWaits) {
    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open());
    m_master->Reset();
    char buffer[4];
    DWORD read = 7;
    errno = 0;
    EXPECT_FALSE(port.Read(buffer, sizeof buffer, &read));  // no time-outs: it would wait forever
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(read, 0u);
    DWORD mask = EV_RXCHAR;
    errno = 0;
    EXPECT_FALSE(port.WaitForCommEvent(mask));
    EXPECT_EQ(errno, EIO);
}

// Only 1 selects overlapped mode; there a call with a record never waits.
TEST_F(ComPortTest, OverlappedCallsWithARecordNeverWait) {
    for (const int flag : {2, 1}) {
        SCOPED_TRACE(flag);
        CqelComPort port(CqelComPort::PortCOM, 7);
        ASSERT_TRUE(port.Open(flag));
        ASSERT_TRUE(port.Purge());
        DeviceSends("abc");
        AwaitInput(port, 3);
        auto sender = DeviceSendsLater("def", 100ms);
        char buffer[6] = {};
        DWORD read = 0;
        OVERLAPPED record{99, 99};
        ASSERT_TRUE(port.Read(buffer, sizeof buffer, &read, &record));
        EXPECT_EQ(std::string(buffer, read), flag == 1 ? "abc" : "abcdef");
        EXPECT_EQ(record.Internal, 0u);
        EXPECT_EQ(record.InternalHigh, read);
    }

    CqelComPort port(CqelComPort::PortCOM, 7);
    ASSERT_TRUE(port.Open(1));
    ASSERT_TRUE(port.Purge());
    DWORD mask = EV_RXCHAR;
    OVERLAPPED record;
    ASSERT_TRUE(port.WaitForCommEvent(mask, &record));
    EXPECT_EQ(mask, 0u);
    char buffer[4];
    DWORD read = 9;
    ASSERT_TRUE(port.Read(buffer, sizeof buffer, &read, &record));
    EXPECT_EQ(read, 0u);
    // Without a record the call does the full work even in overlapped mode.
    auto sender = DeviceSendsLater("q", 50ms);
    mask = EV_RXCHAR;
    ASSERT_TRUE(port.WaitForCommEvent(mask));
    EXPECT_EQ(mask, EV_RXCHAR);
}

}  // namespace
