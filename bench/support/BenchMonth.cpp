/*
 * Makes a private folder for one run, under $XDG_RUNTIME_DIR or else ~/.cache. Also opens a month
 * file's printed-jobs query read-only and sorted by Submitted, then puts it behind the job grid.
 */
#include "BenchMonth.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "TADOQuery.h"
#include "TDBGrid.h"

namespace bench {

std::string MakePrivateFolder(const std::string& program) {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  const char* home = std::getenv("HOME");
  const std::string root = base && *base ? base : std::string(home ? home : ".") + "/.cache";
  ::mkdir(root.c_str(), 0700);
  std::string name = root + "/" + program + "-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so on success name holds the path of the folder
  // it made.
  if (!::mkdtemp(name.data())) {
    std::perror((program + ": cannot make its folder").c_str());
    return "";
  }
  return name;
}

void OpenJobGrid(const std::string& month, TADOQuery& query, TDBGrid& grid) {
  query.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + month + ";Mode=Read");
  query.SetLockType(ltReadOnly);
  query.SQL.Add("SELECT * FROM PrintedDocuments ORDER BY Submitted ASC");
  query.Open();
  grid.AddJobColumns(false);
  grid.SetDataSource(&query);
}

}  // namespace bench
