// Runtime homes as installers and people write them down: in registry values and in JAVA_HOME.
#pragma once

#include <cstddef>

namespace korvane {

// Cuts the final backslashes or slashes that installers write after a home ("C:\jdk\"); a drive's
// root ("C:\") keeps its own.
void trimHome(char* home);

// JAVA_HOME as people set it: double quotes anywhere (no Windows path holds one, so they can only
// be quoting), blanks and tabs around it, and final separators are removed.
void cleanJavaHome(char* home);

// The length of home without its last part when that part is "bin" in any case (a JAVA_HOME
// that names the runtime's bin folder by mistake); 0 otherwise.
std::size_t binFolderParent(const char* home);

} // namespace korvane
