#pragma once
// How the line settings of a DCB map onto a Linux termios, both ways. Used by CqelComPort.

#include <termios.h>

#include <optional>

#include "devices/qelComPort.h"

namespace korva::devices {

// The termios that `dcb` asks for, built on `current` (whose other flags are kept); empty when
// Linux cannot do what the DCB asks (see DCB).
std::optional<termios> TermiosFor(const DCB& dcb, termios current);

// The DCB that describes `t`. `modemLines` are the TIOCM_ bits of a driver that has modem lines;
// without them DTR and RTS count as on.
DCB DcbFor(const termios& t, std::optional<int> modemLines);

// Whether `now` holds the line settings of `wanted`: speed, data bits, parity, stop bits and
// flow control. A driver that cannot do a setting keeps another one, and tcsetattr still succeeds.
bool SameLineSettings(const termios& wanted, const termios& now);

}  // namespace korva::devices
