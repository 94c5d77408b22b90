#include "jvm/log_rotation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvane {
namespace {

struct Generations {
    std::set<int> present;
    int highestAsked = -1;
};

bool isPresent(void* context, int generation) {
    auto* generations = static_cast<Generations*>(context);
    if (generation > generations->highestAsked) generations->highestAsked = generation;
    return generations->present.count(generation) != 0;
}

// "remove 3, 2>3, 1>2, 0>1"
std::string shown(const LogRotationPlan& plan) {
    std::string text;
    for (int i = 0; i < plan.count; ++i) {
        const LogRotationStep& step = plan.steps[i];
        if (!text.empty()) text += ", ";
        text += step.kind == LogRotationStep::Kind::remove ? "remove " + std::to_string(step.from)
                                                           : std::to_string(step.from) + ">" + std::to_string(step.to);
    }
    return text;
}

std::set<int> upTo(int last) {
    std::set<int> all;
    for (int g = 0; g <= last; ++g) all.insert(g);
    return all;
}

std::string shiftedFrom(int top) {
    std::string text = "remove " + std::to_string(top);
    for (int from = top - 1; from >= 0; --from) text += ", " + std::to_string(from) + ">" + std::to_string(from + 1);
    return text;
}

TEST(LogRotation, PlansMoveEachGenerationUpToTheFirstGapAndTheLogLast) {
    const struct Row {
        const char* label;
        int kept;
        std::set<int> present; // 0: the log with content, g: log.g
        std::string expected;
        int highestAsked; // -1: nothing asked
    } rows[] = {
        {"0 kept: the log is emptied as ever", 0, {0, 1}, "", -1},
        {"below 0 reads as 0", -3, {0}, "", -1},
        {"no log, or an empty one", 1, {1}, "", 0},
        {"first start with a log", 1, {0}, "0>1", 1},
        {"one kept, one there: it goes", 1, {0, 1}, "remove 1, 0>1", 1},
        {"three kept, one there", 3, {0, 1}, "1>2, 0>1", 2},
        {"three kept, two there", 3, {0, 1, 2}, "2>3, 1>2, 0>1", 3},
        {"three kept, all there: the oldest goes", 3, {0, 1, 2, 3}, "remove 3, 2>3, 1>2, 0>1", 3},
        {"gap at 1 (a failed start): older logs stay", 3, {0, 2, 3}, "0>1", 1},
        {"gap at 2: only 1 moves up", 3, {0, 1, 3}, "1>2, 0>1", 2},
        {"fewer kept than before: higher ones left alone", 2, {0, 1, 2, 3, 4}, "remove 2, 1>2, 0>1", 2},
        {"the most kept", 99, upTo(99), shiftedFrom(99), 99},
        {"beyond the most: held to 99", 150, upTo(120), shiftedFrom(99), 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Generations generations{row.present};
        const LogRotationPlan plan = planLogRotation(row.kept, isPresent, &generations);
        EXPECT_EQ(shown(plan), row.expected);
        EXPECT_EQ(generations.highestAsked, row.highestAsked);
    }
}

TEST(LogRotation, GenerationNamesAndTheirSpace) {
    const struct Row {
        const char* log;
        int generation;
        std::size_t size;
        const char* expected; // null: does not fit
    } rows[] = {
        {"C:\\logs\\out.log", 0, 64, "C:\\logs\\out.log"},
        {"C:\\logs\\out.log", 1, 64, "C:\\logs\\out.log.1"},
        {"C:\\logs\\out.log", 99, 64, "C:\\logs\\out.log.99"},
        {"out.log", 12, 11, "out.log.12"},
        {"out.log", 12, 10, nullptr},
        {"out.log", 0, 8, "out.log"},
        {"out.log", 0, 7, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.log) + " generation " + std::to_string(row.generation) + " in " +
                     std::to_string(row.size));
        char out[64] = "untouched";
        const bool fits = logGenerationName(row.log, row.generation, out, row.size);
        EXPECT_EQ(fits, row.expected != nullptr);
        if (row.expected) EXPECT_STREQ(out, row.expected);
    }
}

TEST(LogRotation, OneLogWhateverTheCaseOfItsLetters) {
    const struct Row {
        const char* first;
        const char* second;
        bool same;
    } rows[] = {
        {"C:\\Logs\\app.log", "c:\\LOGS\\APP.LOG", true},
        {"C:\\Logs\\app.log", "C:\\Logs\\app.log", true},
        {"C:\\Logs\\app.log", "C:\\Logs\\app.log.1", false},
        {"C:\\Logs\\app.log", "C:\\Logs\\app.lo", false},
        {"C:\\Logs\\out.log", "C:\\Logs\\err.log", false},
        {"C:\\Logs\\[a].log", "C:\\Logs\\{a}.log", false}, // neighbours of the letters differ by 0x20 too
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.first) + " / " + row.second);
        EXPECT_EQ(sameLogPath(row.first, row.second), row.same);
        EXPECT_EQ(sameLogPath(row.second, row.first), row.same);
    }
}

} // namespace
} // namespace korvane
