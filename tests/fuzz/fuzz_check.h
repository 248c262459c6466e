#pragma once
// What the fuzz targets assert about an input their reader accepted. A failed check prints
// what was expected and aborts, which libFuzzer and the seed-corpus runner report as a crash
// of that input.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
