// The console's month-database utilities: where the local copies lie, which copy is in
// use, its connection string, and the counts and name lists that the graphs, pies and
// filter combos need.
//
// The counts take a table name ("PrintedDocuments" or "BlockedDocuments", checked to
// be a plain name) and a date whose day selects the jobs of that day (year, month and
// day of Submitted); day 0 means the whole table. Names compare as Access does (case
// ignored); the name "" stands for jobs without a name (null) and with an empty name.
// They are answered from an index built once per table of the database copy in use
// (one pass over the table: counts per day, per user and day, per printer and day),
// kept until CurrentDBFile names another file or that file changes; a caller that scans
// the table anyway may hand the index over (AdoptIndex). Every failure
// raises Exception.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CDynamicStringsArray.h"
#include "SystemTime.h"

class CEnv;
class CStandAloneConfig;
class QComboBox;
class JobTableIndex;

class CDataBaseUtils {
 public:
  CDataBaseUtils(CEnv* env, CStandAloneConfig* config);
  virtual ~CDataBaseUtils();

  std::string DataFolder;     // folder of the local copies, set by the console
  std::string CurrentDBFile;  // file name of the copy in use; first value names no file

  // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<DataFolder>/<CurrentDBFile>;Mode=Read;..."
  // The date is accepted as the console passes it; the copy in use serves every date.
  std::string sdCreateMDBConnectionString(const SYSTEMTIME* date);

  int32_t sdGetJobsCount(const std::string& table, const SYSTEMTIME* date);
  int32_t sdGetUsersCount(const std::string& table, const SYSTEMTIME* date);
  int32_t sdGetJobsByPrinterCount(const std::string& table, const SYSTEMTIME* date, const std::string& printer);
  int32_t sdGetJobsByUserCount(const std::string& table, const SYSTEMTIME* date, const std::string& user);

  // The list refilled with the distinct names of the table's jobs on the date (day 0:
  // all), sorted ignoring case; a null name is the empty text.
  void sdGetUserNamesFromDB(const std::string& table, const SYSTEMTIME* date, CDynamicStringsArray* list);
  void sdGetPrinterNamesFromDB(const std::string& table, const SYSTEMTIME* date, CDynamicStringsArray* list);

  // Replaces the combo's items: an empty item at index 0 (no filter, "all"), then
  // the list's names in order, empty names left out (an empty filter text selects
  // all jobs anyway). Signals of the combo are blocked while the items change.
  void LoadUserOrPrinterStringsToComdoBox(QComboBox* combo, CDynamicStringsArray* list);

  // Whether the table of the copy in use has its index already.
  bool HasIndex(const std::string& table);
  // Takes an index that a caller built while scanning the table anyway; kept when it
  // belongs to the copy in use, dropped otherwise.
  void AdoptIndex(const std::string& table, std::unique_ptr<JobTableIndex> index);

  // The path of the copy in use: DataFolder "/" CurrentDBFile.
  std::string CurrentDBPath() const;

 private:
  const JobTableIndex& IndexOf(const std::string& table);
  // The cache emptied when the copy in use is no longer the one it was built for.
  void Revalidate();

  CEnv* env_;
  CStandAloneConfig* config_;
  struct Cache;
  std::unique_ptr<Cache> cache_;
};
