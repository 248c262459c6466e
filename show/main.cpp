// glowroom: the show. Takes no arguments.

#include <cstdio>
#include <exception>

#include "show/driver.h"

int main() {
  try {
    return show::runShow();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "glowroom: %s\n", error.what());
    return 1;
  }
}
