#include "runtime/runtime_verdicts.h"

#include <cstring>

#include "base/java_version.h"
#include "base/pe_format.h"
#include "base/text.h"
#include "base/text_format.h"
#include "base/trace.h"

namespace korvane {

RuntimeCandidates runtimeCandidates;

namespace {

void copyCut(char* out, std::size_t size, const char* text) {
    if (!text) text = "";
    formatText(out, size, "%s", text);
}

// How telling a library problem is: a runtime of another architecture explains more than a
// missing file in one of the several places a library may lie.
int weight(Verdict verdict) {
    switch (verdict) {
    case Verdict::OtherArchitecture: return 3;
    case Verdict::Folder: return 2;
    case Verdict::MissingFile: return 1;
    default: return 0;
    }
}

CandidateVerdict& newEntry(Verdict verdict, const char* where, const char* version) {
    RuntimeCandidates& all = runtimeCandidates;
    static CandidateVerdict overflow;
    CandidateVerdict& entry = all.count < RuntimeCandidates::capacity ? all.entries[all.count++] : overflow;
    if (&entry == &overflow) ++all.dropped;
    entry = CandidateVerdict{};
    entry.verdict = verdict;
    entry.search = all.search;
    copyCut(entry.where, sizeof entry.where, where);
    // Installers write homes with and without a final backslash; one runtime is named one way.
    for (std::size_t length = std::strlen(entry.where); length > 3 && entry.where[length - 1] == '\\';) {
        entry.where[--length] = '\0';
    }
    copyCut(entry.version, sizeof entry.version, version);
    return entry;
}

void traceEntry(const char* kind, const CandidateVerdict& entry) {
    if (!tracing()) return;
    char words[1024];
    describeVerdict(entry, runtimeCandidates.limits, false, words, sizeof words);
    trace("runtime", "%s %s: %s", kind, entry.where, words);
}

const char* originWords(VersionOrigin origin) {
    switch (origin) {
    case VersionOrigin::RegistryKey: return " (from the registry key's name)";
    case VersionOrigin::ReleaseFile: return " (from its release file)";
    case VersionOrigin::FolderName: return " (from the folder's name)";
    default: return "";
    }
}

// file, relative to where when brief and it lies below it.
const char* shownFile(const CandidateVerdict& candidate, bool brief) {
    const std::size_t length = std::strlen(candidate.where);
    if (brief && length > 0 && std::strncmp(candidate.file, candidate.where, length) == 0 &&
        candidate.file[length] == '\\') {
        return candidate.file + length + 1;
    }
    return candidate.file;
}

std::uint32_t releaseOf(std::uint32_t limit) { return requiredRelease(limit); }

// text cut to at most `limit` characters, its middle replaced by "...".
void appendMiddleCut(TextBuffer* out, const char* text, std::size_t limit) {
    const std::size_t length = std::strlen(text);
    if (length <= limit) {
        appendText(out, text);
        return;
    }
    const std::size_t head = (limit - 3) / 2;
    const std::size_t tail = limit - 3 - head;
    char piece[detailLineLength + 1];
    std::memcpy(piece, text, head);
    std::memcpy(piece + head, "...", 3);
    std::memcpy(piece + head + 3, text + length - tail, tail + 1);
    appendText(out, piece);
}

} // namespace

const char* machineName(std::uint16_t machine) {
    switch (machine) {
    case pe::machineI386: return "x86";
    case pe::machineAmd64: return "x64";
    case 0xAA64: return "ARM64";
    case 0x01C0:
    case 0x01C4: return "ARM";
    case 0x0200: return "Itanium";
    default: return "unknown";
    }
}

std::size_t describeVerdict(const CandidateVerdict& candidate, const SearchLimits& limits, bool brief, char* out,
                            std::size_t size) {
    const char* file = shownFile(candidate, brief);
    const char* version = candidate.version;
    const char* origin = originWords(candidate.origin);
    std::size_t written = 0;
    switch (candidate.verdict) {
    case Verdict::Qualifies:
        written =
            *version ? formatText(out, size, "qualifies (version %s)", version) : formatText(out, size, "qualifies");
        break;
    case Verdict::Chosen: written = formatText(out, size, "chosen"); break;
    case Verdict::Older:
        written = formatText(out, size, "qualifies (version %s), but version %s is newer", version, candidate.reason);
        break;
    case Verdict::MissingFile:
        written = *file ? formatText(out, size, "missing file %s", file)
                        : formatText(out, size, "missing file: no jvm.dll where one belongs");
        break;
    case Verdict::Folder: written = formatText(out, size, "a folder, not a file: %s", file); break;
    case Verdict::OtherArchitecture:
        written = formatText(out, size, "other architecture: %s has machine type 0x%04X (%s), this launcher is %s",
                             file, candidate.machine, machineName(candidate.machine), machineName(limits.machine));
        break;
    case Verdict::NoVersion:
        written = formatText(out, size, "no version found (no release file, no digits in its name)");
        break;
    case Verdict::BelowMinimum:
        written =
            formatText(out, size, "version %s%s is below the minimum %u", version, origin, releaseOf(limits.minimum));
        break;
    case Verdict::AboveMaximum:
        written =
            formatText(out, size, "version %s%s is above the maximum %u", version, origin, releaseOf(limits.maximum));
        break;
    case Verdict::LoadFailed: written = formatText(out, size, "load failed: %s", candidate.reason); break;
    }
    return written;
}

void startRuntimeDiscovery(const SearchLimits& limits) {
    runtimeCandidates.count = 0;
    runtimeCandidates.dropped = 0;
    runtimeCandidates.search = RuntimeSearch::PathList;
    runtimeCandidates.limits = limits;
    runtimeCandidates.hasFileProblem = false;
    if (!tracing()) return;
    char maximum[16] = "none";
    if (limits.maximum) formatText(maximum, sizeof maximum, "%u", releaseOf(limits.maximum));
    trace("runtime", "looking for a runtime: minimum %u, maximum %s, architecture %s", releaseOf(limits.minimum),
          maximum, machineName(limits.machine));
}

void beginRuntimeSearch(RuntimeSearch search) {
    runtimeCandidates.search = search;
    runtimeCandidates.hasFileProblem = false;
    trace("runtime", "search %d: %s", searchDigit(search), searchName(search));
}

void noteLibraryFile(const char* path, Verdict verdict, std::uint16_t machine) {
    RuntimeCandidates& all = runtimeCandidates;
    if (verdict == Verdict::OtherArchitecture) {
        trace("runtime", "  file %s: other architecture: machine type 0x%04X (%s), this launcher is %s", path, machine,
              machineName(machine), machineName(all.limits.machine));
    } else {
        trace("runtime", "  file %s: %s", path,
              verdict == Verdict::Qualifies ? "a library this launcher can load"
              : verdict == Verdict::Folder  ? "a folder, not a file"
                                            : "missing");
    }
    if (verdict == Verdict::Qualifies) return;
    if (all.hasFileProblem && weight(all.fileProblem.verdict) >= weight(verdict)) return;
    all.fileProblem = CandidateVerdict{};
    all.fileProblem.verdict = verdict;
    all.fileProblem.machine = machine;
    copyCut(all.fileProblem.file, sizeof all.fileProblem.file, path);
    all.hasFileProblem = true;
}

void noteVersionRejected(const char* where, const char* version, VersionOrigin origin) {
    const SearchLimits& limits = runtimeCandidates.limits;
    VersionName read;
    Verdict verdict = Verdict::NoVersion;
    if (version && readVersionName(version, &read)) {
        verdict = versionQualifies(version, limits.minimum) ? Verdict::AboveMaximum : Verdict::BelowMinimum;
    }
    CandidateVerdict& entry = newEntry(verdict, where, version);
    entry.origin = origin;
    runtimeCandidates.hasFileProblem = false;
    traceEntry("candidate", entry);
}

void noteLibraryRejected(const char* where, const char* version) {
    RuntimeCandidates& all = runtimeCandidates;
    CandidateVerdict& entry = newEntry(Verdict::MissingFile, where, version);
    if (all.hasFileProblem) {
        entry.verdict = all.fileProblem.verdict;
        entry.machine = all.fileProblem.machine;
        std::memcpy(entry.file, all.fileProblem.file, sizeof entry.file);
    }
    all.hasFileProblem = false;
    traceEntry("candidate", entry);
}

void noteQualifies(const char* where, const char* version) {
    runtimeCandidates.hasFileProblem = false;
    traceEntry("candidate", newEntry(Verdict::Qualifies, where, version));
}

void noteOlder(const char* where, const char* version, const char* newer) {
    runtimeCandidates.hasFileProblem = false;
    CandidateVerdict& entry = newEntry(Verdict::Older, where, version);
    copyCut(entry.reason, sizeof entry.reason, newer);
    traceEntry("candidate", entry);
}

void noteChosen(const char* library, const char* home) {
    CandidateVerdict& entry = newEntry(Verdict::Chosen, library, "");
    traceEntry("candidate", entry);
    traceValue("runtime", "chosen library", library);
    traceValue("runtime", "Java home", home);
}

void noteLoadFailed(const char* library, const char* systemText) {
    CandidateVerdict& entry = newEntry(Verdict::LoadFailed, library, "");
    copyCut(entry.reason, sizeof entry.reason, systemText);
    // The system's text ends in a line break.
    for (std::size_t length = std::strlen(entry.reason);
         length > 0 &&
         (entry.reason[length - 1] == '\n' || entry.reason[length - 1] == '\r' || entry.reason[length - 1] == ' ');) {
        entry.reason[--length] = '\0';
    }
    traceEntry("candidate", entry);
}

HeapText runtimeNotFoundDetails(const RuntimeCandidates& candidates, const char* places, const char* hint) {
    TextBuffer out;
    int lines = 0;
    int left = 0;
    const auto addLine = [&](const char* line) {
        if (lines >= detailLineLimit - 3) { // room for "... and N more" and the hint
            ++left;
            return;
        }
        appendMiddleCut(&out, line, detailLineLength);
        appendText(&out, "\r\n");
        ++lines;
    };
    // A text too long for one line goes on over several, broken after a comma where there is
    // one, else at a blank.
    const auto addWrapped = [&](char* text, const char* indent, const char* continuation, bool counted) {
        while (*text) {
            const std::size_t room = detailLineLength - std::strlen(indent);
            std::size_t length = std::strlen(text);
            if (length > room) {
                std::size_t cut = room;
                while (cut > room / 2 && std::strncmp(text + cut - 2, ", ", 2) != 0) --cut;
                if (cut > room / 2) {
                    length = cut - 1;
                } else {
                    for (cut = room; cut > 0 && text[cut] != ' '; --cut) {}
                    length = cut > 0 ? cut : room;
                }
            }
            TextBuffer line;
            appendText(&line, indent);
            const char kept = text[length];
            text[length] = '\0';
            appendText(&line, text);
            text[length] = kept;
            if (counted) {
                addLine(line.text);
            } else {
                appendText(&out, line.text);
                appendText(&out, "\r\n");
            }
            text += length;
            while (*text == ' ') ++text;
            indent = continuation;
        }
    };
    if (candidates.count == 0) {
        addLine("No Java runtime was found in any of these places:");
        const HeapText copy(copyText(places));
        char* cursor = nullptr;
        for (char* place = nextToken(copy.get(), "\r\n", &cursor); place;
             place = nextToken(copy.get(), "\r\n", &cursor)) {
            addWrapped(place, "  ", "    ", true);
        }
    } else {
        addLine("Java runtimes looked at, and why none was taken:");
        for (int i = 0; i < candidates.count; ++i) {
            const CandidateVerdict& candidate = candidates.entries[i];
            char words[512];
            describeVerdict(candidate, candidates.limits, true, words, sizeof words);
            // The verdict is what matters: a long path gives way in its middle.
            TextBuffer line;
            appendText(&line, "  ");
            appendMiddleCut(&line, candidate.where, detailLineLength / 2);
            appendText(&line, ": ");
            appendText(&line, words);
            addLine(line.text);
        }
        left += candidates.dropped;
    }
    if (left > 0) {
        char line[96];
        formatText(line, sizeof line, "... and %d more, listed in the trace.", left);
        appendText(&out, line);
        appendText(&out, "\r\n");
    }
    // The hint is the way to everything left out: it is never cut, only wrapped.
    const HeapText hintCopy(copyText(hint));
    addWrapped(hintCopy.get(), "", "", false);
    return HeapText(out.text ? out.take() : copyText(""));
}

} // namespace korvane
