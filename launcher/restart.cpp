#include "launcher/restart.h"

#include <cstring>

#include "base/settings_codec.h"

namespace korvane {

RestartDecision decideRestart(std::int32_t restartExitCode, int exitCode, bool asService, int restartsSoFar) {
    if (restartExitCode == 0 || exitCode != restartExitCode || asService) return RestartDecision::none;
    return restartsSoFar >= maxRestartsInARow ? RestartDecision::limitReached : RestartDecision::restart;
}

int readRestartCount(const char* value) {
    if (!value || *value < '0' || *value > '9') return 0;
    const std::int32_t count = readInteger(value);
    return count > 0 ? count : 0;
}

bool appendRestartCommand(TextBuffer* command, const char* program, const char* commandTail) {
    if (std::strchr(program, '"')) return false;
    appendText(command, "\"");
    appendText(command, program);
    appendText(command, "\"");
    if (commandTail && *commandTail) {
        appendText(command, " ");
        appendText(command, commandTail);
    }
    return true;
}

} // namespace korvane
