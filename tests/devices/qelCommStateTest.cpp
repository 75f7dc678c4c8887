/*
 * Tests the conversion between DCB serial settings and Linux termios in both directions.
 * TermiosFor maps a DCB onto a base termios and returns an empty optional for settings Linux
 * cannot express. DcbFor reads a termios and an optional set of modem-line bits back into a DCB.
 * Every case starts from the raw termios that Raw builds, so only the fields the mapping itself
 * sets are under test.
 */
#include "devices/qelCommState.h"

#include <sys/ioctl.h>

#include <gtest/gtest.h>

namespace {

using korva::devices::DcbFor;
using korva::devices::TermiosFor;

// Zero-initialised before cfmakeraw, so fields that cfmakeraw leaves alone still have defined
// values.
termios Raw() {
    termios t{};
    cfmakeraw(&t);
    return t;
}

// One framing row: the DCB data bits, parity and stop bits, with the c_cflag bits expected for
// them.
struct FrameCase {
    const char* name;
    BYTE byteSize;
    BYTE parity;
    BYTE stopBits;
    tcflag_t cflags;  // of CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
};

// For "5M1.5", mark parity becomes PARENB|PARODD|CMSPAR and 1.5 stop bits becomes CSTOPB, the bit
// that "7E2" uses for two stop bits. DcbFor is expected to read CSTOPB as ONE5STOPBITS with CS5
// and as TWOSTOPBITS otherwise.
TEST(qelCommState, DataBitsParityAndStopBitsMapBothWays) {
    const FrameCase cases[] = {
        {"8N1", 8, NOPARITY, ONESTOPBIT, CS8},
        {"7E2", 7, EVENPARITY, TWOSTOPBITS, CS7 | PARENB | CSTOPB},
        {"8O1", 8, ODDPARITY, ONESTOPBIT, CS8 | PARENB | PARODD},
        {"5M1.5", 5, MARKPARITY, ONE5STOPBITS, CS5 | PARENB | PARODD | CMSPAR | CSTOPB},
        {"6S1", 6, SPACEPARITY, ONESTOPBIT, CS6 | PARENB | CMSPAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DCB dcb;
        dcb.BaudRate = 57600;
        dcb.ByteSize = c.byteSize;
        dcb.Parity = c.parity;
        dcb.StopBits = c.stopBits;
        const auto t = TermiosFor(dcb, Raw());
        ASSERT_TRUE(t);
        // The mask keeps only the framing bits, so other c_cflag bits do not affect the
        // comparison.
        EXPECT_EQ(t->c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.cflags);
        // Every case expects the receiver enabled and the modem status lines ignored.
        EXPECT_EQ(t->c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
        EXPECT_EQ(cfgetospeed(&*t), B57600);
        EXPECT_EQ(cfgetispeed(&*t), B57600);

        // No modem-line bits are passed; only the framing and the rate are compared here.
        const DCB back = DcbFor(*t, std::nullopt);
        EXPECT_EQ(back.BaudRate, 57600u);
        EXPECT_EQ(back.ByteSize, c.byteSize);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stopBits);
    }
}

// Each case changes one field of a default DCB, so the other defaults must be accepted. For
// example, "1.5 stop bits with 8 data bits" relies on the default byte size being 8.
TEST(qelCommState, WhatLinuxCannotDoIsRefused) {
    struct Refusal {
        const char* name;
        void (*change)(DCB&);
    };
    const Refusal cases[] = {
        {"rate without a termios constant", [](DCB& d) { d.BaudRate = 12345; }},
        {"rate 0", [](DCB& d) { d.BaudRate = 0; }},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
        {"parity 5", [](DCB& d) { d.Parity = 5; }},
        {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
        {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"2 stop bits with 5 data bits", [](DCB& d) { d.ByteSize = 5; d.StopBits = TWOSTOPBITS; }},
        {"DSR flow control", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DCB dcb;
        c.change(dcb);
        EXPECT_FALSE(TermiosFor(dcb, Raw()));
    }
}

// CTS output flow alone maps to CRTSCTS, and fInX maps to IXOFF only, without IXON.
TEST(qelCommState, FlowControlAndModemLines) {
    DCB dcb;
    dcb.fOutxCtsFlow = 1;  // CTS alone still needs RTS/CTS on Linux
    dcb.fInX = 1;
    dcb.XonChar = 'Q';
    dcb.XoffChar = 'S';
    const auto t = TermiosFor(dcb, Raw());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->c_cflag & CRTSCTS, CRTSCTS);
    EXPECT_EQ(t->c_iflag & (IXON | IXOFF), IXOFF);
    EXPECT_EQ(t->c_cc[VSTART], 'Q');
    EXPECT_EQ(t->c_cc[VSTOP], 'S');

    // With the modem bits 0 and CRTSCTS set, RTS reads as handshake, and DTR reads as disabled
    // because its bit is absent.
    const DCB back = DcbFor(*t, 0);
    EXPECT_EQ(back.fRtsControl, RTS_CONTROL_HANDSHAKE);
    EXPECT_EQ(back.fDtrControl, DTR_CONTROL_DISABLE);  // the driver reports DTR low
    // Without CRTSCTS, the RTS control follows the TIOCM_RTS bit. With no modem bits known, DTR
    // reads as enabled.
    EXPECT_EQ(DcbFor(Raw(), TIOCM_RTS).fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(DcbFor(Raw(), 0).fRtsControl, RTS_CONTROL_DISABLE);
    EXPECT_EQ(DcbFor(Raw(), std::nullopt).fDtrControl, DTR_CONTROL_ENABLE);
}

}  // namespace
