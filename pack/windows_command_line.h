// A command line for CreateProcess that a program built with the Microsoft C runtime (or the JDK's
// launchers) splits back into exactly the words given.
#pragma once

#include <string>
#include <vector>

namespace korvane::pack {

std::string windowsCommandLine(const std::vector<std::string>& words);

} // namespace korvane::pack
