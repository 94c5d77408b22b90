// The keys of a config that korvane-pack reads for itself, beside the launcher's settings
// (base/settings_table.h): the files it embeds (jars, a Java runtime, art), how it treats archives,
// the version block and the execution level of the application manifest. The config reader, "did you mean", the README's
// table of these keys and the key list the Maven plugin's parameters are checked against
// (pack/pack_keys_test.cpp) are all made from these rows.
#pragma once

#include <cstdint>

namespace korvane::pack {

enum class PackKeyType : std::uint8_t {
    JarList,        // an array of jar paths, each with a file name the extraction folder may hold
    File,           // one file path
    Flag,           // true or false
    Text,           // a string
    ExecutionLevel, // one of manifest.h's executionLevels
    Runtime,        // a Java runtime's folder, or a .zip holding one top folder
    ModuleList,     // an array of Java module names
};

// X(key, type, typical value, meaning). Paths are relative to the config file's folder.
#define KORVANE_PACK_KEYS(X) \
    X(archives, JarList, "", "jars carried inside the launcher and extracted at start; the first is the main jar") \
    X(splashBitmap, File, "", "BMP file the splash window shows; left out: no splash") \
    X(icon, File, "", "ICO file of the launcher's icon; left out: the template's") \
    X(allowRawArchives, Flag, "false", "carry archives that are not zip files as they are") \
    X(runtime, Runtime, "", "a Windows Java runtime (a folder, or a .zip with one top folder) carried inside the launcher and used without searching; left out: the launcher searches for one") \
    X(runtimeAddModules, ModuleList, "", "modules `korvane-pack modules` adds to those jdeps finds the jars need (service providers such as jdk.crypto.ec, modules loaded by name)") \
    X(executionLevel, ExecutionLevel, "", "the rights the launcher asks Windows for: asInvoker, highestAvailable or requireAdministrator; left out: the template's manifest as it is (asInvoker)") \
    X(fileVersion, Text, "", "version block: up to four numbers, such as 1.2.3.4; left out: productVersion") \
    X(productVersion, Text, "", "version block: up to four numbers; left out: fileVersion") \
    X(productName, Text, "", "version block: the product's name") \
    X(fileDescription, Text, "", "version block: the description Explorer shows") \
    X(companyName, Text, "", "version block: the company's name") \
    X(copyright, Text, "", "version block: the copyright notice")

enum class PackKey : std::uint8_t {
#define KORVANE_PACK_KEY_NAME(key, ...) key,
    KORVANE_PACK_KEYS(KORVANE_PACK_KEY_NAME)
#undef KORVANE_PACK_KEY_NAME
};

struct PackKeyInfo {
    PackKey key;
    const char* name;
    PackKeyType type;
    const char* defaultText;
    const char* meaning;
};

inline constexpr PackKeyInfo packKeyTable[] = {
#define KORVANE_PACK_KEY_ROW(key, type, def, meaning) {PackKey::key, #key, PackKeyType::type, def, meaning},
    KORVANE_PACK_KEYS(KORVANE_PACK_KEY_ROW)
#undef KORVANE_PACK_KEY_ROW
};

} // namespace korvane::pack
