// Whether the window system can be reached, found out before a program makes its
// application object: Qt ends a program whose window system cannot be reached with an
// abort, and that is no fault of the program to report as a crash.
//
// The check makes the application object Qt would make, with the program's arguments,
// in a short-lived child process, and reports what Qt said when that failed (a child
// that hangs is ended after kWaitMs). Drawing off screen ("offscreen", "minimal") needs
// no display and is not checked.
#pragma once

#include <string>

class DisplayCheck {
 public:
  static constexpr int kWaitMs = 15000;

  // "" when the window system can be reached; else why not, with the display named.
  static std::string Problem(int argc, char** argv);

  // When it cannot be reached: one line "<program>: cannot open the display <display>:
  // <reason>" on standard error, then the process ends with exit code 1, before anything
  // (a crash report, a process id record) is made.
  static void RequireDisplay(const char* program, int argc, char** argv);
};
