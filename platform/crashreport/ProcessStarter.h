// Starts a program as a new process from its path and arguments (no shell is involved,
// so no argument is ever parsed as a command), optionally with a file as its standard
// input, and waits for it a bounded time.
//
// A process that is not waited for, or outlives the wait, is left running; a thread of
// its own collects it when it ends, so no zombie stays behind.
#pragma once

#include <string>
#include <vector>

class ProcessStarter {
 public:
  // Process id of the started program, or -1 when it could not be started (missing,
  // not executable). stdinPath: a file opened as the standard input, "" for /dev/null.
  static int Start(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& stdinPath = "");

  // Waits at most timeoutMs for pid to end. The exit code when it ended by itself
  // (a signal counts as -2); -1 when it is still running, then collected in the
  // background.
  static int Wait(int pid, int timeoutMs);

  // Leaves pid running and collects it in the background when it ends.
  static void Release(int pid);
};
