// `korvane-pack modules`: the Java modules an application's jars need, as the build machine's jdeps
// finds them, plus those the config adds (runtimeAddModules): the list jlink's --add-modules takes
// to make a runtime of just those modules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/config.h"

namespace korvane::pack {

// jdeps from $JAVA_HOME/bin, else from the folders of PATH; nothing when neither holds one.
// javaHome and pathList are the variables' values (null: not set).
std::optional<std::filesystem::path> findJdeps(const char* javaHome, const char* pathList);

// The words after jdeps: the module dependencies of the config's archives, read as the oldest
// release the launcher accepts runs them (multi-release jars; 9 at least, the first with modules).
std::vector<std::string> jdepsArguments(const Config& config);

// jdeps' output (its last line: module names separated by commas) with java.base and the config's
// runtimeAddModules, sorted, each once, as one comma-separated line. Nothing, with *error, when
// the output is no such list.
std::optional<std::string> moduleList(const std::string& jdepsOutput, const std::vector<std::string>& added,
                                      std::string* error);

} // namespace korvane::pack
