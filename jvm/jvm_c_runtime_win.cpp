#include "jvm/jvm_c_runtime_win.h"

#include <cstdint>

#include "base/trace.h"

namespace korvane {

namespace {

// The FILE these functions take is the JVM's runtime's record, never the launcher's.
using UniversalStreams = FILE*(__cdecl*)(unsigned index);
using UniversalPrint = int(__cdecl*)(unsigned long long options, FILE* stream, const char* format, void* locale,
                                     va_list arguments);
using MsvcrStreams = FILE*(__cdecl*)();
using MsvcrPrint = int(__cdecl*)(FILE* stream, const char* format, va_list arguments);

struct JvmCRuntime {
    JvmCRuntimeKind kind = JvmCRuntimeKind::unknown;
    std::uintptr_t print = 0;
    const void* standardOut = nullptr;
    const void* standardError = nullptr;
};

JvmCRuntime jvmCRuntime;

} // namespace

void findJvmCRuntime(HMODULE jvmLibrary) {
    jvmCRuntime = {};
    const auto* image = reinterpret_cast<const std::uint8_t*>(jvmLibrary);
    const auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const JvmCRuntimeImports found = findJvmCRuntimeImports(image, headers->OptionalHeader.SizeOfImage);
    if (found.kind == JvmCRuntimeKind::universal) {
        const auto streams = reinterpret_cast<UniversalStreams>(found.streams);
        jvmCRuntime = {found.kind, found.print, streams(1), streams(2)};
        trace("runtime", "its C runtime: ucrtbase; its -Xlog files are written by it");
    } else if (found.kind == JvmCRuntimeKind::msvcr) {
        const auto* streams = reinterpret_cast<const char*>(reinterpret_cast<MsvcrStreams>(found.streams)());
        const std::size_t size = msvcrFileSize(sizeof(void*) == 8);
        jvmCRuntime = {found.kind, found.print, streams + size, streams + 2 * size};
        trace("runtime", "its C runtime: msvcr; its -Xlog files are written by it");
    } else {
        trace("runtime", "its C runtime not recognised: everything it prints is taken for stdout or stderr");
    }
}

JvmTextTarget jvmTextTargetOf(FILE* stream) {
    return jvmTextTarget(stream, jvmCRuntime.standardOut, jvmCRuntime.standardError);
}

int printToJvmStream(FILE* stream, const char* format, va_list arguments) {
    if (jvmCRuntime.kind == JvmCRuntimeKind::universal) {
        // Options 0: they change only wide-character and legacy behaviour, which narrow text never meets.
        return reinterpret_cast<UniversalPrint>(jvmCRuntime.print)(0, stream, format, nullptr, arguments);
    }
    return reinterpret_cast<MsvcrPrint>(jvmCRuntime.print)(stream, format, arguments);
}

} // namespace korvane
