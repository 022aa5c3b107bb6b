// The printers of this machine, from the CUPS scheduler.
//
// The constructor asks the scheduler once for all its queues and fills the list with the
// local ones; GetConnectedPrinters empties the list and refills it, from the same
// answer, with the queues the scheduler knows from other hosts. Only the scheduler named
// by the CUPS configuration is asked (no network discovery). The whole question, from
// connect to the answer's last byte, takes at most 3 seconds:
//   - no scheduler there (the connection is refused): the lists are empty, which is not
//     an error;
//   - a scheduler that does not answer in time, or refuses the question (it wants a
//     password, forbids it, answers with an error): the question has failed; Answered()
//     is false and GetConnectedPrinters raises an Exception saying why, so that a report
//     ends its printer block at once.
// No password is ever asked for: libcups is given a password callback (of the asking
// thread) that gives none, so it never prompts on the terminal.
// Printer classes are not listed: they are groups of the queues listed.
//
// Per printer: the queue name; the share name (the queue name when the queue is shared
// and the scheduler shares its printers, else empty); the port (the device URI, for
// connected printers the printer URI); the driver (make and model); available (not
// stopped and accepting jobs), colour, and EMF (always 0 here) as 0 or 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PrinterRecord {
  std::string Name;
  std::string ShareName;
  std::string PortName;
  std::string DriverName;
  uint8_t Available = 0;
  uint8_t ColorPrinter = 0;
  uint8_t EMFPrinter = 0;
};

class CPrinter {
 public:
  CPrinter();
  virtual ~CPrinter();

  int Count = 0;                       // kept equal to Printers.size()
  std::vector<PrinterRecord> Printers;

  const PrinterRecord& operator[](int index) const { return Printers.at(static_cast<size_t>(index)); }

  void GetLocalPrinters();
  void GetConnectedPrinters();
  void Clear();

  // False when the question failed: no answer within the bound, or a refusal.
  bool Answered() const { return answered_; }

  static constexpr int kQuestionTimeoutMs = 3000;

 private:
  void Ask();
  void Fill(bool remote);

  struct Queue {
    PrinterRecord record;
    bool remote = false;
  };
  std::vector<Queue> queues_;
  bool answered_ = true;
  std::string failure_;  // why the question failed
};
