// SPDX-License-Identifier: MIT
// A stand-in for the engine's editor that every platform can start: it says what it was given,
// complains once, and ends with status 7.
#include <cstdio>

int main(int argc, char* argv[]) {
    std::printf("editor");
    for (int i = 1; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\n");
    std::fprintf(stderr, "oops\n");
    return 7;
}
