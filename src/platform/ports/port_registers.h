// SPDX-License-Identifier: GPL-2.0-or-later
// The registers of a standard PC printer port, numbered from the port base,
// and the lines behind the control register's bits.
#pragma once
#include <cstdint>

enum PortRegister { DataRegister = 0, StatusRegister = 1, ControlRegister = 2 };
constexpr int PortRegisterCount = 3;

// Control register bits, one a line.
constexpr uint8_t ControlStrobe = 0x01;
constexpr uint8_t ControlAutoFeed = 0x02;
constexpr uint8_t ControlInit = 0x04;
constexpr uint8_t ControlSelectIn = 0x08;
constexpr uint8_t ControlLines = ControlStrobe | ControlAutoFeed | ControlInit | ControlSelectIn;
// The port inverts these lines on their way to the connector: a set bit puts
// its line low. INIT goes out as written.
constexpr uint8_t ControlInverted = ControlStrobe | ControlAutoFeed | ControlSelectIn;
// The level the link leaves the control register at between operations
// (SELECT IN low, every clock released); a port is left there when closed.
constexpr uint8_t ControlResting = ControlSelectIn;

// The line levels on the connector for a control register value (a set bit
// is a high line).
constexpr uint8_t ControlLevels(uint8_t control) { return static_cast<uint8_t>(control ^ ControlInverted); }
