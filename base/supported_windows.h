// The oldest Windows a launcher runs on. The launcher is compiled for it (_WIN32_WINNT, checked
// in winbase/dll_search_win.cpp), and korvane-pack inspect and the README name it. The functions
// the launcher imports came with Windows Vista and Server 2008; Windows 7 is the first system the
// launcher is built for and its manifest names.
#pragma once

namespace korvane {

inline constexpr unsigned oldestWindowsVersion = 0x0601; // major and minor version, as _WIN32_WINNT
inline constexpr char oldestWindowsVersionText[] = "6.1";
inline constexpr char oldestWindowsClient[] = "Windows 7";
inline constexpr char oldestWindowsServer[] = "Windows Server 2008 R2";

} // namespace korvane
