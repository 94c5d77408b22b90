// Reads arbitrary config texts as korvane-pack does (parse and validate, no files touched): a
// refused config gets one line naming the problem; an accepted one holds every setting, each in
// the form the launcher reads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/message_rule.h"
#include "base/settings_codec.h"
#include "base/settings_table.h"
#include "pack/config.h"

using namespace korvane;

namespace {

[[noreturn]] void crash(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void checkStored(const SettingInfo& info, const std::string& text) {
    switch (info.type) {
    case SettingType::Flag:
        if (text != "0" && text != "1") crash("a flag is stored as neither 0 nor 1", text);
        break;
    case SettingType::Integer:
        // An integer whose default is empty (restartExitCode) is off when left out, and stays empty.
        if (text.empty() && *info.defaultText == '\0') break;
        if (std::to_string(readInteger(text.c_str())) != text || !info.inRange(readInteger(text.c_str())))
            crash("an integer is stored out of its range or form", text);
        break;
    case SettingType::Hex:
        if (!text.empty() && pack::javaVersionToStored(text) != text) crash("a version is stored in another form", text);
        break;
    case SettingType::Scrambled: {
        char plain[unscrambleResultSize];
        if (!text.empty() && (!unscrambleText(text.c_str(), plain) || !pack::isJavaClassName(plain)))
            crash("the main class does not read back as a class name", text);
        break;
    }
    case SettingType::Message:
    case SettingType::MessageArg:
        if (findUnsafePercent(text.data(), text.size(), info.type == SettingType::MessageArg) != safeMessageFormat)
            crash("an unsafe message was accepted", text);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto config = pack::readConfigText(text, "app/app.toml", &error);
    if (!config) {
        const bool control = std::any_of(error.begin(), error.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f';
        });
        if (error.empty() || control) crash("the reason is not one line of text", error);
        return 0;
    }
    if (!error.empty()) crash("an accepted config carries a reason", error);
    for (const SettingInfo& info : settingTable) {
        const auto stored = config->settings.find(info.id);
        if (stored == config->settings.end()) crash("a setting is missing", info.field);
        checkStored(info, stored->second);
    }
    if (config->settings.size() != std::size(settingTable)) crash("a setting not in the table was stored", "");
    for (const auto& path : config->archives) {
        if (path.empty() || path.filename().empty()) crash("an archive path names no file", path.u8string());
    }
    return 0;
}
