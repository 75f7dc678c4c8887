#pragma once
// A serial (COM) or parallel (LPT) port on a Linux device file.
//
// The port keeps the Windows communications interface that the server modules are written
// against: line settings in a DCB, read and write time-outs in a COMMTIMEOUTS, both with their
// Windows field names and meanings, line events as EV_ bits, BOOL results. Behind it are a
// device file, termios and poll.
//
// Names and paths: COMn and LPTn are the displayable names. Their device paths are /dev/ttyS{n-1}
// and /dev/lp{n-1}, unless a string value named after the displayable name under the key
// "SOFTWARE\\Korva\\Ostrel\\Ports" of the installation's settings maps it to another path (a USB
// adapter: COM3 = /dev/ttyUSB0). COM0 and LPT0 have no default path.
//
// Errors: a FALSE result leaves errno set to the reason, the stand-in for GetLastError.
//
// Overlapped mode (Open(TRUE)): there is no kernel-side asynchronous I/O for ttys, so nothing is
// ever pending. When the port was opened overlapped and the caller passes an OVERLAPPED record,
// Read, Write and WaitForCommEvent do not wait at all: Read takes the bytes that are there (maybe
// none), Write hands over what the driver accepts now (maybe part of the buffer),
// WaitForCommEvent reports the events that are present (maybe none, mask 0). The call returns
// TRUE and the record says how it ended. To wait, poll GetHandle() for POLLIN (received bytes) or
// POLLOUT (room to write), then call again. Without a record, or on a port opened without the
// flag, every call waits as COMMTIMEOUTS says and fills a given record too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Object.h"
#include "base/WinTypes.h"

// Line settings, field for field the Windows device-control block. On Linux:
// - BaudRate: the rates termios has a constant for (50 to 4000000); others are refused.
// - ByteSize 5 to 8; Parity NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY;
//   StopBits ONESTOPBIT, ONE5STOPBITS (only with 5 data bits), TWOSTOPBITS (not with 5).
// - fParity: check the parity of received bytes. fOutxCtsFlow or RTS_CONTROL_HANDSHAKE: RTS/CTS
//   flow control (both directions, as Linux has it). fOutX, fInX with XonChar, XoffChar: XON/XOFF.
// - fDtrControl and fRtsControl ENABLE/DISABLE set the lines where the driver has them.
// - Refused, because Linux has no such handshake: fOutxDsrFlow, fDsrSensitivity,
//   DTR_CONTROL_HANDSHAKE, RTS_CONTROL_TOGGLE.
// - Carried but without effect: fBinary, fTXContinueOnXoff, fErrorChar, fNull, fAbortOnError,
//   XonLim, XoffLim, ErrorChar, EofChar, EvtChar.
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 9600;
    DWORD fBinary : 1 = 1;
    DWORD fParity : 1 = 0;
    DWORD fOutxCtsFlow : 1 = 0;
    DWORD fOutxDsrFlow : 1 = 0;
    DWORD fDtrControl : 2 = 1;
    DWORD fDsrSensitivity : 1 = 0;
    DWORD fTXContinueOnXoff : 1 = 0;
    DWORD fOutX : 1 = 0;
    DWORD fInX : 1 = 0;
    DWORD fErrorChar : 1 = 0;
    DWORD fNull : 1 = 0;
    DWORD fRtsControl : 2 = 1;
    DWORD fAbortOnError : 1 = 0;
    DWORD fDummy2 : 17 = 0;
    WORD wReserved = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = 0;
    BYTE StopBits = 0;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    WORD wReserved1 = 0;
};

inline constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;
inline constexpr DWORD DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2,
                       RTS_CONTROL_TOGGLE = 3;

// Time-outs in milliseconds, with the Windows rules:
// - Read: the total time-out is ReadTotalTimeoutMultiplier × bytes asked + ReadTotalTimeoutConstant
//   (not used when both are 0); ReadIntervalTimeout, when not 0, ends the read once that long
//   passes between two bytes. All 0: a read waits until every byte asked for has come.
//   ReadIntervalTimeout MAXDWORD with both totals 0: return at once with what is there.
//   ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD with a constant between 0 and
//   MAXDWORD: return what is there, or wait up to the constant for the first byte and return it.
// - Write: total time-out WriteTotalTimeoutMultiplier × bytes + WriteTotalTimeoutConstant, not used
//   when both are 0.
// A time-out is not an error: the call returns TRUE with fewer bytes than asked.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

// How a Read, Write or WaitForCommEvent that was given this record ended.
struct OVERLAPPED {
    std::uintptr_t Internal = 0;      // errno of the call, 0 when it succeeded
    std::uintptr_t InternalHigh = 0;  // bytes moved (Read, Write); 0 for WaitForCommEvent
};

// Line events (the Windows EV_ values). A tty reports EV_RXCHAR while received bytes wait to be
// read and EV_TXEMPTY while nothing waits to be sent (both as states, so an event that came
// before the wait is not missed). EV_CTS, EV_DSR, EV_RLSD, EV_RING, EV_BREAK and EV_ERR (framing,
// overrun and parity errors) are reported where the driver counts them (serial UARTs and most USB
// adapters, not pseudo-terminals), for changes since the port was opened or the event was last
// reported. EV_RXFLAG, EV_PERR, EV_RX80FULL, EV_EVENT1 and EV_EVENT2 are accepted and never occur.
inline constexpr DWORD EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008,
                       EV_DSR = 0x0010, EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080,
                       EV_RING = 0x0100, EV_PERR = 0x0200, EV_RX80FULL = 0x0400, EV_EVENT1 = 0x0800,
                       EV_EVENT2 = 0x1000;

// Not copyable: the object owns the open device file.
class CqelComPort : public CObject {
public:
    enum PortType : int {
        PortCOM = 0,
        PortLPT = 1,
    };
    // The file descriptor of the open port.
    using Handle = int;
    static constexpr Handle kInvalidHandle = -1;

    explicit CqelComPort(PortType portType = PortCOM, DWORD portNumber = 1);
    CqelComPort(const CqelComPort&) = delete;
    CqelComPort& operator=(const CqelComPort&) = delete;
    ~CqelComPort() override;

    // Only while the port is closed; an open port keeps its type and number and FALSE is returned.
    BOOL SetPort(PortType portType, DWORD portNumber);
    // "COM3", "LPT1"; empty for any other port type.
    std::u16string GetDisplayablePortName() const;
    // The device file that Open opens: the mapped path, else the default one; empty when there is
    // none.
    std::u16string GetPortName() const;

    // Opens the device file for reading and writing, exclusively: the tty refuses further opens
    // (TIOCEXCL) and the file is locked (flock), so a second port or another program gets EBUSY.
    // A tty is set to raw 8-bit mode with the receiver on and modem control lines ignored.
    // `overlapped` 1 selects overlapped mode (see above); any other value does not. FALSE when the
    // port is already open (the open port stays), when there is no path (errno ENOENT) or when the
    // device cannot be opened; no message is shown.
    BOOL Open(int overlapped = 0);
    // FALSE when the port is closed. The port is closed afterwards whatever the system answered.
    BOOL Close();
    BOOL IsOpened() const { return m_handle != kInvalidHandle; }
    BOOL IsClosed() const { return m_handle == kInvalidHandle; }
    Handle GetHandle() const { return m_handle; }

    // Every operation below returns FALSE at once on a closed port.
    BOOL GetState(DCB& dcb) const;
    // A refused setting is shown through the host message service with the system's error text
    // and FALSE is returned; the port stays open with its settings unchanged.
    BOOL SetState(const DCB& dcb);
    BOOL GetTimeouts(COMMTIMEOUTS& timeouts) const;
    BOOL SetTimeouts(const COMMTIMEOUTS& timeouts);
    // Discards what waits in both directions.
    BOOL Purge();
    // Waits for one of the events in `eventMask` and writes the events that occurred into it.
    // FALSE with EINVAL when the mask holds unknown bits or no event this port can report (a wait
    // that could never end), FALSE with EIO when the line hangs up.
    BOOL WaitForCommEvent(DWORD& eventMask, OVERLAPPED* overlapped = nullptr);
    // `bytesRead`/`bytesWritten` may be null; they count the bytes moved even when FALSE is
    // returned. The time-outs of SetTimeouts apply. A line that hung up gives FALSE with EIO.
    BOOL Read(void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped = nullptr);
    BOOL Write(const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped = nullptr);

private:
    // Counters of line changes and errors: CTS, DSR, RLSD, RING, BREAK, ERR.
    using LineCounts = std::array<std::int64_t, 6>;

    bool NonBlocking(const OVERLAPPED* overlapped) const { return m_overlapped && overlapped != nullptr; }
    // Fills the count and the record, if given, and turns `ok` into the BOOL result.
    static BOOL Complete(bool ok, DWORD done, DWORD* count, OVERLAPPED* overlapped);
    bool ReadWithTimeouts(BYTE* buffer, DWORD bytesToRead, DWORD& done);
    bool WriteWithTimeouts(const BYTE* buffer, DWORD bytesToWrite, DWORD& done);
    bool SetEventMask(DWORD eventMask);
    bool PendingEvents(DWORD& events);
    std::optional<LineCounts> ReadLineCounts() const;
    // 0, or the errno value of the refusal.
    int ApplyState(const DCB& dcb);

    Handle m_handle = kInvalidHandle;
    PortType m_portType = PortCOM;
    DWORD m_portNumber = 1;
    // Kept here: the Linux tty has no place for them.
    bool m_overlapped = false;
    COMMTIMEOUTS m_timeouts;
    DWORD m_eventMask = 0;
    DWORD m_reportableEvents = 0;
    LineCounts m_lineCounts{};
};
