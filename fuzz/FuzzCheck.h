#pragma once
// A property of a fuzz target that must hold for every input. A broken one aborts, so
// libFuzzer keeps the input and the plain replay of the seeds fails.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                           \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                               \
        }                                                                                               \
    } while (0)
