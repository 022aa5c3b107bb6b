// The month databases that the server offers: regular files directly inside one
// folder, named "Tallivex-YYYY-MM" with the extension ".db" (SQLite), ".mdb" or
// ".accdb" (Access); the name is compared ignoring case, the month is 01 to 12.
// When one month has several files, ".db" wins over ".mdb" over ".accdb".
// Links, subfolders and other names are never served.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MonthFile {
  int year = 0;
  int month = 0;
  std::string name;  // file name only
  std::string path;  // folder + "/" + name
  uint64_t size = 0;
};

class MonthFolder {
 public:
  explicit MonthFolder(std::string folder);

  const std::string& Folder() const { return folder_; }
  // The file that serves the month, if any. Raises Exception when the folder can't be read.
  std::optional<MonthFile> Find(int year, int month) const;
  // Every served month, in month order.
  std::vector<MonthFile> List() const;

  // Year and month from a file name, when it follows the rule; rank orders extensions.
  static bool ParseName(const std::string& name, int* year, int* month, int* rank);

 private:
  std::string folder_;
};
