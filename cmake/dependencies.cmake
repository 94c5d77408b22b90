# What the build takes from the machine, each found once with a message that says how to get it
# (scripts/setup.sh installs all of them on Debian).

# toml++ (libtomlplusplus-dev), header-only. A cross build must not see the host's /usr/include,
# so it gets a folder holding nothing but a link to toml++.
find_path(KORVANE_TOMLPP_ROOT toml++/toml.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT KORVANE_TOMLPP_ROOT)
    message(FATAL_ERROR "toml++ not found (scripts/setup.sh installs libtomlplusplus-dev)")
endif()
if(CMAKE_CROSSCOMPILING)
    set(KORVANE_TOMLPP_INCLUDE ${CMAKE_BINARY_DIR}/tomlplusplus)
    file(MAKE_DIRECTORY ${KORVANE_TOMLPP_INCLUDE})
    file(CREATE_LINK ${KORVANE_TOMLPP_ROOT}/toml++ ${KORVANE_TOMLPP_INCLUDE}/toml++ SYMBOLIC)
else()
    set(KORVANE_TOMLPP_INCLUDE ${KORVANE_TOMLPP_ROOT})
endif()

# jni.h comes from a JDK 17 of this machine; its machine-dependent half is ours for Windows.
set(KORVANE_JVM_ROOT /usr/lib/jvm CACHE PATH "Where the JDK 17 for jni.h is looked for")
file(GLOB KORVANE_JDK_CANDIDATES ${KORVANE_JVM_ROOT}/java-17-openjdk-*/include)
find_path(KORVANE_JDK_INCLUDE jni.h PATHS ${KORVANE_JDK_CANDIDATES} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KORVANE_JDK_INCLUDE)
    message(FATAL_ERROR "No JDK 17 found under ${KORVANE_JVM_ROOT} (scripts/setup.sh installs openjdk-17-jdk-headless)")
endif()
get_filename_component(KORVANE_JDK_HOME ${KORVANE_JDK_INCLUDE} DIRECTORY)
if(WIN32)
    set(KORVANE_JNI_INCLUDE ${PROJECT_SOURCE_DIR}/jvm/jni_windows ${KORVANE_JDK_INCLUDE})
else()
    set(KORVANE_JNI_INCLUDE ${KORVANE_JDK_INCLUDE} ${KORVANE_JDK_INCLUDE}/linux)
endif()

# GoogleTest: the host build uses the installed library (libgtest-dev); the Windows-side test
# programs build it from Debian's sources (googletest) with the cross compiler.
if(WIN32)
    find_path(KORVANE_GTEST_SOURCE googletest/include/gtest/gtest.h PATHS /usr/src/googletest
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(KORVANE_WINDOWS_TESTS AND NOT KORVANE_GTEST_SOURCE)
        message(FATAL_ERROR "GoogleTest sources not found in /usr/src/googletest (scripts/setup.sh installs googletest)")
    endif()
elseif(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest)
    if(NOT GTest_FOUND)
        message(FATAL_ERROR "GoogleTest not found (scripts/setup.sh installs libgtest-dev)")
    endif()
endif()

# A configuration without a JDK 17 stops with the message that says what to install.
function(korvane_dependency_tests)
    add_test(NAME dependencies_name_a_missing_jdk
             COMMAND ${CMAKE_COMMAND} -G Ninja -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_BINARY_DIR}/missing-jdk --fresh
                     -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                     -DKORVANE_JVM_ROOT=${CMAKE_BINARY_DIR}/no-such-folder)
    set_tests_properties(dependencies_name_a_missing_jdk PROPERTIES
        PASS_REGULAR_EXPRESSION
        "No JDK 17 found under[^(]*no-such-folder[ \n]+\\(scripts/setup.sh[ \n]+installs[ \n]+openjdk-17-jdk-headless\\)")
endfunction()

# zstd's C library (its released source, which scripts/setup.sh fetches from PyPI into a cache): the
# launcher carries the decompressor, korvane-pack the compressor. Built with the project's compiler
# for every target, without its warnings (not our code) and without assembly, legacy formats or
# error texts (the launcher has its own).
set(KORVANE_ZSTD_SOURCE $ENV{HOME}/.cache/korvane/zstd/lib CACHE PATH "zstd's lib folder")
if(NOT EXISTS ${KORVANE_ZSTD_SOURCE}/zstd.h)
    message(FATAL_ERROR "zstd's source not found in ${KORVANE_ZSTD_SOURCE} (scripts/setup.sh fetches it)")
endif()
function(korvane_zstd_library name part)
    file(GLOB sources ${KORVANE_ZSTD_SOURCE}/${part}/*.c)
    add_library(${name} STATIC ${sources})
    set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS -w -O2 -ffunction-sections)
    target_compile_definitions(${name} PRIVATE ZSTD_DISABLE_ASM ZSTD_LEGACY_SUPPORT=0 ZSTD_STRIP_ERROR_STRINGS
                               ZSTD_NO_TRACE ZSTD_MULTITHREAD)
    target_include_directories(${name} SYSTEM PUBLIC ${KORVANE_ZSTD_SOURCE})
endfunction()
# The compressor uses as many threads as the build machine has; its output does not depend on how many.
korvane_zstd_library(korvane_zstd_common common)
if(NOT WIN32)
    find_package(Threads REQUIRED)
    target_link_libraries(korvane_zstd_common PUBLIC Threads::Threads)
endif()
korvane_zstd_library(korvane_zstd_decompress decompress)
# Built for size: every launcher carries it. One Huffman decoder, the short-sequence path, no inlining
# and no run-time choice of BMI2 code halve it (about 90 KB less), and unpacking Java 21 under Wine
# takes no measurably longer.
set_property(TARGET korvane_zstd_decompress PROPERTY COMPILE_OPTIONS -w -Os -ffunction-sections)
target_compile_definitions(korvane_zstd_decompress PRIVATE HUF_FORCE_DECOMPRESS_X1 ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT
                           ZSTD_NO_INLINE DYNAMIC_BMI2=0)
korvane_zstd_library(korvane_zstd_compress compress)
target_link_libraries(korvane_zstd_decompress PUBLIC korvane_zstd_common)
target_link_libraries(korvane_zstd_compress PUBLIC korvane_zstd_common)
