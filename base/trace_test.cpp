#include "base/trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace korvane;

namespace {

// A sink that keeps the lines and a clock the test moves.
struct Recorder {
    std::vector<std::string> lines;
    std::uint64_t now = 7000000; // the trace's time 0 is whatever the clock reads at the start

    static void write(void* context, const char* text, std::size_t length) {
        static_cast<Recorder*>(context)->lines.emplace_back(text, length);
    }
    static std::uint64_t clock(void* context) { return static_cast<Recorder*>(context)->now; }

    TraceSink sink{write, clock, this};
    Recorder() { startTraceOn(&sink); }
    ~Recorder() { startTraceOn(nullptr); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
};

TEST(TraceLine, PutsTheMillisecondsAndTheSectionInFront) {
    struct Row {
        const char* label;
        std::uint64_t microseconds;
        const char* section;
        const char* text;
        const char* line;
    } rows[] = {
        {"time 0", 0, "launcher", "path", "     0 ms  launcher    path\r\n"},
        {"parts of a millisecond are cut", 1999, "runtime", "x", "     1 ms  runtime     x\r\n"},
        {"seconds", 12345678, "step", "main", " 12345 ms  step        main\r\n"},
        {"a long section keeps its length", 5000, "extraction-long", "y", "     5 ms  extraction-long  y\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        char out[256];
        const std::size_t length = formatTraceLine(out, sizeof out, row.microseconds, row.section, row.text);
        EXPECT_EQ(std::string(out, length), row.line);
    }
}

TEST(TraceLine, IsCutToFitAndStillEndsItsLine) {
    char out[24];
    const std::size_t length = formatTraceLine(out, sizeof out, 0, "runtime", "a text far too long for the line");
    EXPECT_EQ(length, sizeof out - 1);
    EXPECT_EQ(std::string(out, length), "     0 ms  runtime   \r\n");
}

TEST(TraceLine, MillisecondsKeepOneDecimalRounded) {
    struct Row {
        std::uint64_t microseconds;
        const char* shown;
    } rows[] = {{0, "0.0"}, {49, "0.0"}, {50, "0.1"}, {1234, "1.2"}, {1250, "1.3"}, {999960, "1000.0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.microseconds);
        char out[32];
        formatMilliseconds(out, sizeof out, row.microseconds);
        EXPECT_STREQ(out, row.shown);
    }
}

TEST(Trace, WritesNothingAndCallsNoClockWhileOff) {
    startTraceOn(nullptr);
    EXPECT_FALSE(tracing());
    // With no sink, any call into one would crash: these must return at once.
    trace("runtime", "%s", "x");
    traceValue("runtime", "a", "b");
    traceStep("settings");
    traceSettings(LauncherSettings{});
}

TEST(Trace, LinesCountFromTheStart) {
    Recorder recorder;
    recorder.now += 2500;
    trace("runtime", "search %d: %s", 6, "vendor keys");
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "     2 ms  runtime     search 6: vendor keys\r\n");
}

TEST(Trace, StepDurationsAddUpToTheTimeOfTheLast) {
    Recorder recorder;
    const std::uint64_t ends[] = {1500, 1500, 40250, 1040250};
    const char* expected[] = {"step        settings: 1.5 ms", "step        extraction: 0.0 ms",
                              "step        runtime search: 38.8 ms", "step        JVM creation: 1000.0 ms"};
    const char* names[] = {"settings", "extraction", "runtime search", "JVM creation"};
    const std::uint64_t start = recorder.now;
    for (int i = 0; i < 4; ++i) {
        recorder.now = start + ends[i];
        traceStep(names[i]);
    }
    ASSERT_EQ(recorder.lines.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(recorder.lines[i].find(expected[i]), std::string::npos) << recorder.lines[i];
    }
    EXPECT_EQ(recorder.lines[3].substr(0, 9), "  1040 ms");
}

TEST(Trace, ValuesStayOnOneLineAndAreNeverCut) {
    Recorder recorder;
    const std::string longValue(5000, 'x');
    struct Row {
        const char* label;
        std::string value;
        std::string shown;
    } rows[] = {
        {"plain", "C:\\app\\lib", "C:\\app\\lib"},
        {"line ends and tabs", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"other control characters", std::string("x\x01y\x7F", 4), "x\\x01y\\x7F"},
        {"UTF-8 passes", "Zo\xC3\xAB", "Zo\xC3\xAB"},
        {"printf signs are text", "%s %d %%", "%s %d %%"},
        {"longer than a formatted line", longValue, longValue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        recorder.lines.clear();
        traceValue("settings", "classPath", row.value.c_str());
        ASSERT_EQ(recorder.lines.size(), 1u);
        EXPECT_EQ(recorder.lines[0], "     0 ms  settings    classPath: " + row.shown + "\r\n");
    }
}

TEST(Trace, SettingsAreListedInTheTablesOrderWithTheirValues) {
    Recorder recorder;
    LauncherSettings loaded;
    char mainClass[] = "com/example/Main";
    char classPath[] = "lib;app.jar";
    loaded.mainClass = mainClass;
    loaded.classPath = classPath;
    loaded.extractionMode = ExtractionMode::temporaryFolder;
    loaded.console = true;
    traceSettings(loaded);
    EXPECT_EQ(recorder.lines.size(), std::size(settingTable));
    const auto shown = [&](const std::string& key) {
        for (const std::string& line : recorder.lines) {
            const std::size_t at = line.find(key + ": ");
            if (at != std::string::npos) return line.substr(at + key.size() + 2, line.size() - at - key.size() - 4);
        }
        return std::string("<absent>");
    };
    EXPECT_EQ(shown("mainClass"), "com/example/Main");
    EXPECT_EQ(shown("classPath"), "lib;app.jar");
    EXPECT_EQ(shown("extractionMode"), "2");
    EXPECT_EQ(shown("console"), "1");
    EXPECT_EQ(shown("allowMultipleInstances"), "0");
    EXPECT_EQ(shown("jvmOptions"), "");
    EXPECT_NE(recorder.lines.front().find(settingTable[0].field), std::string::npos);
}

} // namespace
