// The C runtime the JVM's FILE streams belong to. The JVM hands the vfprintf hook its target
// stream: its own stdout or stderr, or a file it opened (a -Xlog file output). Only the C runtime
// that made a FILE may write to it, and that is the JVM's (ucrtbase, or msvcr100 in old builds),
// not the launcher's: its functions are taken from the runtime library's own import table.
// Portable: the image is a byte buffer laid out as the loader maps it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

enum class JvmCRuntimeKind {
    unknown,
    universal, // __acrt_iob_func and __stdio_common_vfprintf (ucrtbase, through api-ms-win-crt-stdio)
    msvcr,     // __iob_func and vfprintf (msvcr100 and its elders)
};

struct JvmCRuntimeImports {
    JvmCRuntimeKind kind = JvmCRuntimeKind::unknown;
    std::uintptr_t streams = 0; // the address the loader bound for __acrt_iob_func or __iob_func
    std::uintptr_t print = 0;   // for __stdio_common_vfprintf or vfprintf
};

// The stream and print functions one imported library gives together, from a mapped image of
// `size` bytes (its SizeOfImage); kind unknown when none does or the tables lie outside the image.
JvmCRuntimeImports findJvmCRuntimeImports(const std::uint8_t* image, std::size_t size);

// The distance between the FILE records of msvcr's stream array (stdin, stdout, stderr).
inline constexpr std::size_t msvcrFileSize(bool pointers64) { return pointers64 ? 48 : 32; }

enum class JvmTextTarget {
    standard, // the JVM's stdout or stderr: captured or left alone by the output modes
    stream,   // any other stream (a log file of its own): written to that stream
};

// Where text the JVM prints to `stream` goes, given its own stdout and stderr (null when its C
// runtime was not recognised: every stream is then taken for a standard one, and nothing is
// written through a FILE that could belong to another runtime).
JvmTextTarget jvmTextTarget(const void* stream, const void* standardOut, const void* standardError);

} // namespace korvane
