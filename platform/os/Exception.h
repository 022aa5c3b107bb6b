// The run-time library's exception class: every failure that a caller is meant to
// handle is raised as an Exception (or a class derived from it) with a message.
//
// An Exception records where it was made: the return addresses of the constructing
// thread (a few microseconds, no names), which the crash reporter names when the
// exception reaches it.
#pragma once

#include <execinfo.h>

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {
    frameCount_ = ::backtrace(frames_, kMaxFrames);
  }
  std::string Message() const { return what(); }

  // The recorded return addresses, innermost first (the place that made it).
  void* const* Frames() const { return frames_; }
  int FrameCount() const { return frameCount_; }

 private:
  static constexpr int kMaxFrames = 48;
  void* frames_[kMaxFrames];
  int frameCount_ = 0;
};
