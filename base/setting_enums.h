// The settings whose stored number names one of a few choices. The loader decodes each once
// (decodeInteger in base/settings_codec.h) and the code compares the names. Each enumeration lists
// its values in stored order from 0: a number within the setting table's range is the position of
// its value; any other number takes the setting's value for numbers outside the range.
#pragma once

#include <cstdint>

#include "base/settings_table.h"

namespace korvane {

// stdoutMode, stderrMode: what becomes of System.out and System.err.
enum class StreamMode : std::uint8_t { untouched, logFile, captured };
// extractionMode: where the carried archives are written.
enum class ExtractionMode : std::uint8_t { launcherFolder, launcherSubFolder, temporaryFolder };
// priorityIndex: the priority class of the launcher's process; unchanged: the one it was started with.
enum class ProcessPriority : std::uint8_t { realTime, high, aboveNormal, normal, belowNormal, idle, unchanged };

// X(setting, enumeration, its last value in the setting's range, the value of a number outside it)
#define KORVANE_SETTING_ENUMS(X)                                                                                       \
    X(extractionMode, ExtractionMode, ExtractionMode::temporaryFolder, ExtractionMode::temporaryFolder)                \
    X(stdoutMode, StreamMode, StreamMode::captured, StreamMode::untouched)                                             \
    X(stderrMode, StreamMode, StreamMode::captured, StreamMode::untouched)                                             \
    X(priorityIndex, ProcessPriority, ProcessPriority::idle, ProcessPriority::unchanged)

// The type an Integer setting is loaded as: a number, or the enumeration of a setting above.
template <SettingId id>
struct IntegerSetting {
    using Type = std::int32_t;
};

#define KORVANE_SETTING_ENUM(field, Enum, last, outside)                                                               \
    template <>                                                                                                        \
    struct IntegerSetting<id_##field> {                                                                                \
        using Type = Enum;                                                                                             \
        static constexpr Enum outsideRange = outside;                                                                  \
    };                                                                                                                 \
    static_assert(settingInfo(id_##field).lowest == 0 && settingInfo(id_##field).highest == static_cast<int>(last),   \
                  "the values of " #Enum " in stored order are the range of " #field);
KORVANE_SETTING_ENUMS(KORVANE_SETTING_ENUM)
#undef KORVANE_SETTING_ENUM

} // namespace korvane
