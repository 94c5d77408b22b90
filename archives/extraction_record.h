// The record that lets a start trust an extracted jar without reading it: for each jar the
// launcher wrote or compared byte for byte, what identifies that very file on disk. A file whose
// size, times or file ID moved since, or that the record does not name, is compared in full again.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace korvane {

// What identifies a file: its size, last-write and change times, and its volume and file index
// (the file ID). A file altered in place keeps its ID but gets a new change time, even when its
// size and last-write time are put back.
struct FileIdentity {
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
    std::uint64_t changeTime = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// The key of a launcher executable: its full path and the identity of its file.
std::uint64_t launcherKey(const char* path, const FileIdentity& identity);

// The record's text: a first line naming the format, then one line per jar, keyed by the launcher
// (a number for the exact executable, so that another build never trusts this one's lines) and
// the jar's path. Lines that cannot be read are dropped; the newest lines are kept when it grows.
class ExtractionRecord {
public:
    ExtractionRecord() = default;
    ExtractionRecord(const ExtractionRecord&) = delete;
    ExtractionRecord& operator=(const ExtractionRecord&) = delete;

    // Takes the text of a record file (anything at all: a damaged one yields no lines).
    void read(const char* text, std::uint32_t length);
    // True when the record holds exactly this identity for the launcher's jar at path.
    bool holds(std::uint64_t launcher, const char* path, const FileIdentity& identity) const;
    // Sets the launcher's line for path.
    void put(std::uint64_t launcher, const char* path, const FileIdentity& identity);
    // The file's text, its first line included.
    const char* text() const { return lines_.text ? lines_.text : ""; }
    bool changed() const { return changed_; }

    static constexpr std::uint32_t lineLimit = 256;

private:
    TextBuffer lines_;
    bool changed_ = false;
};

} // namespace korvane
