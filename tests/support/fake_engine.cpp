// SPDX-License-Identifier: MIT
// A stand-in for the engine's editor that every platform can start: it says what it was given,
// complains once, and ends with status 7. Where FAKE_ENGINE_STARTS names a file, it only adds its
// own file name and its arguments to it, quietly, so a test can tell which of several editors
// was started, and how. Where FAKE_ENGINE_RECORD names a file, it writes there, each ended by a
// NUL so that empty and spaced arguments stay what they are, its process id, its file name and
// its arguments; then, with FAKE_ENGINE_WAIT set, it waits to be ended, else it ends with 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

int main(int argc, char* argv[]) {
    if (const char* record = std::getenv("FAKE_ENGINE_RECORD"); record && *record) {
        std::string text = std::to_string(getpid());
        text += '\0';
        const char* name = argv[0];
        for (const char* at = argv[0]; *at; ++at)
            if (*at == '/' || *at == '\\') name = at + 1;
        for (int i = 0; i < argc; ++i)
            (text += i == 0 ? name : argv[i]) += '\0';
        // Whole, or not at all: the test waits for the file to appear.
        const std::string partial = std::string(record) + ".part";
        if (std::FILE* file = std::fopen(partial.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
            std::rename(partial.c_str(), record);
        }
        while (std::getenv("FAKE_ENGINE_WAIT"))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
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
