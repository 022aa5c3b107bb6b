// The fault-signal side of the crash reporter.
//
// Once installed, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on any thread (a stack
// overflow of a thread with an alternate signal stack too) run a handler that does only
// async-signal-safe work: it appends the fault (signal name and number; the fault
// address, the process that sent the signal, or that the program raised it itself; the
// thread by number and name) with the raw frame addresses (libunwind, from the
// interrupted context) and the load addresses of the process's modules, as one record
// under the lock of the crash log (CrashLog: a private file of its own when the log
// cannot be used), then starts the reporter program with the prepared arguments and a
// few of the fault (--record, the file the record went to; --pid, --thread, --signal,
// and --address of the fault or --sender, the process that sent the signal). A reporter
// that cannot be started is named in the record with the reason. The process then ends
// by the signal's default action, so its exit status is the signal's.
//
// Everything the handler needs is prepared beforehand (Prepare) into a block that is
// never freed; a later Prepare publishes a new block. A second fault while one is being
// reported waits for that report (or ends the process at once when it comes from the
// reporting thread itself); after MarkReported (an exception already reported on its way
// to abort()) the signal is not reported again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CallStack.h"

namespace FaultHandler {

struct Setup {
  std::string LogPath;       // the crash log the record is appended to
  std::vector<std::string> FallbackFolders;  // where a private record file may go besides
  std::string Header;        // lines written after the date, before the thread line
  std::string Reporter;      // the reporter program ("" : none is started)
  std::string ReporterProblem;  // without one: why ("<path> could not be started: <reason>")
  std::vector<std::string> Arguments;  // its arguments, before those of the fault
};

// Publishes the setup; the first call installs the handlers and an alternate signal
// stack for the calling thread.
void Prepare(const Setup& setup);
bool Installed();

// Gives the calling thread an alternate signal stack, so that its stack overflow is
// reported too (the thread that installed the handlers has one).
void ProtectThreadStack();

// Undoes ProtectThreadStack for the calling thread and frees its stack.
void ReleaseThreadStack();

// An alternate signal stack for the lifetime of a thread body.
class ThreadStackGuard {
 public:
  ThreadStackGuard() { ProtectThreadStack(); }
  ~ThreadStackGuard() { ReleaseThreadStack(); }
  ThreadStackGuard(const ThreadStackGuard&) = delete;
  ThreadStackGuard& operator=(const ThreadStackGuard&) = delete;
};

// No further fault report in this process.
void MarkReported();

// Whether the handler reports at all (the reporter's on/off state).
void SetEnabled(bool on);

// The record the handler writes, for the reporter to read back: the frames and modules
// of the record at offset in text.
struct Record {
  std::vector<uintptr_t> Frames;
  std::vector<LoadedModule> Modules;
  std::string ThreadName;  // "" for a thread without a name of its own
};
Record ParseRecord(const std::string& text, size_t offset);

// The name of thread tid of this process when it has one of its own (set by the
// program, as Qt and the refresh worker do; not the one every thread inherits).
// Async-signal-safe.
bool ThreadName(long tid, char* out, size_t size);

const char* SignalName(int signal);
const char* SignalText(int signal);

}  // namespace FaultHandler
