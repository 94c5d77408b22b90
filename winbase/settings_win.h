#pragma once

#include <windows.h>

#include "base/settings.h"

namespace korvane {

// One setting's text, of any length, from the string table of `module`, as a new heap text. Each
// setting has a string block of its own, which korvane-pack always writes: a block the table lacks
// altogether (a launcher made by an older or another tool) gives the setting's documented default.
char* loadStringSetting(HMODULE module, UINT id);

// Fills `settings` from the string table of `module`, applies the process priority, and lets
// the INI file (relative to the current folder) replace the two option texts.
void loadSettings(HMODULE module);

} // namespace korvane
