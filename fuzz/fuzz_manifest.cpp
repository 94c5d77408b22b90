#include "pack/manifest.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace korvane::pack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // inspect reads the manifest of any file it is given: the text is untrusted.
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const ManifestFacts facts = readManifestFacts(xml);
    std::string error;
    for (const char* level : executionLevels) {
        const auto changed = withExecutionLevel(xml, level, &error);
        if (!changed) continue;
        if (readManifestFacts(*changed).executionLevel != level) {
            std::fprintf(stderr, "the level written does not read back: %s\n", level);
            std::abort();
        }
        if (changed->size() != xml.size() - facts.executionLevel.size() + std::string(level).size()) {
            std::fprintf(stderr, "more than the level changed\n");
            std::abort();
        }
    }
    return 0;
}
