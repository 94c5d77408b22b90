// Options the java launcher gives an application that a JVM created in this process would miss:
// the main jar's Add-Opens, Add-Exports and Enable-Native-Access (settings that korvane-pack takes
// from the manifest) and the JDK_JAVA_OPTIONS environment variable. Portable: the runtime's
// release and the variable's text are passed in.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace korvane {

// The first feature release that knows each. --add-opens, --add-exports and JDK_JAVA_OPTIONS came
// with the module system in 9. --enable-native-access exists from 17, but java -jar honours the
// manifest attribute Enable-Native-Access only from 22, so the launcher passes it from 22 on.
inline constexpr std::uint32_t moduleOptionsRelease = 9;
inline constexpr std::uint32_t nativeAccessRelease = 22;

struct ManifestOptions {
    const char* addOpens;   // ";"-separated module/package items
    const char* addExports; // the same
    bool enableNativeAccess;
};

// Appends --add-opens=M/P=ALL-UNNAMED, --add-exports=M/P=ALL-UNNAMED and
// --enable-native-access=ALL-UNNAMED as far as a runtime of featureRelease knows them (0: an
// unknown runtime, taken as an old one, which gets none).
void appendManifestOptions(std::uint32_t featureRelease, const ManifestOptions& manifest, ArgumentList& words);

enum class EnvironmentOptionsStatus { Ok, UnmatchedQuote, NotAllowed, MainClass, ArgumentFile };

// Splits the text of JDK_JAVA_OPTIONS as java does and appends the words, as JVM options, to
// words: words are separated by white space; single or double quotes group what lies between
// them and are removed; "--add-opens X" and the other options java takes with a separate value
// become "--add-opens=X". -cp, -classpath and --class-path are dropped with their value, as
// java -jar ignores them. Refused as java refuses them: an unmatched quote, a word that is not an
// option (a main class), options that choose what runs or end java at once (-jar, --module,
// -version, --help, ...); and @argument files, which this launcher does not read. On a refusal
// *refused holds the word (nothing for an unmatched quote) and words is unchanged.
EnvironmentOptionsStatus appendEnvironmentOptions(const char* text, ArgumentList& words, HeapText* refused);

// Moves every word of front before the words of words; front is left empty.
void prependArguments(ArgumentList& words, ArgumentList& front);

} // namespace korvane
