// What inspect prints for a launcher whose every text is hostile: the text form shows nothing a
// terminal acts on and has the lines of a launcher with plain texts; the JSON form is strict JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/settings_table.h"
#include "pack/render.h"
#include "pack/render_testing.h"

using namespace korvane;
using namespace korvane::pack;

namespace {

[[noreturn]] void crash(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// Fills contents from the fuzz bytes; `text` gives every string, so the same layout can be
// rendered again with plain texts.
template <typename Text>
LauncherContents contentsFrom(FuzzedDataProvider& in, Text text) {
    LauncherContents c;
    c.machine = text();
    c.consoleProgram = in.ConsumeBool();
    c.signature = in.ConsumeBool();
    for (const SettingInfo& info : settingTable) c.settings.emplace_back(info.id, text());
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        c.archives.push_back({text(), in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint64_t>()});
    }
    if (in.ConsumeBool()) c.archiveProblem = text();
    c.mainJar = text();
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) c.fromManifest.push_back({text(), text(), text(), in.ConsumeBool()});
    if (in.ConsumeBool()) c.splashSize = std::make_pair(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
    c.icon = in.ConsumeBool();
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) c.version.emplace_back(text(), text());
    if (in.ConsumeBool()) c.manifest = ManifestFacts{text(), text(), text(), text()};
    if (in.ConsumeBool()) {
        RuntimeContents r;
        r.machine = text(), r.javaVersion = text(), r.vendor = text(), r.modules = text(), r.digest = text();
        r.fileCount = in.ConsumeIntegral<std::uint32_t>();
        r.packedSize = in.ConsumeIntegral<std::uint64_t>();
        r.unpackedSize = in.ConsumeIntegral<std::uint64_t>();
        if (in.ConsumeBool()) r.problem = text();
        c.runtime = r;
    }
    return c;
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider hostile(data, size);
    // The plain run consumes the same numbers but gives "x" for every text; a text that is empty
    // in the hostile run is empty there too, since empty values are shown as "(empty)".
    std::vector<bool> empty;
    const LauncherContents crafted = contentsFrom(hostile, [&] {
        std::string text = hostile.ConsumeRandomLengthString(64);
        empty.push_back(text.empty());
        return text;
    });
    std::size_t next = 0;
    FuzzedDataProvider replay(data, size);
    const LauncherContents same = contentsFrom(replay, [&] {
        (void)replay.ConsumeRandomLengthString(64);
        return empty[next++] ? std::string() : std::string("x");
    });

    const std::string text = renderText(crafted);
    std::string problem;
    if (!isTerminalSafe(text, &problem)) crash("the text form shows a control character", problem);
    if (lines(text) != lines(renderText(same))) crash("a text read from the launcher made a line of its own", text);
    const std::string json = renderJson(crafted);
    if (!isStrictJson(json, &problem)) crash("the JSON form is not JSON", problem + "\n" + json);

    // The whole input as one text, as inspect --manifest shows a manifest: only its own line
    // feeds, tabs and the CR of a CR LF stay.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string shown = shownText(raw, true);
    if (lines(shown) != lines(raw)) crash("a manifest's lines changed", shown);
    shown.erase(std::remove(shown.begin(), shown.end(), '\t'), shown.end());
    for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.erase(at, 1);
    if (!isTerminalSafe(shown, &problem)) crash("a manifest shows a control character", problem);
    if (!isStrictJson(jsonString(raw), &problem)) crash("a text as JSON is not JSON", problem);
    return 0;
}
