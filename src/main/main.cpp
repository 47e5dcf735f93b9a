#include "backend.h"

#include <cstdio>
#include <exception>

int main() {
    try {
        backend::startCore();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
