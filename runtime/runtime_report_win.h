// "Runtime not found" with its reasons: runtimeNotFoundMessage, with the runtimes discovery looked
// at and its verdict on each (or the places it searched) as details, and how to get a trace.
#pragma once

namespace korvane {

void reportRuntimeNotFound();

} // namespace korvane
