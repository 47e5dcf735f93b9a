// SPDX-License-Identifier: MIT
// A stand-in editor for bench_open: on its start it appends the monotonic clock's reading, in
// nanoseconds, to the file STAMP_FILE names, and ends. Plain C++, so that its own start costs
// what a process's start costs and nothing more.
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main() {
    // The steady clock is the system's monotonic one, which every process reads alike.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    const char* path = std::getenv("STAMP_FILE");
    FILE* file = path ? std::fopen(path, "a") : nullptr;
    if (!file) return 1;
    std::fprintf(file, "%lld\n", static_cast<long long>(now.count()));
    return std::fclose(file) == 0 ? 0 : 1;
}
