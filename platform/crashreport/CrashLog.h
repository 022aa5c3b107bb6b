// The crash log of a program, "<module>.elf" in the reporter's output folder: every
// report of the program appends its record to it whole, and a report takes out its own
// record again and nothing else. Several processes share the file (a program crashing
// again while the report of its last crash is still being made, two programs of one
// folder), so every change is made under an exclusive lock of the file (flock), and a
// change that rewrites it writes a new file beside it and renames it into place; a file
// left empty is deleted.
//
// The file is used only when it is a regular file of this user with one name, never
// through a symbolic link. When it cannot be used (a planted link, another user's file,
// a lock not had within kLockWaitMs), the record goes to a new private file
// "<module>-<pid>.elf" (or "<module>-<pid>-<n>.elf"), created exclusively with mode
// 0600, beside it or else in the first fallback folder where that works; that file is
// the report's own.
//
// A record begins with the separator line (74 hyphen-minus characters).
// OpenLocked and OpenForRecord are async-signal-safe: the fault handler uses them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CrashLog {
 public:
  static constexpr int kLockWaitMs = 3000;

  // A descriptor of the crash log at path (made when create is set and it is missing),
  // open for reading and appending and locked exclusively (closing it ends the lock);
  // -1 when the file cannot be used or the lock not be had within waitMs.
  static int OpenLocked(const char* path, int waitMs, bool create);

  // The crash log at path, else a new private file beside it or in one of the fallback
  // folders (a null-terminated list; missing folders are created, mode 0700), locked as
  // above; the path used goes to used (size bytes, cut when longer). -1 when no file
  // can be had. pid names the private file.
  static int OpenForRecord(const char* path, const char* const* fallbackFolders, long pid, char* used, size_t size);

  // Appends a whole record (as OpenForRecord, for this process); the file written, ""
  // when none could be.
  static std::string Append(const std::string& path, const std::vector<std::string>& fallbackFolders,
                            const std::string& record);

  // Replaces, under the lock, the last copy of record in the log at path by replacement
  // ("" takes it out). False when the log does not hold it or cannot be changed.
  static bool Replace(const std::string& path, const std::string& record, const std::string& replacement);

  // True when the log at path holds record.
  static bool Holds(const std::string& path, const std::string& record);

  // The last record of the log at path that the fault handler wrote for thread tid of
  // process pid (waiting for the handler to finish it); "" when there is none.
  static std::string FaultRecord(const std::string& path, long pid, unsigned long tid);

  // The records of a log's text, in order.
  static std::vector<std::string> Records(const std::string& text);
};
