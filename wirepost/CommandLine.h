// The command-line tail as the program receives it: argv[1..] joined by single blanks,
// nothing split off and nothing unquoted.
#pragma once

#include <string>

std::string CommandLineTail(int argc, const char* const* argv);
