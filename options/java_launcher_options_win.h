// The java launcher's additions to the JVM options, for the runtime createJvm chose.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace korvane {

// Puts the main jar's manifest options and, when useJdkJavaOptions allows it, the words of
// JDK_JAVA_OPTIONS before words, as far as a runtime of featureRelease knows them. A console
// launcher notes the variable on stderr as java does. False after reporting a variable that java
// would refuse too.
bool addJavaLauncherOptions(std::uint32_t featureRelease, ArgumentList& words);

} // namespace korvane
