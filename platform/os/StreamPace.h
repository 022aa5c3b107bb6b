// The speed rule of a stream, kept by the client receiving a file and by the server
// sending it: at least minBytes in every window (say 64 KiB in every 30 seconds). It
// keeps the arrivals that still count for a window ending later; the stream falls short
// at the first moment at which the bytes of the window just past are fewer than minBytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

class StreamPace {
 public:
  using Clock = std::chrono::steady_clock;

  StreamPace(int windowMs, size_t minBytes) : window_(std::chrono::milliseconds(windowMs)), min_(minBytes) {
    arrivals_.push_back({Clock::now(), 0});
  }
  void Add(size_t bytes) {
    total_ += bytes;
    arrivals_.push_back({Clock::now(), total_});
    // An arrival whose running total is already minBytes behind can never again be the
    // start of a window that falls short.
    while (arrivals_.size() > 1 && arrivals_.front().total + min_ <= total_) arrivals_.pop_front();
  }
  // The moment the stream falls short unless more bytes arrive before it.
  Clock::time_point Due() const {
    // The first arrival whose running total lies within minBytes of the total now.
    for (const Arrival& a : arrivals_)
      if (a.total + min_ > total_) return a.at + window_;
    return arrivals_.back().at + window_;
  }

 private:
  struct Arrival {
    Clock::time_point at;
    uint64_t total;
  };
  Clock::duration window_;
  uint64_t min_;
  uint64_t total_ = 0;
  std::deque<Arrival> arrivals_;
};
