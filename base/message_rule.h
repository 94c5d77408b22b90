// Which message texts are safe to show: the launcher formats a message only when this says so,
// and the packaging tool refuses to write one that it would not format.
#pragma once

#include <cstddef>

namespace korvane {

inline constexpr std::size_t safeMessageFormat = static_cast<std::size_t>(-1);

// A message may hold "%%" and, when it takes an argument, at most one "%s". Returns the
// position of the first "%" that breaks the rule (one at the very end included), or
// safeMessageFormat.
std::size_t findUnsafePercent(const char* text, std::size_t length, bool takesArgument);

} // namespace korvane
