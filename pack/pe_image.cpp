#include "pack/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace korvane::pe {

namespace {

// The resource tree: a table header with the counts of named and numbered entries, then its
// entries; every leaf is a data entry. An entry's high bit marks a name or a subtable.
constexpr std::size_t resourceTableSize = 16;
constexpr std::size_t resourceNamedCount = 12, resourceIdCount = 14;
constexpr std::size_t resourceEntrySize = 8;
constexpr std::size_t resourceDataEntrySize = 16;
constexpr std::size_t resourceDataSize = 4, resourceDataCodePage = 8;
constexpr std::uint32_t resourceHighBit = 0x80000000u;
constexpr std::uint64_t maxAddress = 0xffffffffu;

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
}

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool isPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool refuse(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

template <typename T>
std::optional<T> fail(std::string* error, std::string reason) {
    refuse(error, std::move(reason));
    return std::nullopt;
}

struct Section {
    std::size_t headerOffset = 0;
    std::string name;
    std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawPointer = 0;
    // The address range a reader may look at: some linkers leave VirtualSize at zero.
    std::uint64_t span() const { return std::max(virtualSize, rawSize); }
    std::uint64_t mappedSize() const { return virtualSize ? virtualSize : rawSize; }
    bool containsRva(std::uint64_t rva) const {
        return rva >= virtualAddress && rva < virtualAddress + span();
    }
    bool containsFileOffset(std::uint64_t offset) const {
        return rawSize != 0 && offset >= rawPointer && offset < std::uint64_t{rawPointer} + rawSize;
    }
};

struct DataDirectory {
    std::uint32_t rva = 0, size = 0;
};

struct Headers {
    std::size_t peOffset = 0, optionalOffset = 0, sectionTableOffset = 0;
    std::size_t checksumOffset = 0, directoriesOffset = 0;
    std::uint16_t machine = 0, subsystem = 0;
    bool pe32Plus = false;
    std::uint32_t fileAlignment = 0, sectionAlignment = 0, sizeOfHeaders = 0;
    std::uint32_t directoryCount = 0;
    std::vector<DataDirectory> directories;
    std::vector<Section> sections;

    DataDirectory directory(std::uint32_t index) const {
        return index < directories.size() ? directories[index] : DataDirectory{};
    }
    std::size_t directoryOffset(std::uint32_t index) const { return directoriesOffset + dataDirectorySize * index; }
};

std::optional<Headers> parseHeaders(const Bytes& file, std::string* error) {
    Headers h;
    if (file.size() < dosHeaderSize) return fail<Headers>(error, "file too small for a DOS header");
    if (file[0] != 'M' || file[1] != 'Z') return fail<Headers>(error, "not an executable (no MZ signature)");
    h.peOffset = read32(file, dosNewHeaderField);
    if (!fits(file.size(), h.peOffset, optionalHeaderStart)) return fail<Headers>(error, "PE header lies past the end of the file");
    if (file[h.peOffset] != 'P' || file[h.peOffset + 1] != 'E' || file[h.peOffset + 2] != 0 ||
        file[h.peOffset + 3] != 0) {
        return fail<Headers>(error, "no PE signature");
    }
    h.machine = read16(file, h.peOffset + coffMachine);
    const std::uint16_t sectionCount = read16(file, h.peOffset + coffSectionCount);
    const std::uint16_t optionalSize = read16(file, h.peOffset + coffOptionalHeaderSize);
    h.optionalOffset = h.peOffset + optionalHeaderStart;
    if (optionalSize < 2 || !fits(file.size(), h.optionalOffset, optionalSize)) {
        return fail<Headers>(error, "optional header truncated");
    }
    const std::uint16_t magic = read16(file, h.optionalOffset);
    if (magic != optionalMagicPe32 && magic != optionalMagicPe32Plus) return fail<Headers>(error, "unknown optional header magic");
    h.pe32Plus = magic == optionalMagicPe32Plus;
    const std::size_t directoriesAt = h.pe32Plus ? optionalDirectoriesPe32Plus : optionalDirectoriesPe32;
    if (optionalSize < directoriesAt) return fail<Headers>(error, "optional header too small");
    h.sectionAlignment = read32(file, h.optionalOffset + optionalSectionAlignment);
    h.fileAlignment = read32(file, h.optionalOffset + optionalFileAlignment);
    h.sizeOfHeaders = read32(file, h.optionalOffset + optionalHeadersSize);
    h.checksumOffset = h.optionalOffset + optionalChecksum;
    h.subsystem = read16(file, h.optionalOffset + optionalSubsystem);
    // NumberOfRvaAndSizes, the field just before the directories.
    h.directoryCount = read32(file, h.optionalOffset + directoriesAt - 4);
    h.directoriesOffset = h.optionalOffset + directoriesAt;
    const std::uint32_t usedDirectories = std::min<std::uint32_t>(h.directoryCount, maxDataDirectories);
    if (usedDirectories * dataDirectorySize > optionalSize - directoriesAt) {
        return fail<Headers>(error, "data directories overflow the optional header");
    }
    for (std::uint32_t i = 0; i < usedDirectories; ++i) {
        h.directories.push_back({read32(file, h.directoryOffset(i)), read32(file, h.directoryOffset(i) + 4)});
    }
    if (!isPowerOfTwo(h.fileAlignment) || !isPowerOfTwo(h.sectionAlignment) || h.fileAlignment > 0x10000 ||
        h.sectionAlignment < h.fileAlignment || h.sectionAlignment > (1u << 28)) {
        return fail<Headers>(error, "invalid file or section alignment");
    }

    h.sectionTableOffset = h.optionalOffset + optionalSize;
    if (!fits(file.size(), h.sectionTableOffset, std::uint64_t{sectionCount} * sectionHeaderSize)) {
        return fail<Headers>(error, "section table lies past the end of the file");
    }
    if (h.sizeOfHeaders > file.size() || h.sizeOfHeaders < h.sectionTableOffset + sectionCount * sectionHeaderSize) {
        return fail<Headers>(error, "SizeOfHeaders does not cover the headers");
    }
    for (std::size_t i = 0; i < sectionCount; ++i) {
        Section s;
        s.headerOffset = h.sectionTableOffset + i * sectionHeaderSize;
        for (std::size_t c = 0; c < sectionNameSize && file[s.headerOffset + c] != 0; ++c) {
            s.name.push_back(static_cast<char>(file[s.headerOffset + c]));
        }
        s.virtualSize = read32(file, s.headerOffset + sectionVirtualSize);
        s.virtualAddress = read32(file, s.headerOffset + sectionVirtualAddress);
        s.rawSize = read32(file, s.headerOffset + sectionRawSize);
        s.rawPointer = read32(file, s.headerOffset + sectionRawPointer);
        if (s.rawSize != 0 && !fits(file.size(), s.rawPointer, s.rawSize)) {
            return fail<Headers>(error, "section " + std::to_string(i) + " points past the end of the file");
        }
        if (std::uint64_t{s.virtualAddress} + s.span() > maxAddress) {
            return fail<Headers>(error, "section " + std::to_string(i) + " lies outside the address space");
        }
        h.sections.push_back(std::move(s));
    }
    const DataDirectory certificate = h.directory(directoryCertificate);
    if (certificate.size != 0 && !fits(file.size(), certificate.rva, certificate.size)) {
        return fail<Headers>(error, "certificate table lies past the end of the file");
    }
    return h;
}

const Section* sectionOfRva(const Headers& h, std::uint64_t rva) {
    for (const Section& s : h.sections) {
        if (s.containsRva(rva)) return &s;
    }
    return nullptr;
}

// File offset of [rva, rva + length), when all of it is backed by section data.
std::optional<std::size_t> mapRva(const Headers& h, std::uint64_t rva, std::uint64_t length) {
    const Section* s = sectionOfRva(h, rva);
    if (!s) return std::nullopt;
    const std::uint64_t inSection = rva - s->virtualAddress;
    if (!fits(s->rawSize, inSection, length)) return std::nullopt;
    return static_cast<std::size_t>(s->rawPointer + inSection);
}

class TreeReader {
public:
    TreeReader(const Bytes& file, const Headers& headers, std::size_t base, std::size_t limit,
               std::vector<Resource>& out, std::string* error)
        : file_(file), headers_(headers), base_(base), limit_(limit), out_(out), error_(error) {}

    bool read(std::uint32_t offset, int level, const ResourceName& type, const ResourceName& name) {
        // Well-formed trees never share a table or an entry; refusing that stops loops and
        // trees that would fan out far beyond the size of the file.
        if (!visited_.insert(offset).second) return failed("resource directory refers back to a table");
        if (!fits(limit_, offset, resourceTableSize)) return failed("resource directory table lies outside the section");
        const std::size_t named = read16(file_, base_ + offset + resourceNamedCount);
        const std::size_t count = named + read16(file_, base_ + offset + resourceIdCount);
        if (!fits(limit_, std::uint64_t{offset} + resourceTableSize, count * resourceEntrySize)) {
            return failed("resource directory entries lie outside the section");
        }
        entriesSeen_ += count;
        if (entriesSeen_ > limit_ / resourceEntrySize) return failed("resource directory entries overlap");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = base_ + offset + resourceTableSize + i * resourceEntrySize;
            const std::uint32_t nameField = read32(file_, at);
            const std::uint32_t dataField = read32(file_, at + 4);
            ResourceName key;
            if (nameField & resourceHighBit) {
                if (!readName(nameField & ~resourceHighBit, key.name)) return false;
            } else {
                key.id = static_cast<std::uint16_t>(nameField);
            }
            if (level < 2) {
                if (!(dataField & resourceHighBit)) return failed("resource tree has a data entry above the language level");
                if (!read(dataField & ~resourceHighBit, level + 1, level == 0 ? key : type, level == 1 ? key : name)) {
                    return false;
                }
                continue;
            }
            if (dataField & resourceHighBit) return failed("resource tree is deeper than three levels");
            if (!key.name.empty()) return failed("resource language entry has a name");
            if (!readLeaf(dataField, type, name, key.id)) return false;
        }
        return true;
    }

private:
    bool failed(std::string reason) {
        if (error_) *error_ = std::move(reason);
        return false;
    }

    bool readName(std::uint32_t offset, std::u16string& name) {
        if (!fits(limit_, offset, 2)) return failed("resource name lies outside the section");
        const std::size_t length = read16(file_, base_ + offset);
        if (!fits(limit_, std::uint64_t{offset} + 2, length * 2)) return failed("resource name lies outside the section");
        name.resize(length);
        for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(read16(file_, base_ + offset + 2 + 2 * i));
        return true;
    }

    bool readLeaf(std::uint32_t offset, const ResourceName& type, const ResourceName& name, std::uint16_t language) {
        if (!fits(limit_, offset, resourceDataEntrySize)) return failed("resource data entry lies outside the section");
        const std::uint32_t rva = read32(file_, base_ + offset);
        const std::uint32_t size = read32(file_, base_ + offset + resourceDataSize);
        const std::optional<std::size_t> at = mapRva(headers_, rva, size);
        if (!at) return failed("resource data lies outside the file's sections");
        totalData_ += size;
        if (totalData_ > 2 * std::uint64_t{file_.size()}) return failed("resource data entries overlap");
        Resource r;
        r.type = type;
        r.name = name;
        r.language = language;
        r.codePage = read32(file_, base_ + offset + resourceDataCodePage);
        r.data.assign(file_.begin() + static_cast<std::ptrdiff_t>(*at),
                      file_.begin() + static_cast<std::ptrdiff_t>(*at + size));
        out_.push_back(std::move(r));
        return true;
    }

    const Bytes& file_;
    const Headers& headers_;
    std::size_t base_, limit_;
    std::vector<Resource>& out_;
    std::string* error_;
    std::set<std::uint32_t> visited_;
    std::uint64_t entriesSeen_ = 0, totalData_ = 0;
};

char16_t upperCase(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7)) return static_cast<char16_t>(c - 32);
    return c;
}

// Order of entries in one table: names first, compared upper-cased as the loader does, then numbers.
bool keyLess(const ResourceName& a, const ResourceName& b) {
    const bool aNamed = !a.name.empty(), bNamed = !b.name.empty();
    if (aNamed != bNamed) return aNamed;
    if (!aNamed) return a.id < b.id;
    const auto folded = [](const std::u16string& s) {
        std::u16string u = s;
        for (char16_t& c : u) c = upperCase(c);
        return u;
    };
    const std::u16string fa = folded(a.name), fb = folded(b.name);
    if (fa != fb) return fa < fb;
    return a.name < b.name; // names equal but for case still need a fixed order
}

bool keyEqual(const ResourceName& a, const ResourceName& b) {
    return !a.name.empty() || !b.name.empty() ? a.name == b.name : a.id == b.id;
}

std::string describe(const Resource& r) {
    const auto text = [](const ResourceName& n) {
        if (n.name.empty()) return std::to_string(n.id);
        std::string s;
        for (char16_t c : n.name) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return s;
    };
    return "type " + text(r.type) + ", name " + text(r.name) + ", language " + std::to_string(r.language);
}

struct NameGroup {
    const ResourceName* name;
    std::vector<const Resource*> languages;
};
struct TypeGroup {
    const ResourceName* type;
    std::vector<NameGroup> names;
};

// The resources in the loader's order, grouped by type, then name; one language of a name at most once.
struct Tree {
    std::vector<const Resource*> sorted;
    std::vector<TypeGroup> types;
};

std::optional<Tree> groupResources(const std::vector<Resource>& resources, std::string* error) {
    Tree tree;
    for (const Resource& r : resources) tree.sorted.push_back(&r);
    std::stable_sort(tree.sorted.begin(), tree.sorted.end(), [](const Resource* a, const Resource* b) {
        if (!keyEqual(a->type, b->type)) return keyLess(a->type, b->type);
        if (!keyEqual(a->name, b->name)) return keyLess(a->name, b->name);
        return a->language < b->language;
    });
    std::vector<TypeGroup>& types = tree.types;
    for (const Resource* r : tree.sorted) {
        if (types.empty() || !keyEqual(*types.back().type, r->type)) types.push_back({&r->type, {}});
        auto& names = types.back().names;
        if (names.empty() || !keyEqual(*names.back().name, r->name)) {
            names.push_back({&r->name, {}});
        } else if (names.back().languages.back()->language == r->language) {
            return fail<Tree>(error, "duplicate resource (" + describe(*r) + ")");
        }
        names.back().languages.push_back(r);
    }
    return tree;
}

// Offsets in the section: the tables, the name strings, the data entries, then the data.
struct TreeLayout {
    std::uint64_t size = 0, dataEntries = 0;
    std::vector<std::uint64_t> typeTables, nameTables, blobs;
    std::vector<std::pair<const std::u16string*, std::uint64_t>> strings;

    std::uint32_t stringOffset(const std::u16string& name) const {
        for (const auto& s : strings) {
            if (*s.first == name) return static_cast<std::uint32_t>(s.second);
        }
        return 0u;
    }
};

std::optional<TreeLayout> layOutTree(const Tree& tree, std::uint32_t sectionRva, std::string* error) {
    const auto tableSize = [](std::size_t entries) { return resourceTableSize + resourceEntrySize * std::uint64_t{entries}; };
    TreeLayout layout;
    std::uint64_t& size = layout.size;
    size = tableSize(tree.types.size());
    for (const TypeGroup& t : tree.types) {
        layout.typeTables.push_back(size);
        size += tableSize(t.names.size());
    }
    for (const TypeGroup& t : tree.types) {
        for (const NameGroup& n : t.names) {
            layout.nameTables.push_back(size);
            size += tableSize(n.languages.size());
        }
    }
    const auto addString = [&](const ResourceName& key) -> bool {
        if (key.name.empty()) return true;
        if (key.name.size() > 0xffff) return false;
        for (const auto& s : layout.strings) {
            if (*s.first == key.name) return true;
        }
        layout.strings.emplace_back(&key.name, size);
        size += 2 + 2 * std::uint64_t{key.name.size()};
        return true;
    };
    for (const TypeGroup& t : tree.types) {
        if (!addString(*t.type)) return fail<TreeLayout>(error, "resource type name too long");
        for (const NameGroup& n : t.names) {
            if (!addString(*n.name)) return fail<TreeLayout>(error, "resource name too long");
        }
    }
    size = alignUp(size, 4);
    layout.dataEntries = size;
    size += resourceDataEntrySize * std::uint64_t{tree.sorted.size()};
    for (const Resource* r : tree.sorted) {
        size = alignUp(size, 8);
        layout.blobs.push_back(size);
        // An empty resource still gets a byte, so that its address lies inside the section.
        size += std::max<std::size_t>(r->data.size(), 1);
    }
    // Offsets inside the tree keep their top bit for flags, and every data address must fit in 32 bits.
    if (size >= resourceHighBit || sectionRva + size > maxAddress) {
        return fail<TreeLayout>(error, "resources too large for one section");
    }
    // A table counts its entries in 16 bits.
    if (tree.types.size() > 0xffff) return fail<TreeLayout>(error, "too many resource types");
    for (const TypeGroup& t : tree.types) {
        if (t.names.size() > 0xffff) return fail<TreeLayout>(error, "too many resources of one type");
    }
    return layout;
}

Bytes writeTree(const Tree& tree, const TreeLayout& layout, std::uint32_t sectionRva) {
    Bytes out(static_cast<std::size_t>(layout.size), 0);
    const auto writeTable = [&](std::uint64_t at, std::size_t namedCount, std::size_t idCount) {
        write16(out, static_cast<std::size_t>(at + resourceNamedCount), static_cast<std::uint16_t>(namedCount));
        write16(out, static_cast<std::size_t>(at + resourceIdCount), static_cast<std::uint16_t>(idCount));
    };
    const auto writeEntry = [&](std::uint64_t table, std::size_t index, const ResourceName* key,
                                std::uint32_t language, std::uint32_t target) {
        const std::size_t at = static_cast<std::size_t>(table + resourceTableSize + resourceEntrySize * index);
        write32(out, at,
                key && !key->name.empty() ? layout.stringOffset(key->name) | resourceHighBit : key ? key->id : language);
        write32(out, at + 4, target);
    };
    const auto countNamed = [](const auto& groups, auto keyOf) {
        std::size_t n = 0;
        for (const auto& g : groups) n += keyOf(g)->name.empty() ? 0 : 1;
        return n;
    };
    const std::vector<TypeGroup>& types = tree.types;
    const std::size_t namedTypes = countNamed(types, [](const TypeGroup& g) { return g.type; });
    writeTable(0, namedTypes, types.size() - namedTypes);
    std::size_t nameIndex = 0, leafIndex = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
        const std::uint64_t typeTable = layout.typeTables[t];
        writeEntry(0, t, types[t].type, 0, static_cast<std::uint32_t>(typeTable) | resourceHighBit);
        const auto& names = types[t].names;
        const std::size_t namedNames = countNamed(names, [](const NameGroup& g) { return g.name; });
        writeTable(typeTable, namedNames, names.size() - namedNames);
        for (std::size_t n = 0; n < names.size(); ++n, ++nameIndex) {
            const std::uint64_t table = layout.nameTables[nameIndex];
            writeEntry(typeTable, n, names[n].name, 0, static_cast<std::uint32_t>(table) | resourceHighBit);
            const auto& languages = names[n].languages;
            writeTable(table, 0, languages.size());
            for (std::size_t l = 0; l < languages.size(); ++l, ++leafIndex) {
                const std::uint64_t entry = layout.dataEntries + resourceDataEntrySize * leafIndex;
                const std::uint64_t blob = layout.blobs[leafIndex];
                writeEntry(table, l, nullptr, languages[l]->language, static_cast<std::uint32_t>(entry));
                const std::size_t e = static_cast<std::size_t>(entry);
                write32(out, e, static_cast<std::uint32_t>(sectionRva + blob));
                write32(out, e + resourceDataSize, static_cast<std::uint32_t>(languages[l]->data.size()));
                write32(out, e + resourceDataCodePage, languages[l]->codePage);
                std::copy(languages[l]->data.begin(), languages[l]->data.end(),
                          out.begin() + static_cast<std::ptrdiff_t>(blob));
            }
        }
    }
    for (const auto& s : layout.strings) {
        const std::size_t at = static_cast<std::size_t>(s.second);
        write16(out, at, static_cast<std::uint16_t>(s.first->size()));
        for (std::size_t i = 0; i < s.first->size(); ++i) {
            write16(out, at + 2 + 2 * i, static_cast<std::uint16_t>((*s.first)[i]));
        }
    }
    return out;
}

// The resource section's bytes for a section at sectionRva.
std::optional<Bytes> buildResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva,
                                          std::string* error) {
    const std::optional<Tree> tree = groupResources(resources, error);
    if (!tree) return std::nullopt;
    const std::optional<TreeLayout> layout = layOutTree(*tree, sectionRva, error);
    if (!layout) return std::nullopt;
    return writeTree(*tree, *layout, sectionRva);
}

std::string directoryName(std::uint32_t index) {
    static const char* const names[] = {"export", "import", "resource", "exception", "certificate",
                                        "base relocation", "debug", "architecture", "global pointer", "TLS",
                                        "load configuration", "bound import", "import address table",
                                        "delay import", "CLR runtime header", "reserved"};
    return index < maxDataDirectories ? names[index] : std::to_string(index);
}

} // namespace

std::optional<Image> parseImage(const Bytes& file, std::string* error) {
    const std::optional<Headers> h = parseHeaders(file, error);
    if (!h) return std::nullopt;
    Image image;
    image.machine = h->machine == machineI386 || h->machine == machineAmd64 ? static_cast<Machine>(h->machine) : Machine::Other;
    image.rawMachine = h->machine;
    image.pe32Plus = h->pe32Plus;
    image.subsystem = h->subsystem;
    image.hasSignature = h->directory(directoryCertificate).size != 0;
    const DataDirectory resources = h->directory(directoryResource);
    if (resources.rva != 0) {
        const Section* s = sectionOfRva(*h, resources.rva);
        const std::uint64_t inSection = s ? resources.rva - s->virtualAddress : 0;
        if (!s || inSection >= s->rawSize) return fail<Image>(error, "resource directory lies outside the file's sections");
        TreeReader reader(file, *h, s->rawPointer + static_cast<std::size_t>(inSection),
                          static_cast<std::size_t>(s->rawSize - inSection), image.resources, error);
        if (!reader.read(0, 0, {}, {})) return std::nullopt;
    }
    image.file = file;
    return image;
}

namespace {

enum class Placement { InPlace, MoveReloc, Append };

// Where a rewrite puts everything, worked out step by step before any byte is written.
struct Layout {
    std::uint64_t fileEnd = 0; // end of what is kept of the input: a dropped certificate table goes
    std::uint64_t rawEnd = 0;  // end of the section data; from here to fileEnd is overlay
    std::uint64_t keptEnd = 0; // end of the section data that stays where it is
    std::size_t rsrc = 0;      // the resource section to rewrite, or the section count when there is none
    Placement placement = Placement::Append;
    std::vector<bool> moved;
    std::uint64_t rsrcRva = 0, rsrcRaw = 0, rsrcRawSize = 0;
    std::uint64_t relocRva = 0, relocRaw = 0;
    std::uint64_t newRawEnd = 0;
    std::vector<std::pair<std::size_t, std::uint32_t>> pointerFixes; // file offset fields to rewrite
};

bool findDataEnds(const Headers& h, const Bytes& in, bool dropSignature, Layout& layout, std::string* error) {
    layout.fileEnd = in.size();
    const DataDirectory certificate = h.directory(directoryCertificate);
    if (certificate.size != 0) {
        if (!dropSignature) {
            return refuse(error, "the file is signed; changing its resources would break the signature "
                                 "(drop the signature to go on)");
        }
        if (std::uint64_t{certificate.rva} + certificate.size != in.size()) {
            return refuse(error, "the certificate table is not at the end of the file");
        }
        layout.fileEnd = certificate.rva;
    }
    const std::vector<Section>& sections = h.sections;
    for (std::size_t i = 1; i < sections.size(); ++i) {
        if (sections[i].virtualAddress < sections[i - 1].virtualAddress + sections[i - 1].span()) {
            return refuse(error, "sections are not in ascending address order");
        }
    }
    layout.rawEnd = h.sizeOfHeaders;
    for (const Section& s : sections) {
        if (s.rawSize) layout.rawEnd = std::max<std::uint64_t>(layout.rawEnd, std::uint64_t{s.rawPointer} + s.rawSize);
    }
    if (layout.fileEnd < layout.rawEnd) return refuse(error, "the certificate table overlaps section data");
    return true;
}

// Only a section that holds nothing but the resource tree may be rewritten.
void choosePlacement(const Headers& h, Layout& layout) {
    const std::vector<Section>& sections = h.sections;
    const std::size_t n = sections.size();
    layout.rsrc = n;
    const DataDirectory oldResources = h.directory(directoryResource);
    for (std::size_t i = 0; i < n && oldResources.rva != 0; ++i) {
        if (sections[i].virtualAddress == oldResources.rva && sections[i].name == ".rsrc") layout.rsrc = i;
    }
    const std::size_t rsrc = layout.rsrc;
    if (rsrc != n && rsrc + 1 == n) {
        layout.placement = Placement::InPlace;
    } else if (rsrc != n && rsrc + 2 == n && sections[n - 1].name == ".reloc") {
        layout.placement = Placement::MoveReloc;
    }
    layout.moved.assign(n, false);
    if (layout.placement != Placement::Append) layout.moved[rsrc] = true;
    if (layout.placement == Placement::MoveReloc) layout.moved[n - 1] = true;
}

bool checkDirectoriesStay(const Headers& h, const Layout& layout, std::string* error) {
    const std::vector<Section>& sections = h.sections;
    const std::size_t n = sections.size();
    for (std::uint32_t d = 0; d < h.directories.size(); ++d) {
        const DataDirectory dir = h.directory(d);
        if (d == directoryResource || d == directoryCertificate || dir.rva == 0) continue;
        if (d == directoryRelocation && layout.placement == Placement::MoveReloc &&
            sections[n - 1].containsRva(dir.rva)) {
            continue;
        }
        // A dangling directory could end up inside the grown or new section and point at resource bytes.
        if (dir.rva >= h.sizeOfHeaders && !sectionOfRva(h, dir.rva)) {
            return refuse(error, "the " + directoryName(d) + " directory points outside every section");
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (layout.moved[i] && sections[i].containsRva(dir.rva)) {
                return refuse(error, "the " + directoryName(d) + " directory lies in section " + sections[i].name +
                                         ", which has to move");
            }
        }
    }
    return true;
}

bool placeResourceSection(const Headers& h, Layout& layout, std::string* error) {
    const std::vector<Section>& sections = h.sections;
    const std::size_t n = sections.size();
    layout.keptEnd = h.sizeOfHeaders;
    for (std::size_t i = 0; i < n; ++i) {
        if (!layout.moved[i] && sections[i].rawSize) {
            layout.keptEnd =
                std::max<std::uint64_t>(layout.keptEnd, std::uint64_t{sections[i].rawPointer} + sections[i].rawSize);
        }
    }
    // Address zero would read as "no resources", and the headers own the first page anyway.
    layout.rsrcRva = alignUp(h.sizeOfHeaders, h.sectionAlignment);
    if (layout.placement != Placement::Append) {
        layout.rsrcRva = sections[layout.rsrc].virtualAddress;
    } else if (n != 0) {
        layout.rsrcRva = std::max(layout.rsrcRva, alignUp(std::uint64_t{sections[n - 1].virtualAddress} + sections[n - 1].span(),
                                                          h.sectionAlignment));
    }
    if (layout.rsrcRva >= resourceHighBit) return refuse(error, "no address space left for a resource section");
    return true;
}

bool layOutFile(const Headers& h, std::uint64_t treeSize, Layout& layout, std::string* error) {
    // A page-aligned file offset lets the loader map the resources instead of reading them
    // whole: with 200 MB of archives that is the difference between a fast and a slow start.
    layout.rsrcRaw = alignUp(layout.keptEnd, std::max<std::uint32_t>(h.fileAlignment, 0x1000));
    layout.rsrcRawSize = alignUp(treeSize, h.fileAlignment);
    if (layout.rsrcRva + layout.rsrcRawSize > maxAddress) return refuse(error, "image too large");
    layout.newRawEnd = layout.rsrcRaw + layout.rsrcRawSize;
    if (layout.placement == Placement::MoveReloc) {
        const Section& reloc = h.sections.back();
        layout.relocRva = alignUp(layout.rsrcRva + treeSize, h.sectionAlignment);
        layout.relocRaw = layout.rsrcRaw + layout.rsrcRawSize;
        if (layout.relocRva + reloc.span() > maxAddress) return refuse(error, "image too large");
        layout.newRawEnd = layout.relocRaw + alignUp(reloc.rawSize, h.fileAlignment);
    }
    if (layout.newRawEnd > maxAddress) return refuse(error, "image too large");
    return true;
}

// File offsets held by kept headers: the COFF symbol table and debug data may live after the sections.
bool relocateFileOffsets(const Headers& h, const Bytes& in, Layout& layout, std::string* error) {
    const auto relocate = [&](std::size_t field, const std::string& what) -> bool {
        const std::uint32_t offset = read32(in, field);
        if (offset == 0) return true;
        for (std::size_t i = 0; i < h.sections.size(); ++i) {
            if (layout.moved[i] && h.sections[i].containsFileOffset(offset)) {
                return refuse(error, what + " lies in section " + h.sections[i].name + ", which has to move");
            }
        }
        if (offset >= layout.rawEnd && offset < layout.fileEnd) {
            layout.pointerFixes.emplace_back(field, static_cast<std::uint32_t>(offset - layout.rawEnd + layout.newRawEnd));
            return true;
        }
        // Bytes from keptEnd to rawEnd are rewritten, and past fileEnd new data may appear later.
        if (offset >= layout.keptEnd) return refuse(error, what + " points into data that is rewritten or past the end of the file");
        return true;
    };
    if (!relocate(h.peOffset + coffSymbolTable, "the COFF symbol table")) return false;
    const DataDirectory debug = h.directory(directoryDebug);
    if (debug.rva == 0 || debug.size == 0) return true;
    const std::optional<std::size_t> at = mapRva(h, debug.rva, debug.size);
    if (!at) return refuse(error, "the debug directory cannot be read");
    for (std::size_t e = 0; e + debugEntrySize <= debug.size; e += debugEntrySize) {
        if (!relocate(*at + e + debugRawPointer, "debug data")) return false;
    }
    return true;
}

// A new section header needs a slot of zeros between the section table and the first section's data.
bool checkFreeSectionSlot(const Headers& h, const Bytes& in, std::string* error) {
    const std::size_t n = h.sections.size();
    const std::size_t slot = h.sectionTableOffset + n * sectionHeaderSize;
    std::uint64_t firstRaw = h.sizeOfHeaders;
    for (const Section& s : h.sections) {
        if (s.rawSize) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawPointer);
    }
    bool free = slot + sectionHeaderSize <= firstRaw && n < 0xffff;
    for (std::size_t i = 0; free && i < sectionHeaderSize; ++i) free = in[slot + i] == 0;
    if (!free) return refuse(error, "no room in the headers for another section header");
    return true;
}

Bytes assembleFile(const Headers& h, const Bytes& in, const Layout& layout, const Bytes& tree) {
    Bytes out(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(layout.keptEnd));
    out.resize(static_cast<std::size_t>(layout.rsrcRaw), 0);
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(static_cast<std::size_t>(layout.rsrcRaw + layout.rsrcRawSize), 0);
    if (layout.placement == Placement::MoveReloc) {
        const Section& reloc = h.sections.back();
        out.insert(out.end(), in.begin() + reloc.rawPointer, in.begin() + reloc.rawPointer + reloc.rawSize);
        out.resize(static_cast<std::size_t>(layout.newRawEnd), 0);
    }
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(layout.rawEnd),
               in.begin() + static_cast<std::ptrdiff_t>(layout.fileEnd));
    return out;
}

// Writes the resource section's header; returns how much SizeOfInitializedData grows.
std::int64_t writeResourceSectionHeader(const Headers& h, const Layout& layout, std::uint32_t treeSize, Bytes& out) {
    const std::int64_t grown = static_cast<std::int64_t>(layout.rsrcRawSize);
    if (layout.placement != Placement::Append) {
        const Section& s = h.sections[layout.rsrc];
        write32(out, s.headerOffset + sectionVirtualSize, treeSize);
        write32(out, s.headerOffset + sectionRawSize, static_cast<std::uint32_t>(layout.rsrcRawSize));
        write32(out, s.headerOffset + sectionRawPointer, static_cast<std::uint32_t>(layout.rsrcRaw));
        return grown - s.rawSize;
    }
    const std::size_t n = h.sections.size();
    const std::size_t at = h.sectionTableOffset + n * sectionHeaderSize;
    const char name[sectionNameSize] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + sectionNameSize, out.begin() + static_cast<std::ptrdiff_t>(at));
    write32(out, at + sectionVirtualSize, treeSize);
    write32(out, at + sectionVirtualAddress, static_cast<std::uint32_t>(layout.rsrcRva));
    write32(out, at + sectionRawSize, static_cast<std::uint32_t>(layout.rsrcRawSize));
    write32(out, at + sectionRawPointer, static_cast<std::uint32_t>(layout.rsrcRaw));
    write32(out, at + sectionCharacteristics, sectionInitializedReadable);
    write16(out, h.peOffset + coffSectionCount, static_cast<std::uint16_t>(n + 1));
    return grown;
}

// Moves the .reloc section's header and the base relocation directory after the resources;
// returns how much SizeOfInitializedData grows.
std::int64_t writeMovedRelocHeader(const Headers& h, const Layout& layout, Bytes& out) {
    const Section& reloc = h.sections.back();
    std::int64_t grown = 0;
    write32(out, reloc.headerOffset + sectionVirtualAddress, static_cast<std::uint32_t>(layout.relocRva));
    if (reloc.rawSize) {
        // Its padding now sits inside the section; left outside, it would read as overlay next time.
        const std::uint64_t alignedSize = alignUp(reloc.rawSize, h.fileAlignment);
        write32(out, reloc.headerOffset + sectionRawSize, static_cast<std::uint32_t>(alignedSize));
        write32(out, reloc.headerOffset + sectionRawPointer, static_cast<std::uint32_t>(layout.relocRaw));
        grown = static_cast<std::int64_t>(alignedSize - reloc.rawSize);
    }
    const DataDirectory relocations = h.directory(directoryRelocation);
    if (relocations.rva != 0 && reloc.containsRva(relocations.rva)) {
        write32(out, h.directoryOffset(directoryRelocation),
                static_cast<std::uint32_t>(relocations.rva - reloc.virtualAddress + layout.relocRva));
    }
    return grown;
}

std::uint64_t imageEnd(const Headers& h, const Layout& layout, std::uint32_t treeSize) {
    std::uint64_t end = alignUp(layout.rsrcRva + treeSize, h.sectionAlignment);
    if (layout.placement == Placement::MoveReloc) {
        end = alignUp(layout.relocRva + h.sections.back().mappedSize(), h.sectionAlignment);
    }
    for (std::size_t i = 0; i < h.sections.size(); ++i) {
        const Section& s = h.sections[i];
        if (!layout.moved[i]) end = std::max(end, alignUp(std::uint64_t{s.virtualAddress} + s.mappedSize(), h.sectionAlignment));
    }
    return end;
}

bool updateHeaders(const Headers& h, const Bytes& in, const Layout& layout, std::uint32_t treeSize, Bytes& out,
                   std::string* error) {
    // Before the header fields, so that a debug entry overlapping the headers cannot clobber them.
    for (const auto& [field, value] : layout.pointerFixes) write32(out, field, value);
    std::int64_t initializedDelta = writeResourceSectionHeader(h, layout, treeSize, out);
    if (layout.placement == Placement::MoveReloc) initializedDelta += writeMovedRelocHeader(h, layout, out);
    const std::uint64_t end = imageEnd(h, layout, treeSize);
    if (end > maxAddress) return refuse(error, "image too large");
    write32(out, h.optionalOffset + optionalImageSize, static_cast<std::uint32_t>(end));
    const std::size_t initializedField = h.optionalOffset + optionalInitializedDataSize;
    const std::int64_t initialized = std::int64_t{read32(in, initializedField)} + initializedDelta;
    write32(out, initializedField, static_cast<std::uint32_t>(std::clamp<std::int64_t>(initialized, 0, 0xffffffff)));
    write32(out, h.directoryOffset(directoryResource), static_cast<std::uint32_t>(layout.rsrcRva));
    write32(out, h.directoryOffset(directoryResource) + 4, treeSize);
    if (h.directory(directoryCertificate).size != 0) {
        write32(out, h.directoryOffset(directoryCertificate), 0);
        write32(out, h.directoryOffset(directoryCertificate) + 4, 0);
    }
    write32(out, h.checksumOffset, computeChecksum(out, h.checksumOffset));
    return true;
}

} // namespace

std::optional<Bytes> writeImage(const Image& image, const std::vector<Resource>& resources, bool dropSignature,
                                std::string* error) {
    const Bytes& in = image.file;
    const std::optional<Headers> parsed = parseHeaders(in, error);
    if (!parsed) return std::nullopt;
    const Headers& h = *parsed;
    if (h.directories.size() <= directoryResource) return fail<Bytes>(error, "the image has no resource data directory slot");

    Layout layout;
    if (!findDataEnds(h, in, dropSignature, layout, error)) return std::nullopt;
    choosePlacement(h, layout);
    if (!checkDirectoriesStay(h, layout, error) || !placeResourceSection(h, layout, error)) return std::nullopt;
    const std::optional<Bytes> tree = buildResourceSection(resources, static_cast<std::uint32_t>(layout.rsrcRva), error);
    if (!tree) return std::nullopt;
    if (!layOutFile(h, tree->size(), layout, error) || !relocateFileOffsets(h, in, layout, error)) return std::nullopt;
    if (layout.placement == Placement::Append && !checkFreeSectionSlot(h, in, error)) return std::nullopt;

    Bytes out = assembleFile(h, in, layout, *tree);
    if (!updateHeaders(h, in, layout, static_cast<std::uint32_t>(tree->size()), out, error)) return std::nullopt;
    return out;
}

bool setTimeDateStamp(Bytes& file, std::uint32_t stamp, std::string* error) {
    const std::optional<Headers> h = parseHeaders(file, error);
    if (!h) return false;
    write32(file, h->peOffset + coffTimeDateStamp, stamp);
    write32(file, h->checksumOffset, computeChecksum(file, h->checksumOffset));
    return true;
}

std::string machineName(std::uint16_t machine) {
    if (machine == machineAmd64) return "x64";
    if (machine == machineI386) return "x86";
    char text[24];
    std::snprintf(text, sizeof text, "machine 0x%04x", machine);
    return text;
}

} // namespace korvane::pe
