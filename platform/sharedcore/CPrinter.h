// The printers of this machine, from the CUPS scheduler.
//
// The constructor fills the list with the local queues; GetConnectedPrinters empties it
// and refills it with the queues the scheduler knows from other hosts. Only the scheduler
// named by the CUPS configuration is asked (no network discovery); when none answers
// within a few seconds the list is empty, which is not an error.
//
// Per printer: the queue name; the share name (the queue name when the queue is shared,
// else empty); the port (the device URI, for connected printers the printer URI); the
// driver (make and model); available (not stopped and accepting jobs), colour, and EMF
// (always 0 here) as 0 or 1.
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

 private:
  void Fill(bool remote);
};
