#pragma once

// What the fuzz targets share: a check that stops the run with what broke,
// and a reader call that may refuse its input with JsonReadError only.
#include "base/json_reader.h"

#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

template<typename Read>
void tryRead(Read read)
{
    try {
        read();
    } catch (const JsonReadError &) {
    }
}
