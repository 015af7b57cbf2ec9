// Whether the launcher runs on 64-bit x64 Windows.
#pragma once

// True only when the native processor architecture is AMD64.  Asks the system
// afresh and writes its three trace lines at every call, in the scope the
// log has always called GetArch.
bool IsNativeAmd64();
