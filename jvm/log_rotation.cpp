#include "jvm/log_rotation.h"

#include <cstring>

#include "base/text_format.h"

namespace korvane {

LogRotationPlan planLogRotation(int kept, bool (*present)(void* context, int generation), void* context) {
    LogRotationPlan plan;
    if (kept > mostLogFilesKept) kept = mostLogFilesKept;
    if (kept <= 0 || !present(context, 0)) return plan;
    int top = 1;
    while (top <= kept && present(context, top)) ++top;
    if (top > kept) {
        top = kept;
        plan.steps[plan.count++] = {LogRotationStep::Kind::remove, kept, 0};
    }
    for (int from = top - 1; from >= 0; --from)
        plan.steps[plan.count++] = {LogRotationStep::Kind::rename, from, from + 1};
    return plan;
}

bool logGenerationName(const char* log, int generation, char* out, std::size_t size) {
    char suffix[16] = "";
    if (generation != 0) formatText(suffix, sizeof suffix, ".%d", generation);
    const std::size_t length = std::strlen(log), suffixLength = std::strlen(suffix);
    if (length + suffixLength >= size) return false;
    std::memcpy(out, log, length);
    std::memcpy(out + length, suffix, suffixLength + 1);
    return true;
}

bool sameLogPath(const char* first, const char* second) {
    auto folded = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (;; ++first, ++second) {
        if (folded(static_cast<unsigned char>(*first)) != folded(static_cast<unsigned char>(*second))) return false;
        if (*first == '\0') return true;
    }
}

} // namespace korvane
