// inspect on any file, as `korvane-pack inspect` runs it: reading never fails any other way than
// with a one-line reason, and what it prints is terminal-safe text and strict JSON.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pack/inspect.h"
#include "pack/render.h"
#include "pack/render_testing.h"

using namespace korvane;
using namespace korvane::pack;

namespace {

[[noreturn]] void crash(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void checkReason(const std::string& error) {
    if (error.empty() || error.find('\n') != std::string::npos) crash("a refusal has no one-line reason", error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pe::Bytes file(data, data + size);
    std::string error, problem;
    if (const auto manifest = applicationManifest(file, &error)) {
        std::string shown = shownText(*manifest, true);
        for (std::size_t at; (at = shown.find_first_of("\t\r")) != std::string::npos;) shown.erase(at, 1);
        if (!isTerminalSafe(shown, &problem)) crash("inspect --manifest shows a control character", problem);
    } else {
        checkReason(error);
    }
    error.clear();
    const auto contents = inspectLauncher(file, &error);
    if (!contents) {
        checkReason(error);
        return 0;
    }
    if (!isTerminalSafe(renderText(*contents), &problem)) crash("inspect shows a control character", problem);
    const std::string json = renderJson(*contents);
    if (!isStrictJson(json, &problem)) crash("inspect --json is not JSON", problem + "\n" + json);
    return 0;
}
