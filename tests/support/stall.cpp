// SPDX-License-Identifier: MIT
// A stand-in for an external program that never finishes its work, on every platform.
#include <chrono>
#include <thread>

int main() {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
}
