// What the crash reporter knows of one exception; handed to every hook.
#pragma once

#include <string>

struct TEurekaExceptionRecord {
  std::string ClassName;  // the exception's type
  std::string Message;    // its message text
  std::string Time;       // local time of the handling, "YYYY-MM-DD HH:MM:SS"
  unsigned long ThreadId = 0;
  std::string ThreadName;  // "" for a thread without a name of its own
  int ProcessId = 0;
  std::string LogFile;    // the crash log the record was written to, once saved
  std::string LogRecord;  // the record's own text in it (other reports share the file)
  std::string CallStack;  // named frames, one line each: where it happened or was made
};
