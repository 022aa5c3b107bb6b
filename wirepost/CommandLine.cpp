/*
 * Joins argv[1..] with single blanks; argc below 2 gives "".
 */
#include "CommandLine.h"

std::string CommandLineTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}
