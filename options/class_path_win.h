// Turning jvmOptions and classPath into the one option text the JVM is created from.
#pragma once

#include "base/text.h"

namespace korvane {

// The option text the JVM is created from, as a new heap text: jvmOptions followed by the class
// path option (the class path with the extracted archives, every folder entry followed by the
// archives below it), with the %NAME% references of the whole text expanded; %JAVA_HOME% is
// javaHome. None after a folder scan failed (reported).
HeapText assembleClassPath(const char* javaHome);

// Appends folder + "\" + name + ";" to classPath for every .jar or .zip file below folder, at
// any depth, in the order the file system lists them. False after a listing error, reported as
// "Internal error RC000001" (first call of a listing) or "Internal error RC000002" (later calls).
bool scanArchiveFolder(TextBuffer* classPath, const char* folder);

// expandPercentReferences with javaHome and the process environment.
HeapText expandPercentReferences(const char* text, const char* javaHome);

} // namespace korvane
