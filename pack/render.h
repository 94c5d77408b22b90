// What inspect shows: the contents of a launcher as text for people or as JSON.
#pragma once

#include <string>

#include "pack/inspect.h"

namespace korvane::pack {

std::string renderText(const LauncherContents& contents);
std::string renderJson(const LauncherContents& contents);

} // namespace korvane::pack
