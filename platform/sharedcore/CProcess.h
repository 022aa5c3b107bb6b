// The list of running processes, read from /proc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Entries index by index: ProcessIds[i] runs ModuleNames[i]. A module name is the file
// name of the process's program (at most 259 characters); processes whose program cannot
// be read (other users', kernel threads) are named by their command name.
struct ProcessSnapshot {
  uint32_t Count = 0;
  std::vector<uint32_t> ProcessIds;
  std::vector<std::string> ModuleNames;
};

class CProcess {
 public:
  CProcess() = default;
  virtual ~CProcess() = default;

  // Refills snapshot with the running processes in ascending id order; false (and an
  // empty snapshot) when /proc cannot be read.
  bool GetProcessList(ProcessSnapshot* snapshot);
};
