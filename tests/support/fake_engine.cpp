// SPDX-License-Identifier: MIT
// A stand-in for the engine's editor that every platform can start: it says what it was given,
// complains once, and ends with status 7. Where FAKE_ENGINE_STARTS names a file, it only adds its
// own file name and its arguments to it, quietly, so a test can tell which of several editors
// was started, and how.
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (const char* starts = std::getenv("FAKE_ENGINE_STARTS"); starts && *starts) {
        if (std::FILE* log = std::fopen(starts, "a")) {
            const char* name = argv[0];
            for (const char* at = argv[0]; *at; ++at)
                if (*at == '/' || *at == '\\') name = at + 1;
            std::fprintf(log, "%s", name);
            for (int i = 1; i < argc; ++i)
                std::fprintf(log, " %s", argv[i]);
            std::fprintf(log, "\n");
            std::fclose(log);
        }
        return 0;
    }
    std::printf("editor");
    for (int i = 1; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\n");
    std::fprintf(stderr, "oops\n");
    return 7;
}
