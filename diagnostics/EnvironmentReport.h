// The blocks of the diagnostic reports ("sysenv.log", "msg.txt"): the separator line,
// the software block, the two printer blocks, the locale block and the process block,
// each as the text the report writes ("\n" line ends).
#pragma once

#include <functional>
#include <string>

#include "SystemTime.h"

class CEnv;
class CPrinter;
struct ProcessSnapshot;

class EnvironmentReport {
 public:
  // 74 hyphen-minus characters and a line end.
  static std::string Separator();

  // "Software Name" to "Program Life Time"; name and version are the texts of the first
  // and third line (the two reports take different fields for them); now is the local
  // time the life time is counted to.
  static std::string SoftwareBlock(const CEnv& env, const std::string& name, const std::string& version,
                                   const SYSTEMTIME& now);

  // "<label> : count" and per printer its seven lines and a separator line. A fault
  // while the block is made ends it at once; the lines made so far stay.
  static std::string PrinterBlock(const char* label, const CPrinter& printers);

  static std::string LocaleBlock(const CEnv& env);
  static std::string ProcessBlock(const ProcessSnapshot& snapshot);

  // Everything after the software block: separator, local printers, separator, remote
  // printers (the list emptied and refilled by connect, inside the block's guard),
  // separator, locale, separator, processes.
  static std::string TailBlocks(const CEnv& env, CPrinter& printers, const std::function<void(CPrinter&)>& connect,
                                const ProcessSnapshot& snapshot);

  // The name of the user this process runs as; "" when it cannot be read.
  static std::string ProcessUserName();
  // True for "SYSTEM" in any letter case: then no diagnostic file is written.
  static bool IsSystemUser(const std::string& userName);
};
