/*
 * Translates line settings between a Windows-style DCB and a Linux termios. TermiosFor checks a
 * DCB against what Linux can do and then rewrites only the speed, size, parity, stop-bit,
 * flow-control and XON/XOFF parts of a given termios. SameLineSettings compares exactly those
 * parts after the driver has applied them, and DcbFor reads them back into a DCB. Both speed
 * directions use the kBaudRates table.
 */
#include "devices/qelCommState.h"

#include <sys/ioctl.h>

namespace korva::devices {
namespace {

struct BaudRate {
    DWORD rate;
    speed_t code;
};
// Each accepted rate is paired with its termios constant. A rate not listed is refused by
// TermiosFor, and a code not listed reads back as 0.
constexpr BaudRate kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedCode(DWORD rate) {
    for (const auto& entry : kBaudRates)
        if (entry.rate == rate) return entry.code;
    return std::nullopt;
}

// 0 marks a code outside the table, such as B0, so DcbFor then yields BaudRate 0.
DWORD SpeedRate(speed_t code) {
    for (const auto& entry : kBaudRates)
        if (entry.code == code) return entry.rate;
    return 0;
}

}  // namespace

std::optional<termios> TermiosFor(const DCB& dcb, termios current) {
    const auto speed = SpeedCode(dcb.BaudRate);
    // All checks run before the termios is touched, so a refused DCB changes nothing; the ByteSize
    // range also keeps the kSizes index between 0 and 3.
    const bool badSize = dcb.ByteSize < 5 || dcb.ByteSize > 8;
    // One and a half stop bits need exactly 5 data bits, and two need 6 to 8, so ByteSize 5 with
    // TWOSTOPBITS is refused.
    const bool badStop = dcb.StopBits > TWOSTOPBITS || (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) ||
                         (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5);
    const bool noSuchHandshake = dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE ||
                                 dcb.fRtsControl == RTS_CONTROL_TOGGLE;
    if (!speed || badSize || dcb.Parity > SPACEPARITY || badStop || noSuchHandshake) return std::nullopt;

    termios t = current;
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // These bits are cleared first so that a setting inherited from current, such as CRTSCTS, does
    // not outlive a DCB that turns it off.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= kSizes[dcb.ByteSize - 5] | CLOCAL | CREAD;
    switch (dcb.Parity) {
        case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: t.c_cflag |= PARENB; break;
        // Mark and space use CMSPAR, with PARODD choosing mark; DcbFor decodes the same
        // combination back.
        case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    // With 5 data bits the UART sends one and a half stop bits for CSTOPB.
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(INPCK | IXON | IXOFF);
    if (dcb.fParity) t.c_iflag |= INPCK;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    return t;
}

bool SameLineSettings(const termios& wanted, const termios& now) {
    constexpr tcflag_t kLine = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    constexpr tcflag_t kInput = INPCK | IXON | IXOFF;
    return cfgetospeed(&now) == cfgetospeed(&wanted) && (now.c_cflag & kLine) == (wanted.c_cflag & kLine) &&
           (now.c_iflag & kInput) == (wanted.c_iflag & kInput);
}

DCB DcbFor(const termios& t, std::optional<int> modemLines) {
    DCB state;
    state.BaudRate = SpeedRate(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: state.ByteSize = 5; break;
        case CS6: state.ByteSize = 6; break;
        case CS7: state.ByteSize = 7; break;
        default: state.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB)) state.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR) state.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else state.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    // Without CSTOPB, StopBits keeps the default ONESTOPBIT; with it, 5 data bits map back to
    // ONE5STOPBITS, mirroring TermiosFor.
    if (t.c_cflag & CSTOPB) state.StopBits = state.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    state.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    state.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    state.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    state.XonChar = static_cast<char>(t.c_cc[VSTART]);
    state.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    // Without modem lines, every line counts as on, so DTR and RTS read as ENABLE.
    const auto lineOn = [&](int line) { return !modemLines || (*modemLines & line); };
    state.fDtrControl = lineOn(TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    // CRTSCTS is reported as both fOutxCtsFlow and RTS_CONTROL_HANDSHAKE, and the RTS line state
    // is then not consulted.
    if (t.c_cflag & CRTSCTS) {
        state.fOutxCtsFlow = 1;
        state.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else {
        state.fRtsControl = lineOn(TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    return state;
}

}  // namespace korva::devices
