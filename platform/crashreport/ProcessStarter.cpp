/*
 * Starts a program with posix_spawn, its standard input opened on the given file or /dev/null. It
 * waits for the program by polling waitpid every 20 ms up to a deadline. A child still running
 * after that goes to Release, whose detached thread blocks in waitpid until the child ends.
 */
#include "ProcessStarter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

int ProcessStarter::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& stdinPath) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  // argv borrows the strings' buffers and must end in nullptr for posix_spawn.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? static_cast<int>(pid) : -1;
}

int ProcessStarter::Wait(int pid, int timeoutMs) {
  if (pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A normal exit gives its exit code; a child ended by a signal is reaped here too and gives
    // -2.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (r < 0 && errno != EINTR) return -2;  // not our child any more
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Release(pid);
  return -1;
}

void ProcessStarter::Release(int pid) {
  if (pid <= 0) return;
  std::thread([pid] {
    int status = 0;
    // EINTR retries the blocking wait; any other error ends the thread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}
