// The output file on Linux and macOS.
#include "pack/platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace korvane::pack {

namespace {

std::string randomHex(std::size_t digits) {
    static const char hex[] = "0123456789abcdef";
    std::random_device source;
    std::string out;
    while (out.size() < digits) {
        unsigned value = source();
        for (int i = 0; i < 8 && out.size() < digits; ++i, value >>= 4) out += hex[value & 0xFu];
    }
    return out;
}

bool writeAll(int file, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return ::fsync(file) == 0;
}

} // namespace

bool writeFileReplacing(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error) {
    const std::string shown = "cannot write \"" + target.u8string() + "\": ";
    std::string temporary;
    int file = -1;
    // O_EXCL fails on any name already there, a dangling link included; a name someone guessed
    // only costs another try.
    for (int attempt = 0; attempt < 16 && file < 0; ++attempt) {
        temporary = target.string() + "." + randomHex(12) + ".tmp";
        file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
        if (file < 0 && errno != EEXIST) break;
    }
    if (file < 0) {
        *error = shown + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(file, bytes);
    const int writeError = errno;
    if (::close(file) != 0 || !written) {
        *error = shown + std::strerror(written ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        *error = shown + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace korvane::pack
