// Which Windows a plan, a finding or the check is for: x64 Windows (64),
// 32-bit x86 Windows (32, ARM64 too, which the launcher counts as 32-bit),
// or both.  The values are the numbers the command line and the reports use.
#pragma once

enum class WindowsBits { kBoth = 0, k32 = 32, k64 = 64 };

constexpr int Bits(WindowsBits windows) { return static_cast<int>(windows); }

constexpr WindowsBits WindowsOf(bool os64) { return os64 ? WindowsBits::k64 : WindowsBits::k32; }
