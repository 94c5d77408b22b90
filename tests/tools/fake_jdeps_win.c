/* Stands in for jdeps in the tests of `korvane-pack modules` on Windows: writes the words it was
 * given, one a line, to the file KORVANE_FAKE_JDEPS_WORDS names, prints KORVANE_FAKE_JDEPS_PRINT
 * and ends with the exit code KORVANE_FAKE_JDEPS_EXIT (0 when not set). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static int variable(const char* name, char* value, DWORD size) {
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    return length > 0 && length < size;
}

int main(int argc, char** argv) {
    char path[MAX_PATH], print[1024], code[16];
    if (variable("KORVANE_FAKE_JDEPS_WORDS", path, sizeof path)) {
        FILE* words = fopen(path, "wb");
        if (!words) return 3;
        for (int i = 1; i < argc; ++i) fprintf(words, "%s\n", argv[i]);
        fclose(words);
    }
    if (variable("KORVANE_FAKE_JDEPS_PRINT", print, sizeof print)) printf("%s\n", print);
    fprintf(stderr, "fake jdeps ran\n");
    return variable("KORVANE_FAKE_JDEPS_EXIT", code, sizeof code) ? atoi(code) : 0;
}
