// Where a program finds what is installed with it: the tools beside it, the helper
// programs it starts and its data files. First beside the running program (the folder of
// /proc/self/exe: the build's bin folder, or any copy of it), then in the installed layout
// around it: when the program's folder is the install's bin folder (bin) or its helper
// folder (libexec/tallivex), the install's root is what is left of the path, and the
// other folders are taken from there. A tree moved elsewhere as a whole (an install
// under DESTDIR) therefore works as well as the prefix it was built for.
#pragma once

#include <string>
#include <vector>

class InstallLayout {
 public:
  enum class Kind {
    Program,  // a tool a user runs: bin
    Helper,   // a program the others start: libexec/tallivex
    Data,     // a data file or folder: share/tallivex
  };

  // The first place where `name` (a file or folder name, or a relative path) of that
  // kind exists: a program must be an executable file. When there is none, the place
  // beside the program, so that a caller's message names where it was looked for first.
  static std::string Find(Kind kind, const std::string& name);

  // The places Find tries for a program in programFolder, in order.
  static std::vector<std::string> Candidates(const std::string& programFolder, Kind kind, const std::string& name);

  // The folder of the running program; "." when it cannot be read.
  static std::string ProgramFolder();

  // The install's folder of that kind relative to its root ("bin", "libexec/tallivex",
  // "share/tallivex" unless the build was configured otherwise).
  static std::string RelativeFolder(Kind kind);
};
