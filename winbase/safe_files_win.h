// Files and folders in places another account may have been first: nothing is read, written or
// deleted through a link or junction, and a privileged launch writes only into folders that nobody
// less trusted can change.
#pragma once

#include <windows.h>

#include <cstddef>

namespace korvane {

// The error set when a link, a junction or a folder stands where a plain file or folder must be.
inline constexpr DWORD errorNotPlain = ERROR_CANT_ACCESS_FILE;
// What that error means here, for a report's reason.
inline constexpr char notPlainReason[] =
    "a link, a junction or a folder stands at this path; it is never written, read or deleted through";

// CreateFileA that never follows a link: what it opens must be a plain file, else it is closed and
// INVALID_HANDLE_VALUE returned with errorNotPlain.
HANDLE openPlainFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// True when path is a folder itself, not a link or junction to one.
bool isPlainFolder(const char* path);

// Makes the folder unless it is there; false when it cannot be made: errorNotPlain when a link,
// a junction or a mount point stands there, ERROR_ALREADY_EXISTS when a file does.
bool makePlainFolder(const char* path);

// Deletes a plain file, read-only or not; never a link or what it leads to.
bool deletePlainFile(const char* path);

// Deletes a plain folder and everything in it, through plain folders only: a link or junction inside
// stays, with what it leads to, and so do the folders holding it. True when the folder is gone.
bool deletePlainTree(const char* path);

// True when the process runs as LocalSystem, LocalService or NetworkService.
bool runsAsServiceAccount();

// For a privileged launch: makes the folder with access for the system, the administrators and this
// account only, or checks that an existing one has such an owner and lets nobody else change it.
// False with `why` set to a reason for the user (or null: the system's last error says it).
bool makePrivateFolder(const char* path, const char** why);

} // namespace korvane

namespace korvane {

// A system library loaded from the system folder, never from the current folder or PATH.
HMODULE loadSystemLibrary(const char* name);

// A folder the shell names by its CSIDL number (CSIDL_APPDATA 0x1A, CSIDL_LOCAL_APPDATA 0x1C, ...);
// false when the system names none.
bool specialFolderPath(int csidl, char* out, std::size_t size);

// The account's own local application data folder (CSIDL_LOCAL_APPDATA, in its profile); false when
// the system names none.
bool localAppDataFolder(char* out, std::size_t size);

} // namespace korvane
