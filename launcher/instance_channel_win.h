// The running instance's channel (forwardToRunningInstance): a second start hands it its folder
// and arguments, and the running instance calls instanceMethod and comes forward.
#pragma once

namespace korvane {

// In the instance that holds the mutex: makes the channel, so that second starts can reach it
// from now on. False (traced) when it cannot be made; the launch goes on without it.
bool openInstanceChannel();
// Once the JVM runs: a thread serves the second starts one at a time, in the order they came.
void startInstanceListener();
// Before the mutex is let go: no start is served any more, and the channel goes with its thread.
void closeInstanceChannel();

// In a second start: hands the folder and arguments over, within 10 s. True when the running
// instance took them; false when it could not be reached (an older build has no channel).
bool forwardToRunningInstance();

} // namespace korvane
