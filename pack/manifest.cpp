#include "pack/manifest.h"

#include <cstring>

namespace korvane::pack {

namespace {

constexpr const char* blanks = " \t\r\n";

struct Tag {
    std::size_t nameEnd = 0; // just after the element's name
    std::size_t end = 0;     // just after the closing '>'
};

// The start tag of the first element with this local name, comments and processing
// instructions passed over.
std::optional<Tag> findStartTag(const std::string& xml, const char* localName) {
    const std::size_t nameLength = std::strlen(localName);
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        if (xml.compare(at, 4, "<!--") == 0) {
            at = xml.find("-->", at + 4);
            if (at == std::string::npos) return std::nullopt;
            continue;
        }
        const std::size_t nameStart = at + 1;
        const std::size_t nameEnd = xml.find_first_of(" \t\r\n/>", nameStart);
        if (nameEnd == std::string::npos) return std::nullopt;
        const std::size_t colon = xml.rfind(':', nameEnd);
        const std::size_t local = colon != std::string::npos && colon >= nameStart ? colon + 1 : nameStart;
        if (nameEnd - local != nameLength || xml.compare(local, nameLength, localName) != 0) continue;
        const std::size_t close = xml.find('>', nameEnd);
        if (close == std::string::npos) return std::nullopt;
        return Tag{nameEnd, close + 1};
    }
    return std::nullopt;
}

// Where the value of an attribute of a start tag lies (between its quotes).
std::optional<std::pair<std::size_t, std::size_t>> attributeValue(const std::string& xml, const Tag& tag,
                                                                  const char* name) {
    const std::size_t length = std::strlen(name);
    for (std::size_t at = tag.nameEnd; at < tag.end; ++at) {
        if (xml.compare(at, length, name) != 0 || std::strchr(blanks, xml[at - 1]) == nullptr) continue;
        std::size_t equals = xml.find_first_not_of(blanks, at + length);
        if (equals >= tag.end || xml[equals] != '=') continue;
        const std::size_t quote = xml.find_first_not_of(blanks, equals + 1);
        if (quote >= tag.end || (xml[quote] != '"' && xml[quote] != '\'')) return std::nullopt;
        const std::size_t closing = xml.find(xml[quote], quote + 1);
        if (closing >= tag.end) return std::nullopt;
        return std::make_pair(quote + 1, closing);
    }
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string elementText(const std::string& xml, const char* localName) {
    const auto tag = findStartTag(xml, localName);
    if (!tag || xml[tag->end - 2] == '/') return {};
    const std::size_t next = xml.find('<', tag->end);
    return trimmed(xml.substr(tag->end, next == std::string::npos ? std::string::npos : next - tag->end));
}

} // namespace

bool isExecutionLevel(const std::string& level) {
    for (const char* known : executionLevels) {
        if (level == known) return true;
    }
    return false;
}

ManifestFacts readManifestFacts(const std::string& xml) {
    ManifestFacts facts;
    if (const auto tag = findStartTag(xml, "requestedExecutionLevel")) {
        if (const auto value = attributeValue(xml, *tag, "level")) {
            facts.executionLevel = xml.substr(value->first, value->second - value->first);
        }
    }
    facts.dpiAware = elementText(xml, "dpiAware");
    facts.dpiAwareness = elementText(xml, "dpiAwareness");
    facts.activeCodePage = elementText(xml, "activeCodePage");
    return facts;
}

std::optional<std::string> withExecutionLevel(const std::string& xml, const std::string& level, std::string* error) {
    const auto tag = findStartTag(xml, "requestedExecutionLevel");
    const auto value = tag ? attributeValue(xml, *tag, "level") : std::nullopt;
    if (!value) {
        *error = "the template's manifest declares no requestedExecutionLevel level to set";
        return std::nullopt;
    }
    std::string out = xml;
    out.replace(value->first, value->second - value->first, level);
    return out;
}

} // namespace korvane::pack
