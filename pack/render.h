// What inspect shows: the contents of a launcher as text for people or as JSON.
#pragma once

#include <string>
#include <string_view>

#include "pack/inspect.h"

namespace korvane::pack {

std::string renderText(const LauncherContents& contents);
std::string renderJson(const LauncherContents& contents);

// A text read from a file, as it may be written to a terminal: control characters (C0, DEL, C1),
// the characters that reorder or break lines (bidirectional controls, U+2028, U+2029) and bytes
// that are not UTF-8 are shown as escapes (\n, \x1b, \u009b, \xff), so the text cannot move the
// cursor, recolour the screen or forge a line. With lineBreaks, line feeds, tabs and the CR of a
// CR LF stay as they are (a manifest's lines).
std::string shownText(std::string_view text, bool lineBreaks = false);
// The same text as a JSON string, quotes included: always valid JSON, the same characters
// escaped; a byte that is not UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

} // namespace korvane::pack
