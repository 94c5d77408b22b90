// Where libraries loaded by name come from. Neither the current folder nor PATH may supply a
// library to this process: the launcher often runs as LocalSystem, started from folders and with
// an environment that less trusted accounts choose.
#pragma once

#include <windows.h>

namespace korvane {

// First thing in the process: the application's folder, System32 and the folders added below
// only (where Windows lacks SetDefaultDllDirectories, at least the current folder is taken off).
void restrictDllSearch();
// Adds a folder (ANSI code page) whose libraries the process may load by name.
void addDllSearchFolder(const char* folder);
// Loads a library by its full path; its own imports resolve from its folder first.
HMODULE loadLibraryFromFolder(const char* path);

} // namespace korvane
