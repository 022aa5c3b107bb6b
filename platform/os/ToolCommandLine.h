// What every tool's command line answers alike: --help (or -h) prints the usage and
// what the options mean on standard output and ends with 0; --version prints the tool's
// name, the product and its version and ends with 0; a wrong argument puts the tool's
// name with what is wrong, then the usage, on standard error and ends with 2.
#pragma once

#include <cstdio>
#include <string>

#ifndef TALLIVEX_VERSION
#define TALLIVEX_VERSION "0"
#endif

class ToolCommandLine {
 public:
  // usage: the synopsis lines ("usage: tool ..."); details: what the options mean.
  ToolCommandLine(const char* tool, const char* usage, const char* details = "")
      : tool_(tool), usage_(usage), details_(details) {}

  static bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }
  static bool IsVersion(const std::string& arg) { return arg == "--version"; }

  int Help() const {
    std::fputs(usage_, stdout);
    if (*details_) std::printf("\n%s", details_);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  int Version() const {
    std::printf("%s (Tallivex) %s\n", tool_, TALLIVEX_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  int Wrong(const std::string& problem) const {
    std::fprintf(stderr, "%s: %s\n%s", tool_, problem.c_str(), usage_);
    return 2;
  }

  // For a tool whose other arguments are not options: the exit code of --help or
  // --version when that is the only argument, -1 otherwise (the caller goes on).
  int Answer(int argc, char** argv) const {
    if (argc != 2) return -1;
    if (IsHelp(argv[1])) return Help();
    if (IsVersion(argv[1])) return Version();
    return -1;
  }

 private:
  const char* tool_;
  const char* usage_;
  const char* details_;
};
