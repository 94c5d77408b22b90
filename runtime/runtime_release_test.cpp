#include "runtime/runtime_release.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace korvane {
namespace {

using Files = std::map<std::string, std::string>;

bool readFrom(const char* path, char* buffer, std::size_t size, void* context) {
    const auto& files = *static_cast<const Files*>(context);
    const auto found = files.find(path);
    if (found == files.end()) return false;
    const std::size_t length = found->second.size() < size - 1 ? found->second.size() : size - 1;
    std::memcpy(buffer, found->second.data(), length);
    buffer[length] = '\0';
    return true;
}

struct Case {
    const char* name;
    const char* library;
    Files files;
    std::uint32_t release;
};

TEST(RuntimeFeatureRelease, ReadsTheReleaseFileOfTheLibrarysRuntime) {
    const Case cases[] = {
        {"release 17 runtime", R"(C:\jdk-17\bin\server\jvm.dll)",
         {{R"(C:\jdk-17\release)", "IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"17.0.9\"\n"}}, 17},
        {"old version style", R"(C:\jre8\bin\client\jvm.dll)", {{R"(C:\jre8\release)", "JAVA_VERSION=\"1.8.0_392\"\r\n"}}, 8},
        {"JDK 8 keeps its release file above jre", R"(C:\jdk8\jre\bin\server\jvm.dll)",
         {{R"(C:\jdk8\release)", "JAVA_VERSION=\"1.8.0_392\"\n"}}, 8},
        {"a jre folder's own release file wins", R"(C:\x\jre\bin\server\jvm.dll)",
         {{R"(C:\x\jre\release)", "JAVA_VERSION=\"11.0.2\"\n"}, {R"(C:\x\release)", "JAVA_VERSION=\"1.8.0_1\"\n"}}, 11},
        {"no release file", R"(C:\jdk-21\bin\server\jvm.dll)", {}, 0},
        {"release file without a version", R"(C:\jdk-21\bin\server\jvm.dll)", {{R"(C:\jdk-21\release)", "OS_NAME=\"Windows\"\n"}}, 0},
        {"version that is no number", R"(C:\jdk-21\bin\server\jvm.dll)", {{R"(C:\jdk-21\release)", "JAVA_VERSION=\"x\"\n"}}, 0},
        {"library too near the root", R"(C:\jvm.dll)", {{R"(C:\release)", "JAVA_VERSION=\"17\"\n"}}, 0},
        {"forward slashes", "/opt/jdk-25/bin/server/jvm.dll", {{"/opt/jdk-25\\release", "JAVA_VERSION=\"25.0.2\"\n"}}, 25},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(runtimeFeatureRelease(row.library, readFrom, const_cast<Files*>(&row.files)), row.release);
    }
}

TEST(RuntimeFeatureRelease, APathLongerThanAnyFolderIsUnknown) {
    const std::string library = std::string(2000, 'a') + R"(\bin\server\jvm.dll)";
    Files files{{std::string(2000, 'a') + R"(\release)", "JAVA_VERSION=\"17\"\n"}};
    EXPECT_EQ(runtimeFeatureRelease(library.c_str(), readFrom, &files), 0u);
}

} // namespace
} // namespace korvane
