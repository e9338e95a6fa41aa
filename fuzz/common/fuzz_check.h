// The invariant check of the fuzz targets: a broken invariant names its line and condition
// before aborting, so that a finding reads without a debugger. A macro rather than a
// function, so that __LINE__ and the condition's text are the caller's.
#pragma once

#include <cstdio>
#include <cstdlib>

#define check(ok)                                                                 \
  do {                                                                            \
    if (!(ok)) {                                                                  \
      std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #ok);   \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
