// SPDX-License-Identifier: MIT
// A stand-in editor for bench_open: on its start it appends the monotonic clock's reading, in
// nanoseconds, to the file STAMP_FILE names, and ends. Plain C++, so that its own start costs
// what a process's start costs and nothing more.
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = std::getenv("STAMP_FILE");
    FILE* file = path ? std::fopen(path, "a") : nullptr;
    if (!file) return 1;
    std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    return std::fclose(file) == 0 ? 0 : 1;
}
