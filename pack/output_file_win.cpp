// The output file on Windows (korvane-pack.exe).
#include "pack/platform.h"

#include <windows.h>

#include <algorithm>
#include <random>

namespace korvane::pack {

namespace {

std::wstring randomHex(std::size_t digits) {
    static const wchar_t hex[] = L"0123456789abcdef";
    std::random_device source;
    std::wstring out;
    while (out.size() < digits) {
        unsigned value = source();
        for (int i = 0; i < 8 && out.size() < digits; ++i, value >>= 4) out += hex[value & 0xFu];
    }
    return out;
}

std::string systemMessage(DWORD code) {
    char text[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string out(text, length);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

} // namespace

bool writeFileReplacing(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error) {
    const std::string shown = "cannot write \"" + target.u8string() + "\": ";
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails on any name already there, a link or junction included; a name someone
    // guessed only costs another try.
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target.wstring() + L"." + randomHex(12) + L".tmp";
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        *error = shown + systemMessage(GetLastError());
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        DWORD count = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        written = WriteFile(file, bytes.data() + done, chunk, &count, nullptr) && count > 0;
        done += count;
    }
    written = written && FlushFileBuffers(file);
    DWORD code = written ? 0 : GetLastError();
    if (!CloseHandle(file) && written) {
        written = false;
        code = GetLastError();
    }
    // Renaming over a link replaces the link; nothing is written through it.
    if (written && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        code = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        *error = shown + systemMessage(code);
    }
    return written;
}

} // namespace korvane::pack
