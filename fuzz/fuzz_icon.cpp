// Turns arbitrary .ico files into resources as korvane-pack does: a refused file gets a reason; an
// accepted one gives one RT_ICON per directory entry, numbered from the first id, each the bytes
// the entry points at, and a group whose entries name those icons with their sizes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pack/pe_image.h"

using namespace korvane::pe;

namespace {

[[noreturn]] void crash(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::uint32_t le(const Bytes& b, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick the first icon id; the rest is the file.
    const auto firstId = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const Bytes file(data + 2, data + size);
    std::string error;
    const auto resources = buildIconResources(file, 7, firstId, 0x409, &error);
    if (!resources) {
        if (error.empty() || error.find('\n') != std::string::npos) crash("a refused icon has no one-line reason");
        return 0;
    }
    const std::size_t count = le(file, 4, 2);
    if (resources->size() != count + 1) crash("not one icon per directory entry plus a group");
    const Resource& group = resources->back();
    if (group.type.id != RT_GROUP_ICON_ID || group.name.id != 7 || group.language != 0x409) crash("the group is misnamed");
    if (group.data.size() != 6 + 14 * count || le(group.data, 4, 2) != count) crash("the group has the wrong size");
    for (std::size_t i = 0; i < count; ++i) {
        const Resource& icon = (*resources)[i];
        const std::size_t entry = 6 + 16 * i, groupEntry = 6 + 14 * i;
        const std::uint32_t bytes = le(file, entry + 8, 4), offset = le(file, entry + 12, 4);
        if (icon.type.id != RT_ICON_ID || icon.name.id != firstId + i || icon.language != 0x409) crash("an icon is misnamed");
        if (bytes == 0 || offset > file.size() || bytes > file.size() - offset) crash("an entry outside the file was taken");
        if (icon.data != Bytes(file.begin() + offset, file.begin() + offset + bytes)) crash("an icon is not its entry's bytes");
        if (le(group.data, groupEntry + 8, 4) != bytes || le(group.data, groupEntry + 12, 2) != icon.name.id)
            crash("a group entry does not name its icon");
    }
    return 0;
}
